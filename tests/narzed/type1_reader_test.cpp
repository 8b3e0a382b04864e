// Reading type 1 data blocks, with and without the program check: the block chosen, the rows
// kept and skipped, the limits, the progress popup, and a cancel from the popup.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "reader_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace narzed_test {
namespace {

using Rows = std::vector<std::vector<double>>;

struct Outcome {
    int result;
    int rows;
};

class Type1Reader : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        InstallPanelFileOnDriveP();
    }

    // Both readers on the same file; the rows each stored are checked against `want`.
    Outcome Plain(const std::string &path, int maxPoints, int columns, const Rows &want) {
        Columns store(columns, maxPoints);
        int rows = -1;
        const int result = KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", maxPoints, columns,
                                                          store.Arrays(), &rows);
        Check(store, rows, want);
        return {result, rows};
    }
    Outcome Prog(const std::string &path, int maxPoints, int columns, const char *program,
                 const Rows &want) {
        Columns store(columns, maxPoints);
        int rows = -1;
        const int result = KVNarzed_OdczytZbiorDanychTyp1Prog(
            path.c_str(), "dan", maxPoints, columns, store.Arrays(), &rows, program);
        Check(store, rows, want);
        return {result, rows};
    }

    static void Check(const Columns &store, int rows, const Rows &want) {
        ASSERT_EQ(rows, static_cast<int>(want.size()));
        for (int r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < want[static_cast<std::size_t>(r)].size(); ++c)
                EXPECT_EQ(store.At(static_cast<int>(c), r), want[static_cast<std::size_t>(r)][c])
                    << "row " << r << " column " << c;
        EXPECT_TRUE(store.GuardsIntact(rows)) << "written past the rows read or the columns asked";
    }
};

// ---- fixtures of the test folder -------------------------------------------------------------

struct BlockCase {
    const char *file;
    int maxPoints;
    int columns;
    Rows rows;
};

const BlockCase kBlocks[] = {
    // Separators of every kind, blanks before a number, a separator after the last one.
    {"two_columns.dan", 1000, 2, {{1.5, 10}, {2, -20.25}, {3, 300}, {4, 4.5}, {5, 50}}},
    {"two_columns.dan", 3, 2, {{1.5, 10}, {2, -20.25}, {3, 300}}},
    // A block of another width first: its rows are not taken, the block of width 2 is.
    {"width_mismatch.dan", 1000, 2, {{21, 22}, {23, 24}, {25, 26}, {27, 28}}},
    {"width_mismatch.dan", 1000, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}},
    {"width_mismatch.dan", 1000, 1, {}},
    // Short rows, junk between numbers and keyword lines in the block are skipped; the block
    // ends at its declared count; lower-case keywords count.
    {"skipped_rows.dan", 1000, 2, {{1, 2}, {7, 8}, {9, 10}, {11, 12}}},
    {"two_columns.dan", 0, 2, {}},
    {"two_columns.dan", -4, 2, {}},
};

void PrintTo(const BlockCase &c, std::ostream *out) {
    *out << c.file << ", maxPoints " << c.maxPoints << ", columns " << c.columns;
}

class Type1Blocks : public Type1Reader, public testing::WithParamInterface<BlockCase> {};

