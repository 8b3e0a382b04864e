// The imperfect line: echo, lost requests, altered replies and noise, at the rates asked for.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace {

using gkm724sim::Responder;
using gkm724sim::ResponderConfig;
using simtest::LineFrame;

const std::string kTypeCodeRequest = LineFrame("28713503");
const std::string kCleanReply = LineFrame("712835000179");

ResponderConfig WithFaults(double drop, double corrupt, double garbage) {
    ResponderConfig config;
    config.faults = {drop, corrupt, garbage};
    return config;
}

TEST(LineFaults, EchoReturnsTheRequestBytesBeforeTheReply) {
    ResponderConfig config;
    config.echo = true;
    Responder sim(config);
    const std::string probe("\xFF\x55\x33\x0F\xFF", 5);
    EXPECT_EQ(sim.Receive(probe, 0.0), probe);
    EXPECT_EQ(sim.Receive(kTypeCodeRequest, 0.0), kTypeCodeRequest + kCleanReply);
}

TEST(LineFaults, DroppedRequestIsNeitherAnsweredNorCarriedOut) {
    Responder sim(WithFaults(1.0, 0.0, 0.0));
    const unsigned address = sim.GetCoordinator().Meters()[0].Identity().shortAddress;
    const std::string powerOff =
        "28713583" + simtest::HexByte(address >> 8) + simtest::HexByte(address) + "0";
    EXPECT_EQ(sim.Receive(LineFrame(powerOff), 0.0), "");
    EXPECT_TRUE(sim.GetCoordinator().Meters()[0].Measuring());
    EXPECT_EQ(sim.Counters().dropped, 1u);
}

TEST(LineFaults, CorruptedReplyDiffersInOneCharacterAndFailsItsChecksum) {
    Responder sim(WithFaults(0.0, 1.0, 0.0));
    for (int i = 0; i < 50; ++i) {
        const std::string reply = sim.Receive(kTypeCodeRequest, 0.0);
        ASSERT_EQ(reply.size(), kCleanReply.size());
        int differences = 0;
        for (std::size_t k = 0; k < reply.size(); ++k)
            differences += reply[k] != kCleanReply[k];
        EXPECT_EQ(differences, 1) << reply;
        EXPECT_EQ(reply.substr(0, 3), kCleanReply.substr(0, 3)) << "framing kept";
        EXPECT_EQ(reply.back(), '\x01') << "framing kept";
        EXPECT_EQ(simtest::ReplyText(reply), "") << "checksum must not match: " << reply;
    }
}

TEST(LineFaults, NoiseComesBeforeAnIntactReplyAndNeverHoldsTheStartByte) {
    Responder sim(WithFaults(0.0, 0.0, 1.0));
    for (int i = 0; i < 50; ++i) {
        const std::string out = sim.Receive(kTypeCodeRequest, 0.0);
        ASSERT_GT(out.size(), kCleanReply.size());
        const std::size_t noise = out.size() - kCleanReply.size();
        EXPECT_LE(noise, 8u);
        EXPECT_EQ(out.substr(noise), kCleanReply);
        EXPECT_EQ(out.substr(0, noise).find('\0'), std::string::npos);
    }
}

TEST(LineFaults, RatesApplyToAboutTheirShareOfRequests) {
    Responder sim(WithFaults(0.25, 0.25, 0.0));
    int answered = 0;
    int intact = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string out = sim.Receive(kTypeCodeRequest, 0.0);
        answered += !out.empty();
        intact += out == kCleanReply;
    }
    EXPECT_NEAR(answered, 300, 50);
    EXPECT_NEAR(intact, 225, 50);
}

}  // namespace
