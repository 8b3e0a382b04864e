// The coordinator's five commands against a scripted coordinator: their bytes on the line, the
// record copied as it came, the long values and the letter check.
#include <cstring>
#include <string>

#include "coordinator/GKM724.h"
#include "frame_test_support.h"

namespace {

using namespace frametest;

// A record of 148 characters in both letter cases: what comes is what is kept.
std::string SampleRecord() {
    std::string record = "01"
                         "07"
                         "8A0F1C2D00000000"
                         "1234" +
                         std::string(22, '0') +
                         "0bb8"
                         "50"
                         "15"
                         "0000"
                         "01"
                         "0013B4C1";
    for (int k = 0; k < 8; ++k)
        record += "0" + std::to_string(k) + "41A40000";
    return record;
}

class CoordinatorCommands : public FrameTest {};

// Switching on meter 0x1234 through coordinator 0x28 from 0x71 with tag 0x35: the request text
// is 2871358312341, its checksum 34.
TEST_F(CoordinatorCommands, WorkedPowerCommandByteForByte) {
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "00")); });
    OpenLinkTo(instrument);
    MakeNextTag(0x35);
    EXPECT_EQ(GKM724_SendVIR721SetPowerOnOff(0x28, 0x1234, '1'), KVNet20_CmdDone);
    const std::string expected("\xFF\xFF\x00"
                               "2871358312341"
                               "34"
                               "\x01",
                               19);
    EXPECT_EQ(instrument.Peer().Received(expected.size()), expected);
}

TEST_F(CoordinatorCommands, EmptyQueueReportsZero) {
    ScriptedInstrument instrument([](const std::string &text) {
        return text.substr(6, 2) == "81" ? Frame(ReplyText(text, "000000")) : std::string();
    });
    OpenLinkTo(instrument);
    int count = -1;
    EXPECT_EQ(GKM724_GetSizeOfFIFO(0x28, &count), KVNet20_CmdDone);
    EXPECT_EQ(count, 0);
}

TEST_F(CoordinatorCommands, RecordIsCopiedAsItCameAndRefusedWhenItsChecksumFails) {
    const std::string record = SampleRecord();
    ASSERT_EQ(record.size(), 148u);
    bool damage = false;
    ScriptedInstrument instrument([&](const std::string &text) {
        std::string frame = Frame(ReplyText(text, "00" + record));
        if (damage) frame[20] = frame[20] == '0' ? '1' : '0';  // a record character
        return frame;
    });
    OpenLinkTo(instrument);

    char buffer[GKM724_DlRekordu + 2];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GKM724_GetRecord(0x28, buffer), KVNet20_CmdDone);
    EXPECT_EQ(std::string(buffer), record);
    EXPECT_EQ(buffer[GKM724_DlRekordu + 1], 'x') << "written past the record's NUL";

    damage = true;
    EXPECT_EQ(GKM724_GetRecord(0x28, buffer), KVNet20_CmdBadReply);
    EXPECT_EQ(std::strlen(buffer), 148u) << "the characters are there, but not to be used";
    EXPECT_NE(std::string(buffer), record);
}

TEST_F(CoordinatorCommands, LongValuesTravelAsSixteenDigitsAfterTheLettersCode) {
    ScriptedInstrument instrument([](const std::string &text) {
        return text.substr(6, 2) == "84" ? Frame(ReplyText(text, "00FEDCBA9876543210"))
                                         : Frame(ReplyText(text, "00"));
    });
    OpenLinkTo(instrument);

    long long value = 0;
    EXPECT_EQ(GKM724_RdLLong(0x28, 'A', &value), KVNet20_CmdDone);
    EXPECT_EQ(static_cast<unsigned long long>(value), 0xFEDCBA9876543210ull);
    EXPECT_EQ(GKM724_WrLLong(0x28, 'B', 0), KVNet20_CmdDone);
    EXPECT_EQ(GKM724_WrLLong(0x28, 'A', 0x0123456789ABCDEFll), KVNet20_CmdDone);

    const auto requests = instrument.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].substr(6, 4), "8441");
    EXPECT_EQ(requests[1].substr(6, 20), "8542"
                                         "0000000000000000");
    EXPECT_EQ(requests[2].substr(6, 20), "8541"
                                         "0123456789ABCDEF");
}

TEST_F(CoordinatorCommands, LettersOtherThanAOrBAndOverlongMeterAddressesSendNothing) {
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "00")); });
    OpenLinkTo(instrument);
    long long value = 7;
    EXPECT_EQ(GKM724_RdLLong(0x28, 'C', &value), KVNet20_CmdBadArgument);
    EXPECT_EQ(GKM724_RdLLong(0x28, 'a', &value), KVNet20_CmdBadArgument);
    EXPECT_EQ(GKM724_WrLLong(0x28, 'C', 0), KVNet20_CmdBadArgument);
    EXPECT_EQ(GKM724_SendVIR721SetPowerOnOff(0x28, 0x10000, '1'), KVNet20_CmdBadArgument);
    EXPECT_EQ(GKM724_SendVIR721SetPowerOnOff(0x28, 0x1234, '\x01'), KVNet20_CmdBadArgument);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(instrument.Requests().empty());
}

TEST_F(CoordinatorCommands, LongValueWithALetterThatIsNotHexIsNeverStored) {
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "00FEDCBA987654321G")); });
    OpenLinkTo(instrument);
    long long value = 7;
    EXPECT_EQ(GKM724_RdLLong(0x28, 'B', &value), KVNet20_CmdBadReply);
    EXPECT_EQ(value, 7);
}

}  // namespace
