// The upgrade loader's commands: the start, whose answer is the loader's text rather than a
// frame, and the four second-level commands with their fields on the line.
#include <array>
#include <functional>
#include <string>

#include "frame_test_support.h"

namespace {

using namespace frametest;

// The start of the loader at kInstrumentAddress, tag 0x35, as it must go on the line.
const std::string kStartText = "2871350C";

// Generous: a busy machine must not turn a slow reply into a missing one.
constexpr double kLoaderTimeOut = 1.0;

// Call it after OpenLinkTo: it changes the setting and then the time-out of the port itself, and
// the second step must succeed. It returns void because ASSERT_EQ needs that; a failure there
// leaves only this helper, and the calling test runs on.
void LengthenTimeOut() {
    KVNet20_StanLacza.CzasOczekiwaniaRS = kLoaderTimeOut;
    ASSERT_EQ(SetComTime(kPeerPort, kLoaderTimeOut), 0);
}

struct GreetingCase {
    const char *what;
    std::string answer;  // what the loader sends after the request
    int result;
};

// GoogleTest prints a parameter through this function. The test names carry only an index, so this
// text is what tells a reader which answer failed.
void PrintTo(const GreetingCase &c, std::ostream *out) {
    *out << c.what;
}

class LoaderStart : public FrameTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(LoaderStart, WaitsForOThenK) {
    // The request is ignored: whatever arrives, the answer is the case's text, sent without a
    // frame around it.
    ScriptedInstrument loader([&](const std::string &) { return GetParam().answer; });
    OpenLinkTo(loader);
    LengthenTimeOut();
    // Must come before the command, because the tag is part of the expected text: the 35 in
    // 2871350C.
    MakeNextTag(0x35);
    EXPECT_EQ(KVNet20_UruchomUpgradeLoader(kInstrumentAddress), GetParam().result);
    // Fourteen bytes are the 8 characters of kStartText and 6 of framing: FF FF 00 in front, two
    // check digits and the end byte 01.
    EXPECT_EQ(loader.Peer().Received(14), Frame(kStartText));
}

// The letters count only in order. In "KxO" the K comes before any O and is skipped, then the O is
// found but no K follows, so the reply is bad. In "OxK" the x between them does no harm. Silence
// gives the same result as wrong text, not one of its own.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoaderStart,
    ::testing::Values(GreetingCase{"O, x, K", "OxK", KVNet20_CmdDone},
                      GreetingCase{"a K before the O is passed over", "K\r\nloader O K",
                                   KVNet20_CmdDone},
                      GreetingCase{"K before O and none after it", "KxO", KVNet20_CmdBadReply},
                      GreetingCase{"lower case is not the letters", "ok", KVNet20_CmdBadReply},
                      GreetingCase{"a reply frame is no greeting",
                                   Frame(std::string("712835") + "00"), KVNet20_CmdBadReply},
                      GreetingCase{"silence", "", KVNet20_CmdBadReply}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// The O and the K do come, but behind 5000 other characters. The wait has to give up before it
// reaches them, or a chattering line could hold the caller without end.
TEST_F(FrameTest, LoaderThatNeverStopsTalkingEndsTheWaitAsWrong) {
    ScriptedInstrument loader([](const std::string &) { return std::string(5000, 'x') + "OK"; });
    OpenLinkTo(loader);
    EXPECT_EQ(KVNet20_UruchomUpgradeLoader(kInstrumentAddress), KVNet20_CmdBadReply);
}

// XOR with a constant gives a different value for each index, so a byte dropped, repeated or moved
// changes the expected digits. The values start A5, A4, A7, and index 165 holds a zero, which
// would cut the data short if it were handled as a C string.
const std::array<unsigned char, 255> kFlashBytes = [] {
    std::array<unsigned char, 255> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i ^ 0xA5);
    return bytes;
}();

// Two digits a byte, so FlashDigits(3) is A5A4A7. The count is not checked against the array and
// must stay within 0 to 255.
std::string FlashDigits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += HexByte(kFlashBytes[static_cast<std::size_t>(i)]);
    return digits;
}

// The tail leaves out the address, the tag and the checksum, which the test adds itself. The call
// is wrapped in std::function because the commands take different arguments.
struct SecondLevelCase {
    const char *what;
    std::function<int()> call;
    std::string requestTail;  // command code and request data
};

