// The serial-number associations: which lines give entries, which key wins, the limits of the
// table and of its texts, and Windows-1250 comments on a panel.
#include "app_test_support.h"

#include "app/app_state.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <cstring>
#include <string>

namespace {

using apptest::ScratchTest;
using apptest::WriteBytes;

// Holds the texts as std::string, so that expectations compare contents and not the addresses of
// character arrays.
struct Entry {
    std::string key;
    std::string shortComment;
    std::string fullComment;
};

// Reads one table entry, the comments through their getters and the key straight from the array,
// so i has to be an index within the array. Each buffer has one character more than the longest
// comment, for the terminating zero.
Entry EntryAt(int i) {
    char shortComment[kKVNarzedShortCommentLength + 1] = {};
    char fullComment[kKVNarzedFullCommentLength + 1] = {};
    EXPECT_EQ(KVNarzed_GetShortCommentFromIndex(i, shortComment), 0);
    EXPECT_EQ(KVNarzed_GetFullCommentFromIndex(i, fullComment), 0);
    return {SerialAssociates[i].ShortSerialNumber, shortComment, fullComment};
}

// Points the associations path at a file in the scratch data folder. The base SetUp comes first
// since it creates that folder's root and empties the table; WriteFile then puts the text where
// the program's C: path leads. The count is zeroed again in TearDown, so that no entry reaches a
// later test in the same process.
class Associations : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        std::strcpy(SciezkaSerialAssociates,
                    "C:\\ProgramData\\KALVERO SoftWare Data\\serial number associates.txt");
    }
    void TearDown() override {
        SerialAssociatesCount = 0;
        ScratchTest::TearDown();
    }
    void WriteFile(const std::string &text) {
        WriteBytes(DataFolder() / "serial number associates.txt", text);
    }
};

TEST_F(Associations, EachHashLineGivesAKeyAndTwoCommentsTheFirstLineForAKeyWinning) {
    WriteFile("Serial numbers and names of the meters\n"
              "2D1C0F8B \"not a setting\" \"no hash\"\n"
              "#2D1C0F8A \"Hall A/3\" \"Meter 3 in hall A, north wall\"\n"
              "#  1a2b3c4d\t\"lower\"  and any text \"lower-case key\" more text\r\n"
              "#2d1c0f8a \"second\" \"a later line for the same meter\"\n"
              "#ABCDEF0123456 \"long\" \"a key of 13 characters\"\n"
              "#NOQUOTES\n"
              "#ONLYSHORT \"short only\n"
              "#\n"
              "# \t \n");
    ASSERT_EQ(KVNarzed_ReadSerialAssociatesFile(), 0);
    // Of the ten lines, two have no leading hash, one repeats the first key in lower case and two
    // have no key after the hash, which leaves five entries.
    ASSERT_EQ(SerialAssociatesCount, 5);

    const Entry first = EntryAt(0);
    EXPECT_EQ(first.key, "2D1C0F8A");
    EXPECT_EQ(first.shortComment, "Hall A/3");
    EXPECT_EQ(first.fullComment, "Meter 3 in hall A, north wall");
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("2D1C0F8A"), 0);
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("2d1c0f8a"), 0);

    // Blanks between the hash and the key are skipped, a key written in lower case is found by its
    // upper-case form, and text outside the quotes is ignored.
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("1A2B3C4D"), 1);
    EXPECT_EQ(EntryAt(1).shortComment, "lower");
    EXPECT_EQ(EntryAt(1).fullComment, "lower-case key");

    // Only the first eight characters of a long key are kept, and they find the meter.
    EXPECT_EQ(EntryAt(2).key, "ABCDEF01");
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("ABCDEF01"), 2);
    // The searched text is not cut as the stored key was, so all 13 characters match nothing.
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("ABCDEF0123456"), -1);

    // A line without its quoted comments gets empty ones, never those of the line before.
    EXPECT_EQ(EntryAt(3).key, "NOQUOTES");
    EXPECT_EQ(EntryAt(3).shortComment, "");
    EXPECT_EQ(EntryAt(3).fullComment, "");
    // A quote that is never closed runs to the end of its line, without the line feed.
    EXPECT_EQ(EntryAt(4).shortComment, "short only");
    EXPECT_EQ(EntryAt(4).fullComment, "");

    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("2D1C0F8B"), -1);
    // The two lines with a bare hash made no entry with an empty key, so an empty search finds
    // none.
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber(""), -1);
}

// Keys count up from 10000000 in hexadecimal, so a key's last digits give its index: 3E is 62, the
// last that fits, and 3F is 63, the first one dropped. Reading such a file still returns 0; only a
// direct add to the full table reports -1.
TEST_F(Associations, TheTableHolds63KeysAndDropsTheRest) {
    std::string text;
    for (int i = 0; i < 70; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%08X", 0x10000000 + i);
        text += std::string("#") + key + " \"s" + std::to_string(i) + "\" \"f" + std::to_string(i) +
                "\"\n";
    }
    WriteFile(text);
    ASSERT_EQ(KVNarzed_ReadSerialAssociatesFile(), 0);
    EXPECT_EQ(SerialAssociatesCount, 63);
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("1000003E"), 62);
    EXPECT_EQ(EntryAt(62).fullComment, "f62");
    EXPECT_EQ(KVNarzed_FindIndexForSerialNumber("1000003F"), -1);  // the 64th

    EXPECT_EQ(KVNarzed_AddSerialNumberAssociation("FFFFFFFF", "s", "f"), -1);
    EXPECT_EQ(SerialAssociatesCount, 63);
}

