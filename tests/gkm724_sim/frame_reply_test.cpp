// The coordinator's answers on the line: exact reply bytes for hand-built requests, and silence
// for requests it must not answer.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace {

using gkm724sim::Gas;
using gkm724sim::MeterIdentity;
using gkm724sim::Responder;
using gkm724sim::ResponderConfig;
using simtest::Exchange;
using simtest::LineFrame;

ResponderConfig ConfigWithKnownMeters() {
    ResponderConfig config;
    config.coordinator.startTime = {2024, 12, 14, 8, 5, 9};
    config.coordinator.meters = {
        MeterIdentity{0x8A0F1C2D00000000ull, 0x1234, Gas::CO2, 80, false},
        MeterIdentity{0x1122334455667788ull, 0xABCD, Gas::N2O, 70, true},
    };
    return config;
}

class SimReplies : public ::testing::Test {
protected:
    Responder sim_{ConfigWithKnownMeters()};
};

TEST_F(SimReplies, TypeCodeRequestGetsTheExactReplyBytes) {
    const std::string request = std::string("\xFF\xFF\x00"
                                            "2871350309\x01",
                                            14);
    const std::string expected = std::string("\xFF\xFF\x00"
                                             "71283500017905\x01",
                                             18);
    EXPECT_EQ(sim_.Receive(request, 0.0), expected);
}

TEST_F(SimReplies, PowerCommandRequestSwitchesTheMeterOnWithTheExactReplyBytes) {
    ASSERT_FALSE(sim_.GetCoordinator().Meters()[0].Measuring());
    const std::string request = std::string("\xFF\xFF\x00"
                                            "287135831234134\x01",
                                            19);
    const std::string expected = std::string("\xFF\xFF\x00"
                                             "712835000A\x01",
                                             14);
    EXPECT_EQ(sim_.Receive(request, 0.0), expected);
    EXPECT_TRUE(sim_.GetCoordinator().Meters()[0].Measuring());
}

struct ReplyCase {
    const char *what;
    const char *requestText;
    double now;
    const char *expectedReplyText;
};

class SimReplyTable : public SimReplies, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SimReplyTable, AnswersWithStatusAndFields) {
    const ReplyCase &c = GetParam();
    EXPECT_EQ(Exchange(sim_, c.requestText, c.now), c.expectedReplyText) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    StandardAndOwnCommands, SimReplyTable,
    ::testing::Values(
        ReplyCase{"read ID at address 0 answers from address 0", "00713501", 0, "7100350028"},
        ReplyCase{"read ID at its own address", "28713501", 0, "7128350028"},
        ReplyCase{"serial number", "28713506", 0, "71283500GK724001"},
        ReplyCase{"date and time at start", "28713509", 0, "7128350014-12-24 08:05:09"},
        ReplyCase{"the clock runs with the simulation", "28713509", 86400 + 3600.9,
                  "7128350015-12-24 09:05:09"},
        ReplyCase{"firmware version", "2871350B", 0, "712835000102"},
        ReplyCase{"restart code", "2871350F", 0, "7128350001"},
        ReplyCase{"source and tag come back in the reply", "2805FE03", 0, "0528FE000179"},
        ReplyCase{"empty queue", "28713581", 0, "712835000000"},
        ReplyCase{"record from an empty queue", "28713582", 0, "71283513"},
        ReplyCase{"code 8 belongs to no command", "28713508", 0, "71283510"},
        ReplyCase{"the loader's second level needs the loader started", "28713510", 0, "71283514"},
        ReplyCase{"the loader's start takes no data", "2871350C00", 0, "71283511"},
        ReplyCase{"data where none belongs", "287135030000", 0, "71283511"},
        ReplyCase{"lower-case digits are read", "28713583abcd1", 0, "71283500"},
        ReplyCase{"unknown meter address", "2871358300011", 0, "71283512"},
        ReplyCase{"power state other than 0 or 1", "2871358312342", 0, "71283511"},
        ReplyCase{"long value A starts at 0", "2871358441", 0, "712835000000000000000000"},
        ReplyCase{"long value letter C", "2871358443", 0, "71283511"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(SimSilence, RequestsNotForItOrDamagedGetNoReply) {
    const std::string noReplyRequests[] = {
        LineFrame("29713503"),  // another instrument
        LineFrame("00713503"),  // address 0 is only for read ID
        std::string("\xFF\xFF\x00"
                    "2871350308\x01",
                    14),  // checksum off by one bit
        std::string("\xFF\xFF\x00"
                    "287135030\x01",
                    13),  // too short to hold a checksum
        std::string("\xFF\xFF\x00"
                    "2871350309",
                    13),                    // no end byte yet
        std::string("2871350309\x01", 11),  // no start byte
    };
    for (const std::string &request : noReplyRequests) {
        Responder fresh(ConfigWithKnownMeters());
        EXPECT_EQ(fresh.Receive(request, 0.0), "") << request;
        EXPECT_EQ(fresh.Counters().answered, 0u);
    }
}

TEST_F(SimReplies, RequestArrivingByteByByteIsAnsweredOnceAtItsEndByte) {
    const std::string request = "\x55\x33" + LineFrame("28713503");
    std::string out;
    for (std::size_t i = 0; i < request.size(); ++i) {
        out += sim_.Receive(request.substr(i, 1), 0.0);
        if (i + 1 < request.size()) {
            EXPECT_EQ(out, "") << "answered before the end byte, at " << i;
        }
    }
    EXPECT_EQ(simtest::ReplyText(out), "712835000179");
}

TEST_F(SimReplies, StartByteInsideAFrameAbandonsThePartialFrame) {
    const std::string cutShort = std::string("\xFF\xFF\x00"
                                             "28713",
                                             8);
    EXPECT_EQ(simtest::ReplyText(sim_.Receive(cutShort + LineFrame("28713506"), 0.0)),
              "71283500GK724001");
}

TEST_F(SimReplies, NewAddressTakesEffectAfterTheReplyFromTheOldOne) {
    EXPECT_EQ(Exchange(sim_, "287135022A"), "71283500");
    EXPECT_EQ(Exchange(sim_, "28713503"), "");
    EXPECT_EQ(Exchange(sim_, "2A713503"), "712A35000179");
    EXPECT_EQ(Exchange(sim_, "00713501"), "710035002A");
}

TEST_F(SimReplies, LongValuesAAndBAreKeptApart) {
    EXPECT_EQ(Exchange(sim_, "28713585410123456789ABCDEF"), "71283500");
    EXPECT_EQ(Exchange(sim_, "2871358542FFFFFFFFFFFFFFFF"), "71283500");
    EXPECT_EQ(Exchange(sim_, "2871358441"), "712835000123456789ABCDEF");
    EXPECT_EQ(Exchange(sim_, "2871358442"), "71283500FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Exchange(sim_, "28713585430000000000000000"), "71283511");
}

TEST_F(SimReplies, WrittenSerialNumberAndBasicValueReadBack) {
    EXPECT_EQ(Exchange(sim_, "28713507AB-12 CD"), "71283500");
    EXPECT_EQ(Exchange(sim_, "28713506"), "71283500AB-12 CD");
    EXPECT_EQ(Exchange(sim_, "287135053F800000"), "71283500");
    EXPECT_EQ(Exchange(sim_, "28713504"), "712835003F800000");
}

}  // namespace
