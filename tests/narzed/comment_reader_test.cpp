// Reading a data file's comment block into the library's popup and the caller's text box.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "reader_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace narzed_test {
namespace {

// Runs the comment reader on fixture and scratch files and compares the lines it shows with the
// expected ones. Read queues probes that copy the popup's indicators and text into states_ while
// the reader runs, so a test can check both the final picture and the order in which it was built.
// The same lines are then looked for in the text box of a caller's panel. That box holds "from
// before" at the start, which tells an untouched box from one the reader has written.
constexpr int kTextBox = 5;  // the comment panel's text box, reused as the caller's
constexpr int kEnd = 3;
constexpr int kStart = 4;

using Lines = std::vector<std::string>;

// Splits a text box into lines and checks the control's own line count against the split. A box
// holding "a\nb" must report 2 and gives {"a", "b"}.
Lines TextBoxLines(int panel, int control) {
    int count = -1;
    EXPECT_EQ(GetNumTextBoxLines(panel, control, &count), 0);
    std::string text(64 * 1024, '\0');
    EXPECT_EQ(GetCtrlVal(panel, control, text.data(), static_cast<int>(text.size())), 0);
    // The buffer starts zero-filled, so the first '\0' ends the copied text and an empty box
    // becomes an empty string.
    text.resize(text.find('\0'));
    Lines lines;
    // An empty text with any other count goes on and gives one empty line, which the count must
    // then match.
    if (text.empty() && count == 0) return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The last line has no '\n' after it, so the loop leaves it for this step.
    lines.push_back(text.substr(start));
    EXPECT_EQ(count, static_cast<int>(lines.size())) << "line count and text disagree";
    return lines;
}

// The indicators start at -1, so a value that was never fetched is not mistaken for off (0) or on
// (1).
struct PopupState {
    int start = -1;
    int end = -1;
    Lines text;
};

class CommentReader : public ReaderTest {
protected:
    // The order matters: the base makes the scratch folder, the panel file is copied into it, and
    // LoadPanel reads that copy.
    void SetUp() override {
        ReaderTest::SetUp();
        InstallPanelFileOnDriveP();
        caller_ = LoadPanel(0, OnDriveP("KVNarzed/LWCVI/KVNarz_G.Uir").c_str(), 2);
        ASSERT_GT(caller_, 0);
        ResetTextBox(caller_, kTextBox, "from before");
    }
    void TearDown() override {
        DiscardPanel(caller_);
        ReaderTest::TearDown();
    }

    // Reads with the popup's state taken at every poll; the last state is what it showed at
    // the end.
    int Read(const std::string &path, int panel, int control) {
        AtEveryPoll(100, [this](int popup) {
            PopupState state;
            GetCtrlVal(popup, kStart, &state.start);
            GetCtrlVal(popup, kEnd, &state.end);
            state.text = TextBoxLines(popup, kTextBox);
            states_.push_back(state);
        });
        const int result = KVNarzed_OdczytKomentZeZbioru(path.c_str(), "dan", panel, control);
        // A short file uses fewer than the 100 queued probes. The rest are dropped here so that
        // they do not run in a later read.
        ClearUserActions();
        return result;
    }

    int caller_ = 0;
    std::vector<PopupState> states_;
};

TEST_F(CommentReader, ShowsTheTextLinesOfTheBlockOnly) {
    EXPECT_EQ(Read(Fixture("comment.dan"), caller_, kTextBox), 0);
    const Lines comment = {"Pierwsza linia komentarza", "Druga linia komentarza"};
    EXPECT_EQ(TextBoxLines(caller_, kTextBox), comment);
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.back().text, comment);
    EXPECT_EQ(states_.back().start, 1);
    EXPECT_EQ(states_.back().end, 1);
    // Both indicators start off; the start comes on with the start line, before the end.
    EXPECT_EQ(states_.front().start, 0);
    EXPECT_EQ(states_.front().end, 0);
    // At least one poll must see the start on and the end still off; the first and last states
    // alone would not show that order.
    bool startBeforeEnd = false;
    for (const PopupState &s : states_)
        startBeforeEnd |= s.start == 1 && s.end == 0;
    EXPECT_TRUE(startBeforeEnd);
    // The reading stops at the end line.
    EXPECT_EQ(states_.size(), 8u);
}

TEST_F(CommentReader, WithoutStartLineThereIsNoComment) {
    EXPECT_EQ(Read(Fixture("two_columns.dan"), caller_, kTextBox), 0);
    EXPECT_EQ(TextBoxLines(caller_, kTextBox), Lines{"Brak komentarza"});
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.back().text, Lines{"Brak komentarza"});
    EXPECT_EQ(states_.back().start, 0);
    EXPECT_EQ(states_.back().end, 0);
}

TEST_F(CommentReader, WithoutEndLineTheCommentRunsToTheEnd) {
    EXPECT_EQ(Read(Fixture("comment_unterminated.dan"), caller_, kTextBox), 0);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(TextBoxLines(caller_, kTextBox), (Lines{"Jedyna linia", "Ostatnia linia"}));
    EXPECT_EQ(states_.back().end, 0);
}

TEST_F(CommentReader, CallersTextBoxOnlyWhenBothAreGiven) {
    EXPECT_EQ(Read(Fixture("comment.dan"), -1, kTextBox), 0);
    EXPECT_EQ(Read(Fixture("comment.dan"), caller_, -1), 0);
    EXPECT_EQ(TextBoxLines(caller_, kTextBox), Lines{"from before"});
    // states_ collects both reads, so the last state belongs to the second one: the popup shows
    // the comment even when the caller's box is left out.
    EXPECT_EQ(states_.back().text, (Lines{"Pierwsza linia komentarza", "Druga linia komentarza"}));
}

// Of the 650 characters the first 600 are kept and the other 50 are dropped, not carried into a
// line of their own: "krotka" comes directly next.
TEST_F(CommentReader, LinesAreCutAt600Characters) {
    const std::string longLine(650, 'k');
    const std::string path =
        WriteFile("long.dan", "#STARTKOMEN\n" + longLine + "\nkrotka\n#ENDKOMEN\n");
    EXPECT_EQ(Read(path, caller_, kTextBox), 0);
    EXPECT_EQ(TextBoxLines(caller_, kTextBox), (Lines{longLine.substr(0, 600), "krotka"}));
}

TEST_F(CommentReader, CancelKeepsWhatWasShown) {
    // Polls come after every line; the fourth follows the first comment line.
    CancelAtPoll(4);
    // The reader is called directly because Read would queue its probes behind the cancel and
    // clear the queue, making the pending count below meaningless. A cancelled reading still
    // returns 0.
    const std::string path = Fixture("comment.dan");
    EXPECT_EQ(KVNarzed_OdczytKomentZeZbioru(path.c_str(), "dan", caller_, kTextBox), 0);
    EXPECT_EQ(PendingUserActions(), 0);
    EXPECT_EQ(TextBoxLines(caller_, kTextBox), Lines{"Pierwsza linia komentarza"});
}

}  // namespace
}  // namespace narzed_test