// Each text is longer than its field: a key of 10 characters is kept to 8, a short comment of 40
// to 32 and a full one of 300 to 256. Adding still succeeds.
TEST_F(Associations, TextsAreCutToTheirFields) {
    const std::string longShort(40, 's');
    const std::string longFull(300, 'f');
    ASSERT_EQ(
        KVNarzed_AddSerialNumberAssociation("0123456789", longShort.c_str(), longFull.c_str()), 0);
    const Entry entry = EntryAt(0);
    EXPECT_EQ(entry.key, "01234567");
    EXPECT_EQ(entry.shortComment, longShort.substr(0, 32));
    EXPECT_EQ(entry.fullComment, longFull.substr(0, 256));
}

TEST_F(Associations, AnIndexOutsideTheTableGivesAnEmptyText) {
    KVNarzed_AddSerialNumberAssociation("2D1C0F8A", "s", "f");
    // The buffer starts with text in it, so an empty result proves that the failing call cleared
    // it. With one entry in the table, index 1 is the first past the end and -1 lies just before
    // the start; the buffer is filled again between the two calls.
    char text[kKVNarzedFullCommentLength + 1] = "untouched";
    EXPECT_EQ(KVNarzed_GetFullCommentFromIndex(1, text), -1);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "untouched");
    EXPECT_EQ(KVNarzed_GetShortCommentFromIndex(-1, text), -1);
    EXPECT_STREQ(text, "");
}

// The entry added beforehand shows that a failed read, which returns 2, does not empty the table
// first.
TEST_F(Associations, AFileThatCannotBeOpenedLeavesTheTableAsItWas) {
    KVNarzed_AddSerialNumberAssociation("2D1C0F8A", "s", "f");
    EXPECT_EQ(KVNarzed_ReadSerialAssociatesFile(), 2);
    EXPECT_EQ(SerialAssociatesCount, 1);
    // Read only: a missing file is not created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "serial number associates.txt"));

    SciezkaSerialAssociates[0] = '\0';  // a Windows version without the file
    EXPECT_EQ(KVNarzed_ReadSerialAssociatesFile(), 2);
    EXPECT_EQ(SerialAssociatesCount, 1);
}

// Binary bytes, lines far beyond 600 characters, a quote never closed, a thousand keys.
TEST_F(Associations, GarbageFillsTheTableWithoutOverflow) {
    std::string text;
    // All 256 byte values go in, zero and line feed among them. The hash among them is not at the
    // start of its line and gives no entry, so the K line below becomes entry 0.
    for (int i = 0; i < 256; ++i) {
        text += static_cast<char>(i);
    }
    text += "\n#" + std::string(5000, 'K') + " \"" + std::string(5000, 's') + "\n";
    text += "#QUOTE \"" + std::string(100, 'q') + "\" \"" + std::string(2000, 'f') + "\n";
    for (int i = 0; i < 1000; ++i) {
        text += "#k" + std::to_string(i) + " \"a\" \"b\"\n";
    }
    WriteFile(text);
    ASSERT_EQ(KVNarzed_ReadSerialAssociatesFile(), 0);
    // The K line and the QUOTE line take two places, so k0 to k60 fill the other 61 and the
    // remaining keys are dropped.
    EXPECT_EQ(SerialAssociatesCount, 63);
    EXPECT_EQ(EntryAt(0).key, "KKKKKKKK");
    EXPECT_EQ(EntryAt(0).shortComment, "");  // the quote lies beyond the 600 characters read
    EXPECT_EQ(EntryAt(1).shortComment, std::string(32, 'q'));
    // The text before the f's takes 111 characters, so 489 of them lie within the 600 read, still
    // more than the 256 kept.
    EXPECT_EQ(EntryAt(1).fullComment, std::string(256, 'f'));
}

// The file is Windows-1250, as the maker's other programs write it; a panel shows its Polish
// letters as they are meant.
TEST_F(Associations, PolishCommentsShowCorrectlyOnAPanel) {
    apptest::StartUserInterface();
    // The literals are split after \xF3 and \x9C because a hex escape takes in every hex digit
    // that follows: the d and the c would otherwise become part of the number.
    WriteFile("#2D1C0F8A \"\xA3\xF3"
              "d\x9F\" \"Licznik p\xF3\xB3nocny, \x9C"
              "ciana\"\n");
    ASSERT_EQ(KVNarzed_ReadSerialAssociatesFile(), 0);
    const Entry entry = EntryAt(0);

    const std::string panelFile = std::string(GKM72_PANELS_DIR) + "/GKM72_G.uir";
    const int preview = LoadPanel(0, panelFile.c_str(), kPreviewPanelResource);
    ASSERT_GT(preview, 0);
    // The comments go to the panel just as the table returned them; the test converts nothing
    // itself, so the letters expected below depend on the program's own handling of the bytes.
    SetCtrlVal(preview, PREVSCR_LABEL, entry.fullComment.c_str());
    SetCtrlVal(preview, PREVSCR_COMMENT, entry.shortComment.c_str());
    char shown[512] = {};
    GetCtrlVal(preview, PREVSCR_LABEL, shown, sizeof shown);
    EXPECT_STREQ(shown, "Licznik północny, ściana");
    GetCtrlVal(preview, PREVSCR_COMMENT, shown, sizeof shown);
    EXPECT_STREQ(shown, "Łódź");
    DiscardPanel(preview);
}

}  // namespace
