// The command frame byte for byte on the line, and the fields a command refuses to send.
#include <array>
#include <string>

#include "frame_test_support.h"

namespace {

using namespace frametest;

using FrameOnTheLine = FrameTest;

// The type-code command to 0x28 from 0x71 with tag 0x35, and the instrument's answer 0x0179.
TEST_F(FrameOnTheLine, WorkedTypeCodeExchangeByteForByte) {
    const std::string request("\xFF\xFF\x00"
                              "28713503"
                              "09"
                              "\x01",
                              14);
    const std::string reply("\xFF\xFF\x00"
                            "712835000179"
                            "05"
                            "\x01",
                            18);
    ScriptedInstrument instrument(
        [&](const std::string &text) { return text == "2871350309" ? reply : std::string(); });
    OpenLinkTo(instrument);
    MakeNextTag(0x35);

    int typeCode = -1;
    EXPECT_EQ(KVNet20_PrzedstawSie(0x28, &typeCode), KVNet20_CmdDone);
    EXPECT_EQ(typeCode, 0x0179);
    EXPECT_EQ(instrument.Peer().Received(request.size()), request);
}

TEST_F(FrameOnTheLine, RequestDataFollowsTheFixedFieldsInUpperCaseAndEntersTheChecksum) {
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "00")); });
    OpenLinkTo(instrument);
    MakeNextTag(0xAB);

    EXPECT_EQ(KVNet20_ZapWartPodstawowa(0x2C, -2.5), KVNet20_CmdDone);
    EXPECT_EQ(instrument.Peer().Received(), Frame("2C71AB05C0200000"));
}

TEST_F(FrameOnTheLine, FieldsThatCannotBeSentOrStoredGiveOneAndSendNothing) {
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "00")); });
    OpenLinkTo(instrument);
    int value = 0;
    double real = 0;
    const std::string tooLong(KVNet20_MaxRequestText - 7, '0');

    const KVNet20_RequestField endByteInside[] = {{"1\x01", 2}};
    const KVNet20_RequestField longestPossible[] = {{tooLong.data(), KVNet20_MaxRequestText - 8}};
    const KVNet20_RequestField oneTooMany[] = {{tooLong.data(), KVNet20_MaxRequestText - 7}};
    const KVNet20_ReplyField noDestination[] = {KVNet20_HexReply(4, static_cast<int *>(nullptr))};
    const KVNet20_ReplyField tooManyDigits[] = {KVNet20_HexReply(9, &value)};
    const KVNet20_ReplyField singleOfSixDigits[] = {
        {KVNet20_ReplyHexSingle, 6, {.asDouble = &real}}};

    EXPECT_EQ(KVNet20_RunCommand(0x28, 3, endByteInside, 1, nullptr, 0, 0), KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_RunCommand(0x28, 3, oneTooMany, 1, nullptr, 0, 0), KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_RunCommand(0x28, 3, nullptr, 0, noDestination, 1, 0), KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_RunCommand(0x28, 3, nullptr, 0, tooManyDigits, 1, 0), KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_RunCommand(0x28, 3, nullptr, 0, singleOfSixDigits, 1, 0),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_RunCommand(0x28, 3, nullptr, -1, nullptr, 0, 0), KVNet20_CmdBadArgument);
    EXPECT_EQ(instrument.Requests().size(), 0u);

    // The longest text that fits goes out whole.
    EXPECT_EQ(KVNet20_RunCommand(0x28, 0x12, longestPossible, 1, nullptr, 0, 0), KVNet20_CmdDone);
    ASSERT_EQ(instrument.Requests().size(), 1u);
    EXPECT_EQ(instrument.Requests()[0].size(),
              static_cast<std::size_t>(KVNet20_MaxRequestText + 2));
}

TEST_F(FrameOnTheLine, LinkThatCannotSendGivesTwo) {
    // A direct link on a port that is not open: the flush already fails.
    ConfigureDirectLink(kTimeOut);
    KVNet20_StanLacza.NrZlaczaRS = kMissingPort;
    int typeCode = -1;
    EXPECT_EQ(KVNet20_PrzedstawSie(0x28, &typeCode), KVNet20_CmdSendFailed);
    EXPECT_EQ(typeCode, -1);
}

}  // namespace
