// The standard commands: what each one puts on the line, what it makes of the reply, its
// argument checks, and the restart code as text.
#include <cmath>
#include <cstring>
#include <string>

#include "frame_test_support.h"

namespace {

using namespace frametest;

// What a command stores; each case reads the fields it has.
struct Outputs {
    // The starting values differ from every value the cases expect, so a field that a command
    // failed to store cannot pass by chance. The words start at -1, which no reply of four
    // hexadecimal digits gives.
    unsigned char byte1 = 0xEE;
    unsigned char byte2 = 0xEE;
    int word1 = -1;
    int word2 = -1;
    double real = -1;
    char text[32] = "untouched";
};

// One command with its exact request and a scripted reply. The functions are plain pointers, so
// the lambdas in the table can capture nothing and work only through the Outputs they are handed.
struct CommandCase {
    const char *what;
    int (*call)(Outputs &);
    const char *destination;  // the address the request must go to
    // Leaves out the address, the "71", the two characters after it and the checksum, which the
    // test checks apart or skips.
    const char *requestTail;  // command code and request data, as they must be on the line
    const char *replyBody;    // status and reply data the instrument answers with
    // Empty for the write commands, whose reply is the status "00" alone.
    void (*check)(const Outputs &);
};

void PrintTo(const CommandCase &c, std::ostream *out) {
    *out << c.what;
}

class StandardCommands : public FrameTest, public ::testing::WithParamInterface<CommandCase> {};

// Runs one command against an instrument that answers with the case's body, then takes the
// recorded request apart. For writing the ID that is "2871", two characters not compared, "022A"
// and two checksum digits.
TEST_P(StandardCommands, SendTheirFieldsAndStoreTheReply) {
    const CommandCase &c = GetParam();
    // The reply is built from the request just received, so that it belongs to that request; only
    // status and data come from the case.
    ScriptedInstrument instrument(
        [&](const std::string &text) { return Frame(ReplyText(text, c.replyBody)); });
    OpenLinkTo(instrument);

    Outputs out;
    // Fatal on failure: the outputs mean something only after a finished command.
    ASSERT_EQ(c.call(out), KVNet20_CmdDone) << c.what;
    const auto requests = instrument.Requests();
    // Exactly one request also shows that a good reply is not followed by a repeat; the fatal
    // check guards the index below.
    ASSERT_EQ(requests.size(), 1u);
    const std::string &text = requests[0];
    EXPECT_EQ(text.substr(0, 4), std::string(c.destination) + "71") << c.what;
    // Six characters stand before the tail and two behind it, hence 8 less: a request of 12
    // characters has a tail of 4.
    EXPECT_EQ(text.substr(6, text.size() - 8), c.requestTail) << c.what;
    // The checksum covers everything in front of it, address included.
    EXPECT_EQ(text.substr(text.size() - 2), Checksum(text.substr(0, text.size() - 2))) << c.what;
    c.check(out);
}

// Reply bodies open with the status "00". Real values travel as the eight digits of a
// single-precision number: 1.0 is 3F800000, 41a40000 is 20.5, 0.1 rounds to 3DCCCCCD, and -1e300,
// too large for a single, becomes FF800000, minus infinity. Serial numbers always fill eight
// characters: "AB" is padded with spaces and "ABCDEFGHIJ" is cut after H.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, StandardCommands,
    ::testing::Values(
        CommandCase{"read ID at address 0", [](Outputs &o) { return KVNet20_PodNrId(&o.byte1); },
                    "00", "01", "002A", [](const Outputs &o) { EXPECT_EQ(o.byte1, 0x2A); }},
        CommandCase{"write ID", [](Outputs &) { return KVNet20_ZapNrId(0x28, 0x2A); }, "28", "022A",
                    "00", [](const Outputs &) {}},
        CommandCase{"type code", [](Outputs &o) { return KVNet20_PrzedstawSie(0x28, &o.word1); },
                    "28", "03", "000179", [](const Outputs &o) { EXPECT_EQ(o.word1, 377); }},
        CommandCase{"read basic value 1.0",
                    [](Outputs &o) { return KVNet20_PodWartPodstawowa(0x28, &o.real); }, "28", "04",
                    "003F800000", [](const Outputs &o) { EXPECT_EQ(o.real, 1.0); }},
        CommandCase{"read basic value, lower case",
                    [](Outputs &o) { return KVNet20_PodWartPodstawowa(0x28, &o.real); }, "28", "04",
                    "0041a40000", [](const Outputs &o) { EXPECT_EQ(o.real, 20.5); }},
        CommandCase{"write basic value 1.0",
                    [](Outputs &) { return KVNet20_ZapWartPodstawowa(0x28, 1.0); }, "28",
                    "053F800000", "00", [](const Outputs &) {}},
        CommandCase{"write basic value: nearest single",
                    [](Outputs &) { return KVNet20_ZapWartPodstawowa(0x28, 0.1); }, "28",
                    "053DCCCCCD", "00", [](const Outputs &) {}},
        CommandCase{"write basic value beyond single precision",
                    [](Outputs &) { return KVNet20_ZapWartPodstawowa(0x28, -1e300); }, "28",
                    "05FF800000", "00", [](const Outputs &) {}},
        CommandCase{"read serial number",
                    [](Outputs &o) { return KVNet20_PodNumerSeryjny(0x28, o.text); }, "28", "06",
                    "00GK724001", [](const Outputs &o) { EXPECT_STREQ(o.text, "GK724001"); }},
        CommandCase{"write serial number",
                    [](Outputs &) { return KVNet20_ZapNumerSeryjny(0x28, "AB-12 cd"); }, "28",
                    "07AB-12 cd", "00", [](const Outputs &) {}},
        CommandCase{"write a short serial number",
                    [](Outputs &) { return KVNet20_ZapNumerSeryjny(0x28, "AB"); }, "28",
                    "07AB      ", "00", [](const Outputs &) {}},
        CommandCase{"write a long serial number",
                    [](Outputs &) { return KVNet20_ZapNumerSeryjny(0x28, "ABCDEFGHIJ"); }, "28",
                    "07ABCDEFGH", "00", [](const Outputs &) {}},
        CommandCase{"read date and time",
                    [](Outputs &o) { return KVNet20_PodCzasDate(0x28, o.text); }, "28", "09",
                    "0014-12-24 08:05:09",
                    [](const Outputs &o) { EXPECT_STREQ(o.text, "14-12-24 08:05:09"); }},
        CommandCase{"write date and time",
                    [](Outputs &) { return KVNet20_ZapCzasDate(0x28, "01-02-25 10:20:30"); }, "28",
                    "0A01-02-25 10:20:30", "00", [](const Outputs &) {}},
        CommandCase{"firmware version",
                    [](Outputs &o) { return KVNet20_PodWerOprogWewn(0x28, &o.word1); }, "28", "0B",
                    "000102", [](const Outputs &o) { EXPECT_EQ(o.word1, 0x0102); }},
        CommandCase{"subordinate count",
                    [](Outputs &o) { return KVNet20_PodIleUrzadPodrzed(0x28, &o.word1); }, "28",
                    "0D", "00FF", [](const Outputs &o) { EXPECT_EQ(o.word1, 255); }},
        CommandCase{"subordinate information",
                    [](Outputs &o) {
                        // The reply is cut by position: two digits for each byte, four for each
                        // word, then eight characters of name.
                        return KVNet20_PodIlnfoOUrzadPodrzed(0x28, 0xC2, &o.byte1, &o.byte2,
                                                             &o.word1, &o.word2, o.text);
                    },
                    "28", "0EC2", "000A0B1234FEDCname0001",
                    [](const Outputs &o) {
                        // All four numbers differ, so fields stored in each other's place would
                        // show.
                        EXPECT_EQ(o.byte1, 0x0A);
                        EXPECT_EQ(o.byte2, 0x0B);
                        EXPECT_EQ(o.word1, 0x1234);
                        // Above 0x7FFF on purpose: it must arrive as 65244, not as a negative
                        // number.
                        EXPECT_EQ(o.word2, 0xFEDC);
                        EXPECT_STREQ(o.text, "name0001");
                    }},
        CommandCase{"restart code",
                    [](Outputs &o) { return KVNet20_PodKodRestartu(0x28, &o.byte1); }, "28", "0F",
                    "001F", [](const Outputs &o) { EXPECT_EQ(o.byte1, 0x1F); }}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// Arguments out of range are refused before anything goes on the line.
TEST_F(FrameTest, ArgumentsOutOfRangeSendNothing) {
    // Would accept any request with status "00", so an argument that slipped through would show
    // both in the result and in the recorded requests.
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame(ReplyText(text, "00")); });
    OpenLinkTo(instrument);
    Outputs o;
    // The new ID equals the address the instrument already has; the call at the end, with 0x29,
    // differs in nothing else and goes through.
    EXPECT_EQ(KVNet20_ZapNrId(0x28, 0x28), KVNet20_CmdBadArgument);
    // The subordinate's number has two hexadecimal digits in the request; 256 and -1 lie just
    // outside 0 to 255.
    EXPECT_EQ(
        KVNet20_PodIlnfoOUrzadPodrzed(0x28, 256, &o.byte1, &o.byte2, &o.word1, &o.word2, o.text),
        KVNet20_CmdBadArgument);
    EXPECT_EQ(
        KVNet20_PodIlnfoOUrzadPodrzed(0x28, -1, &o.byte1, &o.byte2, &o.word1, &o.word2, o.text),
        KVNet20_CmdBadArgument);
    EXPECT_EQ(KVNet20_PodNumerSeryjny(0x28, nullptr), KVNet20_CmdBadArgument);
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // unsplit, C, D, E and F would join the \x01. The text is eight characters long, so only the
    // control character can be refused.
    EXPECT_EQ(KVNet20_ZapNumerSeryjny(0x28, "AB\x01"
                                            "CDEFG"),
              KVNet20_CmdBadArgument);
    EXPECT_TRUE(instrument.Requests().empty());
    EXPECT_EQ(KVNet20_ZapNrId(0x28, 0x29), KVNet20_CmdDone);  // the same instrument, reachable
}

