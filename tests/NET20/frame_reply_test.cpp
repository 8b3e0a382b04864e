// Replies as a reader meets them: good ones in either letter case, and every way a reply can be
// wrong. Each must end in its result code within the time-outs, and a field that was not sent
// as hex digits must never be stored as a number.
#include <string>

#include "frame_test_support.h"

namespace {

using namespace frametest;

constexpr int kUntouched = -12345;

// Another tag than the request's.
std::string OtherTag(const std::string &tag) {
    return tag == "00" ? "01" : "00";
}

struct ReplyCase {
    const char *what;
    std::string (*reply)(const std::string &tag);  // the bytes the instrument sends back
    int result;
    int typeCode;  // kUntouched: nothing may be stored
};

void PrintTo(const ReplyCase &c, std::ostream *out) {
    *out << c.what;
}

class TypeCodeReplies : public FrameTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(TypeCodeReplies, EndInTheirResultCode) {
    const ReplyCase &c = GetParam();
    ScriptedInstrument instrument([&](const std::string &text) { return c.reply(TagOf(text)); });
    OpenLinkTo(instrument);

    int typeCode = kUntouched;
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), c.result) << c.what;
    EXPECT_EQ(typeCode, c.typeCode) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    CraftedReplies, TypeCodeReplies,
    ::testing::Values(
        ReplyCase{"good", [](const std::string &t) { return Frame("7128" + t + "000179"); }, 0,
                  0x0179},
        ReplyCase{"lower-case digits, checksum over them as sent",
                  [](const std::string &t) { return Frame("7128" + t + "00ab3f"); }, 0, 0xAB3F},
        ReplyCase{"noise before the start byte",
                  [](const std::string &t) {
                      return "\x55\xAA\xFF\x13\x01" + Frame("7128" + t + "000179");
                  },
                  0, 0x0179},
        ReplyCase{"instrument's status comes back, its data is not read",
                  [](const std::string &t) { return Frame("7128" + t + "2A"); }, 0x2A,
                  kUntouched},
        ReplyCase{"wrong tag (a late reply to an earlier request)",
                  [](const std::string &t) { return Frame("7128" + OtherTag(t) + "000179"); }, 3,
                  kUntouched},
        ReplyCase{"wrong destination",
                  [](const std::string &t) { return Frame("7228" + t + "000179"); }, 3,
                  kUntouched},
        ReplyCase{"wrong source", [](const std::string &t) { return Frame("7129" + t + "000179"); },
                  3, kUntouched},
        ReplyCase{"fixed field not hex",
                  [](const std::string &t) { return Frame("7128" + t + "0G0179"); }, 3,
                  kUntouched},
        ReplyCase{"status 0 with no data",
                  [](const std::string &t) { return Frame("7128" + t + "00"); }, 3, kUntouched},
        ReplyCase{"data not hex",
                  [](const std::string &t) { return Frame("7128" + t + "0001G9"); }, 3,
                  kUntouched},
        ReplyCase{"data with a sign",
                  [](const std::string &t) { return Frame("7128" + t + "00-179"); }, 3,
                  kUntouched},
        ReplyCase{"data with a blank",
                  [](const std::string &t) { return Frame("7128" + t + "00 179"); }, 3,
                  kUntouched},
        ReplyCase{"one character altered in transit",
                  [](const std::string &t) {
                      std::string frame = Frame("7128" + t + "000179");
                      frame[frame.size() - 5] = '8';   // 0179 -> 0189, checksum as before
                      return frame;
                  },
                  3, 0x0189},
        ReplyCase{"checksum not hex",
                  [](const std::string &t) {
                      return std::string("\xFF\xFF\x00", 3) + "7128" + t + "000179" + "Z5" + '\x01';
                  },
                  3, 0x0179},
        ReplyCase{"longer than announced",
                  [](const std::string &t) { return Frame("7128" + t + "00017900"); }, 3, 0x0179},
        ReplyCase{"no end byte",
                  [](const std::string &t) {
                      const std::string frame = Frame("7128" + t + "000179");
                      return frame.substr(0, frame.size() - 1);
                  },
                  3, 0x0179},
        ReplyCase{"another byte in place of the end byte",
                  [](const std::string &t) {
                      std::string frame = Frame("7128" + t + "000179");
                      frame.back() = '\x02';
                      return frame;
                  },
                  3, 0x0179},
        ReplyCase{"cut off in its data",
                  [](const std::string &t) {
                      return std::string("\xFF\xFF\x00", 3) + "7128" + t + "0001";
                  },
                  3, kUntouched},
        ReplyCase{"cut off before its first field",
                  [](const std::string &) { return std::string("\xFF\xFF\x00" "7", 4); }, 3,
                  kUntouched},
        ReplyCase{"no start byte", [](const std::string &) { return std::string(40, '\x55'); }, 3,
                  kUntouched},
        ReplyCase{"silence", [](const std::string &) { return std::string(); }, 3, kUntouched}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// An instrument at our own address cannot be told from the echo of our request: its reply
// begins with the address we sent to, is compared with the request, and does not match.
TEST_F(FrameTest, InstrumentAtOurOwnAddressCannotBeReached) {
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "000179")); });
    OpenLinkTo(instrument);
    int typeCode = kUntouched;
    EXPECT_EQ(KVNet20_PrzedstawSie(kOurAddress, &typeCode), KVNet20_CmdBadReply);
    EXPECT_EQ(typeCode, kUntouched);
}

// Whatever a reply leaves unread is gone by the next command: each command flushes first.
TEST_F(FrameTest, LeftoversOfARefusedReplyDoNotReachTheNextCommand) {
    int served = 0;
    ScriptedInstrument instrument([&](const std::string &text) {
        // First a refusal with trailing data the reader never takes, then a proper answer.
        return ++served == 1 ? Frame(ReplyText(text, "2A")) + Frame(ReplyText(text, "000179"))
                             : Frame(ReplyText(text, "000102"));
    });
    OpenLinkTo(instrument);
    int typeCode = kUntouched;
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), 0x2A);
    EXPECT_EQ(KVNet20_PrzedstawSie(kInstrumentAddress, &typeCode), KVNet20_CmdDone);
    EXPECT_EQ(typeCode, 0x0102);
}

}  // namespace