TEST_P(Type1Blocks, PlainReaderStoresTheRowsOfTheBlock) {
    const BlockCase &c = GetParam();
    EXPECT_EQ(Plain(Fixture(c.file), c.maxPoints, c.columns, c.rows).result, 0);
    EXPECT_TRUE(PopupLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Type1Blocks, testing::ValuesIn(kBlocks));

TEST_F(Type1Reader, FileWithoutTypeOneLineGivesNoRows) {
    EXPECT_EQ(Plain(Fixture("no_type.dan"), 1000, 2, {}).result, 0);
    EXPECT_EQ(Prog(Fixture("no_type.dan"), 1000, 2, "Ch-ka_Pt100", {}).result, 2);
}

TEST_F(Type1Reader, ProgramCheckTakesOnlyThatProgramsFiles) {
    const Rows characteristic = {{-50, 80.31}, {0, 100}, {100, 138.51}};
    // The code compares without regard to case.
    EXPECT_EQ(Prog(Fixture("program.dan"), 1000, 2, "Ch-ka_Pt100", characteristic).result, 0);
    EXPECT_EQ(Prog(Fixture("program.dan"), 2, 2, "CH-KA_PT100", {{-50, 80.31}, {0, 100}}).result,
              0);
    EXPECT_EQ(Prog(Fixture("program.dan"), 1000, 2, "Ch-ka_Ni100", {}).result, 2);
    EXPECT_EQ(Prog(Fixture("program.dan"), 1000, 2, "Ch-ka_Pt10", {}).result, 2);
    EXPECT_EQ(Prog(Fixture("program.dan"), 1000, 3, "Ch-ka_Pt100", {}).result, 2);
    // The program line must come before the first block header.
    EXPECT_EQ(Prog(Fixture("program_after_header.dan"), 1000, 2, "Ch-ka_Pt100", {}).result, 2);
    EXPECT_EQ(Prog(Fixture("two_columns.dan"), 1000, 2, "Ch-ka_Pt100", {}).result, 2);
    // The plain reader does not care about the program.
    EXPECT_EQ(Plain(Fixture("program_after_header.dan"), 1000, 2, characteristic).result, 0);
}

// ---- bad input -------------------------------------------------------------------------------

struct BadInputCase {
    const char *name;
    std::string text;
    int maxPoints;
    int columns;
    Rows rows;
    int progResult;  // of the program-checking reader, for program "P"
};

std::string Head(const std::string &header) {
    return "#TYP 1\n#KodProgramu P\n" + header + "\n";
}
const std::string kFiveRows = "#1;2\n#3;4\n#5;6\n#7;8\n#9;10\n";

std::vector<BadInputCase> BadInputs() {
    std::string hundredColumns = "#DANE 100x2\n#";
    std::string hundredAndOne = "#";
    Rows hundredRows(2);
    for (int i = 0; i < 101; ++i) {
        hundredAndOne += std::to_string(i) + ";";
        if (i < 100) {
            hundredColumns += std::to_string(i + 1000) + ";";
            hundredRows[0].push_back(i + 1000);
            hundredRows[1].push_back(i);
        }
    }
    return {
        {"ZeroPoints", Head("#DANE 2x0") + kFiveRows, 1000, 2, {}, 0},
        {"NegativePoints", Head("#DANE 2x-3") + kFiveRows, 1000, 2, {}, 0},
        // The count of a header of another width is in force while the search goes on.
        {"OtherWidthWithoutPoints", Head("#DANE 3x0") + "#DANE 2x5\n" + kFiveRows, 1000, 2, {}, 2},
        {"HugePointsCutToMaxPoints",
         Head("#DANE 2x2000000000") + kFiveRows,
         3,
         2,
         {{1, 2}, {3, 4}, {5, 6}},
         0},
        {"PointsBeyondInt", Head("#DANE 2x99999999999") + kFiveRows, 1000, 2, {}, 2},
        {"HeaderWithoutPoints", Head("#DANE 2") + kFiveRows, 1000, 2, {}, 2},
        {"HeaderSeparators", Head("#DANE 2 x 3") + kFiveRows, 1000, 2, {{1, 2}, {3, 4}, {5, 6}}, 0},
        {"HeaderBlankSeparated", Head("#DANE 2 2") + kFiveRows, 1000, 2, {{1, 2}, {3, 4}}, 0},
        {"RowsWithJunk",
         Head("#DANE 2x9") + "#1;x2\n#1x;2\n#1;;2\n#nan;1\n#inf;1\n#1;2e\n#-.5;+3E2\n#\n# ;\n",
         1000,
         2,
         {{1, 2}, {-0.5, 300}},
         0},
        // A line is cut at 600 characters: what lies beyond is neither read nor a line of its own.
        {"LongLines",
         Head("#DANE 2x3") + std::string(600, 'x') + "#7;8\n#1;" + std::string(597, ' ') + "2\n" +
             "#3;4\n",
         1000,
         2,
         {{3, 4}},
         0},
        {"HundredColumns", Head("") + hundredColumns + "\n" + hundredAndOne + "\n", 1000, 100,
         hundredRows, 0},
        {"CrLfLines",
         "#TYP 1\r\n#KodProgramu P\r\n#DANE 2x2\r\n#1;2\r\n#3;4\r\n",
         1000,
         2,
         {{1, 2}, {3, 4}},
         0},
    };
}

void PrintTo(const BadInputCase &c, std::ostream *out) {
    *out << c.name;
}

class Type1BadInput : public Type1Reader, public testing::WithParamInterface<BadInputCase> {};

TEST_P(Type1BadInput, BothReadersKeepToTheirLimits) {
    const BadInputCase &c = GetParam();
    const std::string path = WriteFile("bad.dan", c.text);
    EXPECT_EQ(Plain(path, c.maxPoints, c.columns, c.rows).result, 0);
    EXPECT_EQ(Prog(path, c.maxPoints, c.columns, "P", c.rows).result, c.progResult);
}

INSTANTIATE_TEST_SUITE_P(Generated, Type1BadInput, testing::ValuesIn(BadInputs()),
                         [](const testing::TestParamInfo<BadInputCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- the progress popup ----------------------------------------------------------------------

struct ProgressSample {
    int panel;
    int rows;
    double percent;
    double rowsMaximum;
    std::string title;
};

TEST_F(Type1Reader, ProgressShowsRowsAndPerCentOfTheDeclaredCount) {
    // Eight rows declared, four wanted: the per cent is of the eight.
    const std::string path = WriteFile("progress.dan", Head("#DANE 2x8") + kFiveRows + "#11;12\n");
    std::vector<ProgressSample> samples;
    AtEveryPoll(20, [&samples](int panel) {
        ProgressSample s{panel, -1, -1.0, -1.0, {}};
        EXPECT_EQ(GetCtrlVal(panel, 4, &s.rows), 0);
        EXPECT_EQ(GetCtrlVal(panel, 3, &s.percent), 0);
        EXPECT_EQ(GetCtrlAttribute(panel, 4, ATTR_MAX_VALUE, &s.rowsMaximum), 0);
        char title[128] = "";
        GetPanelAttribute(panel, ATTR_TITLE, title, sizeof title);
        s.title = title;
        samples.push_back(s);
    });
    EXPECT_EQ(Prog(path, 4, 2, "P", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}).result, 0);
    ClearUserActions();

    ASSERT_FALSE(samples.empty());
    for (const ProgressSample &s : samples) {
        EXPECT_GT(s.panel, 0);
        EXPECT_EQ(s.rowsMaximum, 4.0);
        EXPECT_EQ(s.title, "Odczyt zbioru danych TYP1 z programu P");
    }
    const ProgressSample &last = samples.back();
    EXPECT_EQ(last.rows, 4);
    EXPECT_DOUBLE_EQ(last.percent, 50.0);
    bool sawSecondRow = false;
    for (const ProgressSample &s : samples)
        if (s.rows == 2) {
            sawSecondRow = true;
            EXPECT_DOUBLE_EQ(s.percent, 25.0);
        }
    EXPECT_TRUE(sawSecondRow);
}

// ---- cancel ------------------------------------------------------------------------------------

std::string TenRows() {
    std::string text = Head("#DANE 2x10");
    for (int i = 1; i <= 10; ++i)
        text += "#" + std::to_string(i) + ";" + std::to_string(10 * i) + "\n";
    return text;
}

Rows FirstRows(int count) {
    Rows rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({double(i), 10.0 * i});
    return rows;
}

// The reader looks at the events after every line. Plain reader on TenRows(): the first pass
// ends at the type line (poll 1); the second pass reads the type line (2), the program line
// (3), the header (4), then row k (4 + k).
TEST_F(Type1Reader, CancelKeepsTheRowsReadSoFar) {
    const std::string path = WriteFile("ten.dan", TenRows());
    CancelAtPoll(4 + 4);
    EXPECT_EQ(Plain(path, 1000, 2, FirstRows(4)).result, 0);
    EXPECT_EQ(PendingUserActions(), 0);

    // The checking reader's first pass ends after the program line (poll 2).
    CancelAtPoll(2 + 3 + 6);
    EXPECT_EQ(Prog(path, 1000, 2, "P", FirstRows(6)).result, 0);
}

TEST_F(Type1Reader, CancelBeforeTheBlockGivesNoRows) {
    const std::string path = WriteFile("ten.dan", TenRows());
    CancelAtPoll(1);
    EXPECT_EQ(Plain(path, 1000, 2, {}).result, 0);
    CancelAtPoll(1);
    EXPECT_EQ(Prog(path, 1000, 2, "P", {}).result, 2);
    // In the second pass before the header: the header was not accepted.
    CancelAtPoll(2 + 2);
    EXPECT_EQ(Prog(path, 1000, 2, "P", {}).result, 2);
}

TEST_F(Type1Reader, OtherCommitsDoNotCancel) {
    const std::string path = WriteFile("ten.dan", TenRows());
    // The popup's other controls are indicators; a commit on one of them is no cancel.
    PushUserAction([] { SimulateCommit(ActivePopupPanel(), 4); }, true);
    EXPECT_EQ(Plain(path, 1000, 2, FirstRows(10)).result, 0);
}

}  // namespace
}  // namespace narzed_test
