// Panel state files: saved and recalled by state number, shared by two dialogs, and harmless
// when missing or damaged.

#include "ui_test_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

namespace uitest {
namespace {

namespace fs = std::filesystem;

class StateTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = fs::temp_directory_path() / ("gkm72_state_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        file_ = (dir_ / "KVNet20.Gkp").string();
    }
    void TearDown() override {
        fs::remove_all(dir_);
        UiTest::TearDown();
    }
    // Gives the test panel values other than its own defaults.
    void Fill(int panel) {
        SetCtrlVal(panel, TP_ADDRESS, 321);
        SetCtrlVal(panel, TP_AVERAGE, 0.1 + 0.2);
        SetCtrlVal(panel, TP_NAME, "Kocioł 2, wejście \"A\"");
        SetCtrlVal(panel, TP_TIMESOURCE, 1);
        SetCtrlVal(panel, TP_DIALMODE, 1);
        ResetTextBox(panel, TP_NOTES, "line one\nline two");
        InsertListItem(panel, TP_DEVICES, -1, "a", 0);
        InsertListItem(panel, TP_DEVICES, -1, "b", 1);
        CheckListItem(panel, TP_DEVICES, 1, 1);
        SetCtrlIndex(panel, TP_DEVICES, 1);
    }
    fs::path dir_;
    std::string file_;
};

TEST_F(StateTest, SavedValuesComeBackOnAFreshPanel) {
    const int panel = Load(1);
    Fill(panel);
    ASSERT_EQ(SavePanelState(panel, file_.c_str(), 1), 0);

    const int fresh = Load(1);
    InsertListItem(fresh, TP_DEVICES, -1, "a", 0);  // the program fills the items again
    InsertListItem(fresh, TP_DEVICES, -1, "b", 1);
    ASSERT_EQ(RecallPanelState(fresh, file_.c_str(), 1), 0);
    int number = 0;
    double real = 0;
    char text[64] = {};
    GetCtrlVal(fresh, TP_ADDRESS, &number);
    EXPECT_EQ(number, 321);
    GetCtrlVal(fresh, TP_AVERAGE, &real);
    EXPECT_DOUBLE_EQ(real, 0.30);  // the control keeps two decimals
    GetCtrlVal(fresh, TP_NAME, text, sizeof text);
    EXPECT_STREQ(text, "Kocioł 2, wejście \"A\"");
    GetCtrlVal(fresh, TP_TIMESOURCE, &number);
    EXPECT_EQ(number, 1);
    GetCtrlVal(fresh, TP_DIALMODE, &number);
    EXPECT_EQ(number, 1);
    GetCtrlVal(fresh, TP_NOTES, text, sizeof text);
    EXPECT_STREQ(text, "line one\nline two");
    int checked = 0, index = -1;
    IsListItemChecked(fresh, TP_DEVICES, 1, &checked);
    EXPECT_EQ(checked, 1);
    GetCtrlIndex(fresh, TP_DEVICES, &index);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(Record().calls.empty()) << "recalling is not a user's action";
}

TEST_F(StateTest, TwoDialogsShareOneFileByStateNumber) {
    const int first = Load(1);
    const int second = Load(2);
    SetCtrlVal(first, TP_ADDRESS, 11);
    SetCtrlVal(second, DLG_COUNT, 9);
    ASSERT_EQ(SavePanelState(first, file_.c_str(), 1), 0);
    ASSERT_EQ(SavePanelState(second, file_.c_str(), 2), 0);
    SetCtrlVal(first, TP_ADDRESS, 12);
    ASSERT_EQ(SavePanelState(first, file_.c_str(), 1), 0);  // rewriting 1 keeps 2

    const int otherFirst = Load(1);
    const int otherSecond = Load(2);
    ASSERT_EQ(RecallPanelState(otherFirst, file_.c_str(), 1), 0);
    ASSERT_EQ(RecallPanelState(otherSecond, file_.c_str(), 2), 0);
    int value = 0;
    GetCtrlVal(otherFirst, TP_ADDRESS, &value);
    EXPECT_EQ(value, 12);
    GetCtrlVal(otherSecond, DLG_COUNT, &value);
    EXPECT_EQ(value, 9);
}

TEST_F(StateTest, MissingOrDamagedStateLeavesThePanelAsItIs) {
    const int source = Load(1);
    Fill(source);
    ASSERT_EQ(SavePanelState(source, file_.c_str(), 1), 0);
    std::stringstream saved;
    saved << std::ifstream(file_).rdbuf();
    const std::string good = saved.str();

    struct Case {
        const char *what;
        std::string content;  // empty: no file at all
        int state;
    };
    const Case cases[] = {
        {"no file", "", 1},
        {"no such state", good, 5},
        {"cut before its end", good.substr(0, good.size() - 8), 1},
        {"a value that does not parse",
         [&] {
             std::string damaged = good;
             damaged.replace(damaged.find("number 321"), 10, "number 3x1");
             return damaged;
         }(),
         1},
        {"not a state file", "random bytes\nstate 1\n1 number 5\nend\n", 1},
    };
    for (const Case &c : cases) {
        fs::remove(file_);
        if (!c.content.empty()) {
            std::ofstream(file_) << c.content;
        }
        const int panel = Load(1);
        SetCtrlVal(panel, TP_ADDRESS, 77);
        EXPECT_EQ(RecallPanelState(panel, file_.c_str(), c.state), UI_FILE_ERROR) << c.what;
        int value = 0;
        GetCtrlVal(panel, TP_ADDRESS, &value);
        EXPECT_EQ(value, 77) << c.what;
        char text[64] = {};
        GetCtrlVal(panel, TP_NAME, text, sizeof text);
        EXPECT_STREQ(text, "GKM72 SN.:2D1C0F8A") << c.what;
    }
    // Saving over a damaged file still works and yields a readable file.
    const int panel = Load(1);
    ASSERT_EQ(SavePanelState(panel, file_.c_str(), 3), 0);
    EXPECT_EQ(RecallPanelState(panel, file_.c_str(), 3), 0);
    EXPECT_EQ(SavePanelState(panel, (dir_ / "no" / "such" / "dir").c_str(), 1), UI_FILE_ERROR);
}

// A state file is a few kB: what stands at its path and is no such file (a FIFO, a link to
// one, a file far too large) is not read, and saving replaces it rather than writing into it
// or through the link.
TEST_F(StateTest, WhatIsNoStateFileIsNotReadAndSavingReplacesIt) {
    const int panel = Load(1);
    Fill(panel);
    ASSERT_EQ(SavePanelState(panel, file_.c_str(), 1), 0);
    std::stringstream saved;
    saved << std::ifstream(file_).rdbuf();
    const std::string fifo = (dir_ / "elsewhere").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char *what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }},
        {"a link to a FIFO", [&] { fs::create_symlink(fifo, file_); }},
        {"larger than 64 KiB",
         [&] { std::ofstream(file_) << saved.str() << std::string(64 * 1024, '\n'); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file_);
        c.make();
        EXPECT_EQ(RecallPanelState(Load(1), file_.c_str(), 1), UI_FILE_ERROR);
        ASSERT_EQ(SavePanelState(panel, file_.c_str(), 2), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
        EXPECT_EQ(RecallPanelState(Load(1), file_.c_str(), 2), 0);
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the link's target was left alone";
}

struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

Place WorkArea() {
    Place area;
    EXPECT_EQ(GetScreenWorkArea(&area.top, &area.left, &area.height, &area.width), 0);
    return area;
}

Place Frame(int panel) {
    Place frame;
    GetPanelAttribute(panel, ATTR_FRAME_LEFT, &frame.left);
    GetPanelAttribute(panel, ATTR_FRAME_TOP, &frame.top);
    GetPanelAttribute(panel, ATTR_FRAME_WIDTH, &frame.width);
    GetPanelAttribute(panel, ATTR_FRAME_HEIGHT, &frame.height);
    return frame;
}

Place Inside(int panel) {
    Place inside;
    GetPanelAttribute(panel, ATTR_LEFT, &inside.left);
    GetPanelAttribute(panel, ATTR_TOP, &inside.top);
    GetPanelAttribute(panel, ATTR_WIDTH, &inside.width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &inside.height);
    return inside;
}

TEST_F(StateTest, AWindowsPlaceIsKeptAndComesBack) {
    const int panel = Load(2);
    ASSERT_EQ(SetPanelAttribute(panel, ATTR_LEFT, 41), 0);
    ASSERT_EQ(SetPanelAttribute(panel, ATTR_TOP, 23), 0);
    EXPECT_EQ(Inside(panel).left, 41);
    EXPECT_EQ(Inside(panel).top, 23);
    ASSERT_EQ(SavePanelState(panel, file_.c_str(), 1), 0);

    const int fresh = Load(2);
    SetPanelAttribute(fresh, ATTR_LEFT, 0);
    SetPanelAttribute(fresh, ATTR_TOP, 0);
    ASSERT_EQ(RecallPanelState(fresh, file_.c_str(), 1), 0);
    DisplayPanel(fresh);  // showing it moves nothing
    EXPECT_EQ(Inside(fresh).left, 41);
    EXPECT_EQ(Inside(fresh).top, 23);
    const Place frame = Frame(fresh);
    const Place inside = Inside(fresh);
    EXPECT_LE(frame.left, inside.left);
    EXPECT_LE(frame.top, inside.top);
    EXPECT_GE(frame.left + frame.width, inside.left + inside.width);
    EXPECT_GE(frame.top + frame.height, inside.top + inside.height);

    // A control's place is within its window's inside.
    Place button;
    GetCtrlAttribute(fresh, DLG_OK, ATTR_LEFT, &button.left);
    GetCtrlAttribute(fresh, DLG_OK, ATTR_TOP, &button.top);
    GetCtrlAttribute(fresh, DLG_OK, ATTR_WIDTH, &button.width);
    GetCtrlAttribute(fresh, DLG_OK, ATTR_HEIGHT, &button.height);
    EXPECT_GT(button.width, 0);
    EXPECT_GT(button.height, 0);
    EXPECT_GE(button.left, 0);
    EXPECT_GE(button.top, 0);
    EXPECT_LE(button.left + button.width, inside.width);
    EXPECT_LE(button.top + button.height, inside.height);
    int ignored = 0;
    EXPECT_EQ(GetPanelAttribute(fresh, ATTR_DIMMED, &ignored), UI_BAD_ATTRIBUTE);
    EXPECT_EQ(SetPanelAttribute(fresh, ATTR_WIDTH, 10), UI_BAD_ATTRIBUTE);
}

// A place kept on a larger screen, or on one left of or above this one, comes back within the
// work area, as near as it can to where it was; one within it comes back as it was.
TEST_F(StateTest, APlaceOffTheScreenNowComesBackInsideIt) {
    const Place area = WorkArea();
    ASSERT_GT(area.width, 0);
    const int probe = Load(2);
    const Place size = Frame(probe);
    ASSERT_LE(size.width, area.width) << "the dialog must fit the screen";
    ASSERT_LE(size.height, area.height);
    const int rightmost = area.left + area.width - size.width;
    const int lowest = area.top + area.height - size.height;
    struct Case {
        const char *what;
        int left, top;
        int expectedLeft, expectedTop;  // of the frame; of the inside when left where it was
    };
    for (const Case &c : {
             Case{"far right and below", area.left + 5000, area.top + 4000, rightmost, lowest},
             Case{"left of and above", area.left - 900, area.top - 50, area.left, area.top},
             Case{"half off the right", rightmost + size.width / 2, area.top + 10, rightmost,
                  area.top + 10},
             Case{"inside", area.left + 40, area.top + 45, area.left + 40, area.top + 45},
         }) {
        std::ofstream(file_) << "GKM72 panel state\nstate 4\nplace " << c.left << " " << c.top
                             << "\nend\n";
        const int panel = Load(2);
        ASSERT_EQ(RecallPanelState(panel, file_.c_str(), 4), 0) << c.what;
        const bool keptAsItWas = c.left == c.expectedLeft && c.top == c.expectedTop;
        const Place place = keptAsItWas ? Inside(panel) : Frame(panel);
        EXPECT_EQ(place.left, c.expectedLeft) << c.what;
        EXPECT_EQ(place.top, c.expectedTop) << c.what;
    }
    std::ofstream(file_) << "GKM72 panel state\nstate 4\nplace 10\nend\n";
    EXPECT_EQ(RecallPanelState(probe, file_.c_str(), 4), UI_FILE_ERROR) << "a place needs both";
}

}  // namespace
}  // namespace uitest