// The read-ID reply must come from address 0, like its request.
TEST_F(FrameTest, ReadIdAnsweredFromAnotherAddressGivesThree) {
    // Built by hand, since the sender has to be wrong: "28" stands where a reply to a request for
    // address 0 must have "00". The rest is well formed, down to the checksum that Frame adds.
    ScriptedInstrument instrument(
        [](const std::string &text) { return Frame("7128" + TagOf(text) + "0028"); });
    OpenLinkTo(instrument);
    unsigned char id = 0xEE;
    EXPECT_EQ(KVNet20_PodNrId(&id), KVNet20_CmdBadReply);
    // The ID in the rejected reply, 0x28, must not reach the caller.
    EXPECT_EQ(id, 0xEE);
}

// A text reply whose checksum fails has already been copied: the caller is told by the 3.
TEST_F(FrameTest, TextReplyWithBadChecksumGivesThree) {
    // Damages one character of a finished frame, so that the checksum is the only thing wrong with
    // it.
    ScriptedInstrument instrument([](const std::string &text) {
        std::string frame = Frame(ReplyText(text, "00GK724001"));
        frame[frame.size() - 4] = 'X';  // the last serial character, after the checksum was made
        return frame;
    });
    OpenLinkTo(instrument);
    char serial[KVNet20_DlNumeruSeryjnego + 1] = "";
    EXPECT_EQ(KVNet20_PodNumerSeryjny(0x28, serial), KVNet20_CmdBadReply);
    // The damaged text is in the buffer, so callers must look at the result before they use it.
    EXPECT_STREQ(serial, "GK72400X");
}

