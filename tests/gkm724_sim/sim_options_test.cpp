// What the command line can change in the simulated coordinator: its standard values, the
// letter case of its hex fields, late replies, and the log of every request and reply.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "sim_test_support.h"

namespace {

using gkm724sim::Gas;
using gkm724sim::HexCase;
using gkm724sim::MeterIdentity;
using gkm724sim::Responder;
using gkm724sim::ResponderConfig;
using simtest::Exchange;
using simtest::LineFrame;

ResponderConfig TwoKnownMeters() {
    ResponderConfig config;
    config.coordinator.startTime = {2024, 12, 14, 8, 5, 9};
    config.coordinator.recordsPerSecond = 0;
    config.coordinator.meters = {
        MeterIdentity{0x8A0F1C2D00000000ull, 0x1234, Gas::CO2, 80, false},
        MeterIdentity{0x1122334455667788ull, 0xABCD, Gas::N2O, 70, true},
    };
    return config;
}

struct ReplyCase {
    const char *what;
    const char *requestText;
    const char *expectedReplyText;
};

void PrintTo(const ReplyCase &c, std::ostream *out) {
    *out << c.what;
}

class StandardValues : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(StandardValues, AreAnsweredAsConfigured) {
    ResponderConfig config = TwoKnownMeters();
    config.coordinator.typeCode = 0x1ABC;
    config.coordinator.firmwareVersion = 0x0A0B;
    config.coordinator.restartCode = 0x1F;
    config.coordinator.basicValue = 1.0f;
    config.coordinator.serialText = "SN-00042";
    config.coordinator.subordinates = 3;
    Responder sim(config);
    const ReplyCase &c = GetParam();
    EXPECT_EQ(Exchange(sim, c.requestText), c.expectedReplyText) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Options, StandardValues,
    ::testing::Values(
        ReplyCase{"type code", "28713503", "712835001ABC"},
        ReplyCase{"firmware version", "2871350B", "712835000A0B"},
        ReplyCase{"restart code", "2871350F", "712835001F"},
        ReplyCase{"basic value 1.0", "28713504", "712835003F800000"},
        ReplyCase{"serial number", "28713506", "71283500SN-00042"},
        ReplyCase{"subordinate count", "2871350D", "7128350003"},
        // Level 0x46, measuring N2O (flags 05), address ABCD, serial's low word, its first
        // eight digits.
        ReplyCase{"a meter as subordinate", "2871350E01", "712835004605ABCD778811223344"},
        ReplyCase{"a device beyond the meters", "2871350E02", "71283500000000000000--------"},
        ReplyCase{"no such subordinate", "2871350E03", "71283511"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(SimClock, IsSetByTheDateTimeCommandAndRunsOn) {
    Responder sim(TwoKnownMeters());
    EXPECT_EQ(Exchange(sim, "2871350A01-02-25 10:20:30", 100.0), "71283500");
    EXPECT_EQ(Exchange(sim, "28713509", 161.5), "7128350001-02-25 10:21:31");
    EXPECT_EQ(Exchange(sim, "2871350A30-02-25 10:20:30", 200.0), "71283511") << "30 February";
    EXPECT_EQ(Exchange(sim, "2871350A01-02-25 1:20:30 ", 200.0), "71283511") << "shape";
}

TEST(SimLetterCase, LowerCaseRepliesCarryTheirChecksumOverTheLowerCaseText) {
    ResponderConfig config = TwoKnownMeters();
    config.coordinator.letters = HexCase::Lower;
    config.coordinator.typeCode = 0x0ABC;
    Responder sim(config);
    // The XOR of "712835000abc" is 0x5A, written "5a". The serial number is text, not hex: its
    // letters stay as they are.
    EXPECT_EQ(sim.Receive(LineFrame("28713503"), 0.0), std::string("\xFF\xFF\x00"
                                                                   "71283500"
                                                                   "0abc"
                                                                   "5a"
                                                                   "\x01",
                                                                   18));
    EXPECT_EQ(Exchange(sim, "28713506"), "71283500GK724001");
    EXPECT_EQ(Exchange(sim, "2871358442"), "712835000000000000000000");
    EXPECT_EQ(Exchange(sim, "2871350E01"), "7128350046"
                                           "05abcd778811223344");
}

TEST(SimLateReplies, ComeAfterTheirDelayInRequestOrderWhileTheEchoComesAtOnce) {
    ResponderConfig config = TwoKnownMeters();
    config.echo = true;
    config.faults.delay = 0.5;
    Responder sim(config);
    const std::string request = LineFrame("28713503");
    EXPECT_EQ(sim.Receive(request, 10.0), request) << "only the echo at once";
    EXPECT_EQ(sim.Receive(LineFrame("28713506"), 10.2), LineFrame("28713506"));
    EXPECT_DOUBLE_EQ(sim.NextDelayedDue(), 10.5);
    EXPECT_EQ(sim.TakeDelayed(10.49), "");
    EXPECT_EQ(simtest::ReplyText(sim.TakeDelayed(10.5)), "712835000179");
    EXPECT_EQ(simtest::ReplyText(sim.TakeDelayed(10.7)), "71283500GK724001");
    EXPECT_EQ(sim.TakeDelayed(99.0), "");
    EXPECT_EQ(sim.Counters().delayed, 2u);
}

TEST(SimLog, DescribesEachRequestAndReplyByteForByte) {
    Responder sim(TwoKnownMeters());
    std::vector<std::string> log;
    sim.SetLog([&](const std::string &line) { log.push_back(line); });

    sim.Receive(std::string("\xFF\xFF\x00"
                            "2871350309\x01",
                            14),
                0.25);
    sim.Receive(LineFrame("29713503"), 0.5);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("request"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("FF FF 00 32 38 37 31 33 35 30 33 30 39 01"), std::string::npos)
        << log[0];
    EXPECT_NE(log[1].find("reply"), std::string::npos) << log[1];
    EXPECT_NE(log[1].find("FF FF 00 37 31 32 38 33 35 30 30 30 31 37 39 30 35 01"),
              std::string::npos)
        << log[1];
    EXPECT_NE(log[1].find("\"71283500017905\""), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("not for this coordinator"), std::string::npos) << log[2];
}

}  // namespace