void PrintTo(const SecondLevelCase &c, std::ostream *out) {
    *out << c.what;
}

class SecondLevel : public FrameTest, public ::testing::WithParamInterface<SecondLevelCase> {};

TEST_P(SecondLevel, SendFieldsAndTakeTheStatus) {
    const SecondLevelCase &c = GetParam();
    // The responder captures this by reference, so changing it later changes the next answer of
    // the same loader.
    std::string status = "00";
    ScriptedInstrument loader(
        [&](const std::string &text) { return Frame(ReplyText(text, status)); });
    OpenLinkTo(loader);
    LengthenTimeOut();
    MakeNextTag(0x35);
    EXPECT_EQ(c.call(), KVNet20_CmdDone);
    // The whole text, checksum included, exactly: with 255 bytes every data digit counts.
    EXPECT_EQ(loader.Requests().at(0),
              "287135" + c.requestTail + Checksum("287135" + c.requestTail));
    // The loader's refusal is the result.
    status = "14";
    // The status travels as two hexadecimal digits, so "14" comes back as 0x14, which is 20. The
    // tag is not set again for this second call, and only its result is compared.
    EXPECT_EQ(c.call(), 0x14);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SecondLevel,
    ::testing::Values(
        SecondLevelCase{"start", [] { return KVNet20_UruchomUpgradeLoaderL2(kInstrumentAddress); },
                        "10"},
        SecondLevelCase{"close", [] { return KVNet20_ZamknijUpgradeLoaderL2(kInstrumentAddress); },
                        "11"},
        SecondLevelCase{"no bytes for the buffer",
                        [] {
                            // A null pointer is accepted here because a count of zero means no
                            // byte is read from it; with a count of 1 the same pointer is refused.
                            return KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0x0100,
                                                                         0, nullptr);
                        },
                        "12"
                        "0100"
                        "00"},
        SecondLevelCase{"three bytes for the buffer",
                        [] {
                            // The largest offset that four digits can hold. The request reads 12,
                            // FFFF, 03, then A5A4A7.
                            return KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0xFFFF,
                                                                         3, kFlashBytes.data());
                        },
                        "12"
                        "FFFF"
                        "03" +
                            FlashDigits(3)},
        SecondLevelCase{"255 bytes for the buffer",
                        [] {
                            // The largest count that two digits can hold, with 510 data digits
                            // behind it.
                            return KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0x1234,
                                                                         255, kFlashBytes.data());
                        },
                        "12"
                        "1234"
                        "FF" +
                            FlashDigits(255)},
        SecondLevelCase{
            "buffer into flash",
            [] { return KVNet20_ZapiszBuforDoPamieciFLASHUL2(kInstrumentAddress, 0xBEEF); },
            "13"
            "BEEF"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// Numbers that do not fit their fields would be cut to other offsets and addresses: the bytes
// would land in the wrong place of the flash. They are refused before anything goes out.
TEST_F(FrameTest, FieldsThatDoNotFitAreRefusedWithNothingSent) {
    // This loader would accept any request with status 00, so a command that slipped through would
    // show up as done instead of as a bad argument.
    ScriptedInstrument loader([](const std::string &text) { return Frame(ReplyText(text, "00")); });
    OpenLinkTo(loader);
    const unsigned char *bytes = kFlashBytes.data();
    // One past the largest offset: its last four digits are 0000, the start of the range. In the
    // same way 256 would be cut to a count of 00.
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0x10000, 1, bytes),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, -1, 1, bytes),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0, 256, bytes),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0, -1, bytes),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_ZapiszDoBuforaPamieciFLASHUL2(kInstrumentAddress, 0, 1, nullptr),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_ZapiszBuforDoPamieciFLASHUL2(kInstrumentAddress, 0x10000),
              KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_ZapiszBuforDoPamieciFLASHUL2(kInstrumentAddress, -1), KVNet20_CmdBadArgument);
    // A marker written after the refused calls: had any of them sent something, those bytes would
    // stand before the Z.
    KVNet20_ComWrtByte('Z');
    EXPECT_EQ(loader.Peer().Received(1), "Z");
}

}  // namespace