// A restart code, the processor type it is read for, and the full text expected.
struct RestartCase {
    unsigned char code;
    int processorType;
    const char *text;
};

// The cast prints the code as a number; an unsigned char would go out as a character.
void PrintTo(const RestartCase &c, std::ostream *out) {
    *out << "code " << static_cast<int>(c.code) << ", processor type " << c.processorType;
}

// Works without a link or an instrument: the conversion only turns a code into text.
class RestartTexts : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTexts, NameTheCausesInOrder) {
    // Eight characters more than the longest text needs, all filled with 'x': a missing terminator
    // would leave x's behind the text and fail the comparison.
    char text[KVNet20_DlTekstuRestartu + 8];
    std::memset(text, 'x', sizeof text);
    KVNet20_ZamienKodRestartuDoTekstu(GetParam().code, GetParam().processorType, text);
    EXPECT_STREQ(text, GetParam().text);
}

// Each of the low five bits adds one name: 0x05 is 0x04 + 0x01 and gives two, 0x1F gives all five.
// The upper three bits count for nothing, so 0xFF reads like 0x1F and 0xE0 like 0x00. Types 1 and
// 3 have names, type 2 gives a fixed text whatever the code, and 0 and 4, on either side of the
// known types, are reported as unknown.
INSTANTIATE_TEST_SUITE_P(
    Codes, RestartTexts,
    ::testing::Values(
        RestartCase{0x05, 1, "Brown-Out, Power On Reset"},
        RestartCase{0x1F, 1, "JTAG, WatchDog, Brown-Out, External input, Power On Reset"},
        RestartCase{0xFF, 3, "JTAG, WatchDog, Brown-Out, External input, Power On Reset"},
        RestartCase{0x08, 3, "WatchDog"}, RestartCase{0x00, 3, "przyczyna nieznana"},
        RestartCase{0xE0, 1, "przyczyna nieznana"},
        RestartCase{0x1F, 2, "funkcja jeszcze nie rozpisana"},
        RestartCase{0x01, 0, "nieznany typ procesora"},
        RestartCase{0x01, 4, "nieznany typ procesora"}));

// 0x1F sets all five causes and so gives the longest list. With its terminator it must take
// exactly KVNet20_DlTekstuRestartu characters, so a changed name or separator needs the constant
// changed with it.
TEST(RestartText, LongestTextFillsItsBufferExactly) {
    char text[KVNet20_DlTekstuRestartu];
    KVNet20_ZamienKodRestartuDoTekstu(0x1F, 1, text);
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(KVNet20_DlTekstuRestartu - 1));
}

}  // namespace
