// Lines that return every byte the PC sends: the echo is consumed as the request goes out when
// the link knows of it, recognised by its first field when it does not, and a missing or
// damaged echo makes the command fail.
#include <string>

#include "frame_test_support.h"

namespace {

using namespace frametest;

constexpr bool kEchoingLine = true;

std::string TypeCodeAnswer(const std::string &text) {
    return Frame(ReplyText(text, "000179"));
}

// The same line, once with the echo flag set by the test and once without.
class EchoingLine : public FrameTest, public ::testing::WithParamInterface<unsigned char> {};

TEST_P(EchoingLine, CommandsWithAndWithoutRequestDataSucceed) {
    ScriptedInstrument instrument(
        [](const std::string &text) {
            return text.substr(6, 2) == "03" ? TypeCodeAnswer(text) : Frame(ReplyText(text, "00"));
        },
        kEchoingLine);
    OpenLinkTo(instrument, GetParam());

    int typeCode = -1;
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), KVNet20_CmdDone);
    EXPECT_EQ(typeCode, 0x0179);
    EXPECT_EQ(KVNet20_ZapNumerSeryjny(kInstrumentAddress, "AB-12 CD"), KVNet20_CmdDone);
    EXPECT_EQ(KVNet20_ZapWartPodstawowa(kInstrumentAddress, 1.0), KVNet20_CmdDone);
}

// A line that damages the echo (every '7' comes back as '6', so our address 71 reads 61).
TEST_P(EchoingLine, DamagedEchoGivesThree) {
    ScriptedInstrument instrument(TypeCodeAnswer, kEchoingLine, [](std::string_view bytes) {
        std::string echo(bytes);
        for (char &c : echo)
            c = c == '7' ? '6' : c;
        return echo;
    });
    OpenLinkTo(instrument, GetParam());
    int typeCode = -1;
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), KVNet20_CmdBadReply);
    EXPECT_EQ(typeCode, -1);
}

INSTANTIATE_TEST_SUITE_P(EchoFlag, EchoingLine, ::testing::Values(0, 1),
                         [](const auto &info) { return info.param ? "Known" : "NotKnown"; });

// The flag says the line echoes, but it no longer does: the wait for the echoed start byte ends
// with the time-out.
TEST_F(FrameTest, LineThatStoppedEchoingGivesThree) {
    ScriptedInstrument instrument(TypeCodeAnswer);
    OpenLinkTo(instrument, 1);
    int typeCode = -1;
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), KVNet20_CmdBadReply);
    EXPECT_EQ(typeCode, -1);
}

// Through the link set-up: the echo probe finds the echo, and the commands work on it.
TEST_F(FrameTest, EchoFoundByTheLinkSetUpIsConsumed) {
    ScriptedInstrument instrument(TypeCodeAnswer, kEchoingLine);
    instrument.Peer().BecomePort(kPeerPort);
    ConfigureDirectLink(kTimeOut);
    KVNet20_StanLacza.NrIdProg = kOurAddress;
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    ASSERT_EQ(KVNet20_StanLacza.CzyJestEcho, 1);
    int typeCode = -1;
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), KVNet20_CmdDone);
    EXPECT_EQ(typeCode, 0x0179);
}

}  // namespace
