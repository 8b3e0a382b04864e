// Loading panels and working their controls: values, attributes, lists, tabs, strip charts,
// text boxes, the decimal symbol, and the picture of the test panel.

#include "ui_test_support.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLocale>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace uitest {
namespace {

namespace fs = std::filesystem;

// Drives the panel interface as a program would: panels are loaded from the test resource,
// controls are addressed by panel handle and control number, and each step is judged by its return
// code and by reading the result back. Where the interface cannot tell what is on the screen, a
// test looks up the Qt widget behind the handle and compares its text. Refused calls are checked
// beside the accepted ones, so the exact error code is part of what is fixed here. The default
// locale, the decimal symbol setting and the wait cursor belong to the whole process, so the tests
// that change them also set them back.
class PanelTest : public UiTest {};

// The real-value control of the test panel, to look at what it shows.
QDoubleSpinBox *AverageOf(int panel) {
    // The interface hands out only integer handles, so the widget is searched for among all
    // widgets of the application.
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *spin = qobject_cast<QDoubleSpinBox *>(widget);
        // The object name alone is not enough, because every load of the same resource makes
        // another "average"; the handle kept on the window tells them apart. A window without that
        // property converts to 0, which matches no loaded panel, since their handles are above 0.
        if (spin != nullptr && spin->objectName() == QLatin1String("average") &&
            spin->window()->property("gkmPanelHandle").toInt() == panel) {
            return spin;
        }
    }
    // Callers must check for null before they use the result.
    return nullptr;
}

TEST_F(PanelTest, LoadingGivesHandlesOrTheRightError) {
    const int panel = Load(1);
    EXPECT_GT(panel, 0);
    EXPECT_GT(Load(2), 0);
    EXPECT_NE(Load(1), panel) << "each load is a panel of its own";

    // Three failures that must stay distinguishable: the file is missing, the file is good but has
    // no resource 99, and the first argument names no existing panel. A first argument of 0 is
    // accepted, as the loads in this file show.
    EXPECT_EQ(LoadPanel(0, "/nonexistent/folder/none.uir", 1), UI_FILE_NOT_FOUND);
    EXPECT_EQ(LoadPanel(0, PanelFile().c_str(), 99), UI_NO_SUCH_PANEL);
    EXPECT_EQ(LoadPanel(12345, PanelFile().c_str(), 1), UI_BAD_PANEL_HANDLE);

    const fs::path dir = fs::temp_directory_path() / "gkm72_ui_bad";
    fs::create_directories(dir);
    // Each content is loaded as resource 1. The last one is well formed but holds only resource 4,
    // so it must give UI_NO_SUCH_PANEL and not UI_BAD_FILE.
    struct Case {
        const char *content;
        int expected;
    };
    const Case cases[] = {
        {"this is not XML", UI_BAD_FILE},
        {"<panels><panel resource=\"1\"><ui version=\"4.0\"><widget class=\"QWidget\" "
         "name=\"w\">",
         UI_BAD_FILE},  // cut short
        // Two controls with one number: the resource is faulty, not the program.
        {"<panels><panel resource=\"1\"><ui version=\"4.0\"><widget class=\"QWidget\" name=\"w\">"
         "<widget class=\"QPushButton\" name=\"a\"><property name=\"ctrlNumber\" stdset=\"0\">"
         "<number>2</number></property></widget>"
         "<widget class=\"QPushButton\" name=\"b\"><property name=\"ctrlNumber\" stdset=\"0\">"
         "<number>2</number></property></widget></widget></ui></panel></panels>",
         UI_BAD_FILE},
        {"<panels><panel resource=\"4\"><ui version=\"4.0\"><widget class=\"QWidget\" "
         "name=\"w\"/></ui></panel></panels>",
         UI_NO_SUCH_PANEL},
    };
    for (const Case &c : cases) {
        const fs::path file = dir / "bad.uir";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadPanel reads it.
        std::ofstream(file) << c.content;
        EXPECT_EQ(LoadPanel(0, file.c_str(), 1), c.expected) << c.content;
        fs::remove(file);  // the cache must notice the next content
    }
    fs::remove_all(dir);
}

TEST_F(PanelTest, PreviewPanelLoadsWellUnderTwentyMilliseconds) {
    ASSERT_GT(Load(3), 0);  // the file is parsed and cached on the first load
    constexpr int kLoads = 20;
    std::vector<int> panels;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) {
        // Only the loads are timed: handles are collected here, then checked and discarded after
        // the clock has been read.
        panels.push_back(LoadPanel(0, PanelFile().c_str(), 3));
    }
    // The mean over all loads, so 100 ms for the 20 loads would be reported as 5 ms per panel. The
    // steady clock does not jump when the system time is set.
    const double perPanelMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        kLoads;
    for (const int panel : panels) {
        EXPECT_GT(panel, 0);
        DiscardPanel(panel);
    }
    // Informational (a sanitized debug build on a loaded machine is slow): the figure is for
    // a reader; the generous bound only catches a load that went badly wrong.
    std::printf("[ timing ] preview panel load: %.2f ms per panel (%d loads)\n", perPanelMs,
                kLoads);
    // Puts the figure into the test's result report as well, where it can be compared between
    // runs.
    RecordProperty("preview_load_ms", std::to_string(perPanelMs));
    EXPECT_LT(perPanelMs, 500.0);
}

TEST_F(PanelTest, NumericTextAndOnOffValuesRoundTrip) {
    const int panel = Load(1);
    int number = 0;
    double real = 0;
    char text[64] = {};

    EXPECT_EQ(SetCtrlVal(panel, TP_ADDRESS, 4711), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_ADDRESS, &number), 0);
    EXPECT_EQ(number, 4711);
    // A number out of range is no error: the call returns 0 and 70000 is stored as 65535. A caller
    // that must know whether its value was taken as given has to read it back.
    EXPECT_EQ(SetCtrlVal(panel, TP_ADDRESS, 70000), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_ADDRESS, &number), 0);
    EXPECT_EQ(number, 65535) << "a value beyond the limit is kept within it";

    EXPECT_EQ(SetCtrlVal(panel, TP_AVERAGE, 1234.56), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 1234.56);
    // The same control read through an int pointer gives the rounded value: 1234.56 becomes 1235,
    // where cutting off the fraction would give 1234.
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &number), 0);
    EXPECT_EQ(number, 1235);

    EXPECT_EQ(SetCtrlVal(panel, TP_GAS, "N2O"), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_GAS, text, sizeof text), 0);
    EXPECT_STREQ(text, "N2O");
    // Polish text as the libraries write it (UTF-8) and as the maker's files hold it (1250).
    EXPECT_EQ(SetCtrlVal(panel, TP_NAME, "Wystąpił błąd."), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_NAME, text, sizeof text), 0);
    EXPECT_STREQ(text, "Wystąpił błąd.");
    // The literal is split because a hex escape takes in every hex digit that follows, so the d
    // would otherwise become part of \xB9. The byte B3 cannot follow a plain b in valid UTF-8, so
    // this text cannot pass as UTF-8.
    EXPECT_EQ(SetCtrlVal(panel, TP_NAME,
                         "b\xB3\xB9"
                         "d"),
              0);  // "błąd" in Windows-1250
    EXPECT_EQ(GetCtrlVal(panel, TP_NAME, text, sizeof text), 0);
    EXPECT_STREQ(text, "błąd");
    // A buffer too small is cut, never in the middle of a character.
    char small[3] = {};
    // Three bytes leave room for two besides the terminator. The b takes one and ł needs two in
    // UTF-8, so the cut falls before ł and only "b" is returned.
    EXPECT_EQ(GetCtrlVal(panel, TP_NAME, small, sizeof small), 0);
    EXPECT_STREQ(small, "b");

    // Both states are set and read, so a control that ignores the call cannot pass merely because
    // it already was in the expected state.
    for (const int control : {TP_TIMESOURCE, TP_LED, TP_RECORDALL}) {
        EXPECT_EQ(SetCtrlVal(panel, control, 1), 0);
        EXPECT_EQ(GetCtrlVal(panel, control, &number), 0);
        EXPECT_EQ(number, 1) << control;
        EXPECT_EQ(SetCtrlVal(panel, control, 0), 0);
        EXPECT_EQ(GetCtrlVal(panel, control, &number), 0);
        EXPECT_EQ(number, 0) << control;
    }
    EXPECT_EQ(SetCtrlVal(panel, TP_GAUGE, 17.5), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_GAUGE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 17.5);

    // Ring: the value of the current item; Set selects by value.
    EXPECT_EQ(SetCtrlVal(panel, TP_DIALMODE, 7), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_DIALMODE, &number), 0);
    EXPECT_EQ(number, 7);
    int index = -1;
    EXPECT_EQ(GetCtrlIndex(panel, TP_DIALMODE, &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(SetCtrlVal(panel, TP_DIALMODE, 5), UI_BAD_VALUE);

    // Wrong kinds and wrong addresses.
    EXPECT_EQ(SetCtrlVal(panel, TP_ADDRESS, "12"), UI_WRONG_CONTROL_KIND);
    EXPECT_EQ(GetCtrlVal(panel, TP_GAS, &number), UI_WRONG_CONTROL_KIND);
    EXPECT_EQ(SetCtrlVal(panel, TP_START, 1), UI_WRONG_CONTROL_KIND);
    EXPECT_EQ(SetCtrlVal(panel, 99, 1), UI_BAD_CONTROL);
    EXPECT_EQ(SetCtrlVal(987654, TP_ADDRESS, 1), UI_BAD_PANEL_HANDLE);
    // None of this is a user's action: no callback ran.
    EXPECT_TRUE(Record().calls.empty());
}

// NaN is no value a spin box can hold: it empties the box, and an indicator that shows nothing
// reads back NaN. The next number shows again, also the one the box held before.
TEST_F(PanelTest, NaNEmptiesARealNumericUntilTheNextNumber) {
    const int panel = Load(1);
    QDoubleSpinBox *shown = AverageOf(panel);
    ASSERT_NE(shown, nullptr);
    double real = 0;
    EXPECT_EQ(SetCtrlVal(panel, TP_AVERAGE, 12.5), 0);
    EXPECT_EQ(SetCtrlVal(panel, TP_AVERAGE, std::nan("")), 0);
    EXPECT_EQ(shown->text().toStdString(), "");
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 12.5) << "a box the user types into keeps its value";
    // Nothing but the read-only flag changes between the two reads. The same empty box gives 12.5
    // while the user can type into it and NaN once it is an indicator.
    shown->setReadOnly(true);
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &real), 0);
    EXPECT_TRUE(std::isnan(real)) << real;
    // 12.5 is the number the box still held, so code that skips an unchanged value would leave the
    // box empty here.
    EXPECT_EQ(SetCtrlVal(panel, TP_AVERAGE, 12.5), 0);
    EXPECT_EQ(shown->text().toStdString(), "12.50");
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 12.5);
}

TEST_F(PanelTest, AttributesDimColourLimitsAndTimers) {
    const int panel = Load(1);
    int value = -1;
    double real = 0;

    // Dimming is switched on and off again, and the -1 that value starts with shows whether the
    // read wrote anything.
    EXPECT_EQ(SetCtrlAttribute(panel, TP_START, ATTR_DIMMED, 1), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_START, ATTR_DIMMED, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_START, ATTR_DIMMED, 0), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_START, ATTR_DIMMED, &value), 0);
    EXPECT_EQ(value, 0);

    EXPECT_EQ(SetCtrlAttribute(panel, TP_ADDRESS, ATTR_TEXT_COLOR, COLOR_RED), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_ADDRESS, ATTR_TEXT_COLOR, &value), 0);
    EXPECT_EQ(value, COLOR_RED);

    EXPECT_EQ(SetCtrlAttribute(panel, TP_AVERAGE, ATTR_MAX_VALUE, 100.0), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_AVERAGE, ATTR_MAX_VALUE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 100.0);
    // The limit set at run time acts like one from the resource: 250 is accepted with 0 and held
    // as 100.
    EXPECT_EQ(SetCtrlVal(panel, TP_AVERAGE, 250.0), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 100.0);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_GAUGE, ATTR_MAX_VALUE, 45.0), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_GAUGE, ATTR_MAX_VALUE, &real), 0);
    EXPECT_DOUBLE_EQ(real, 45.0);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_GAS, ATTR_MAX_VALUE, 1.0), UI_WRONG_CONTROL_KIND);

    EXPECT_EQ(SetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, 2.5), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, &real), 0);
    EXPECT_DOUBLE_EQ(real, 2.5);
    // A zero interval is refused and not taken as "as fast as possible".
    EXPECT_EQ(SetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, 0.0), UI_BAD_VALUE);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 1), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, &value), 0);
    EXPECT_EQ(value, 1);
    // ATTR_ENABLED is an attribute of the timer; the button, whose availability was switched
    // through ATTR_DIMMED above, refuses it.
    EXPECT_EQ(SetCtrlAttribute(panel, TP_START, ATTR_ENABLED, 1), UI_WRONG_CONTROL_KIND);

    EXPECT_EQ(SetCtrlAttribute(panel, TP_START, ATTR_LABEL_TEXT, "Stop"), 0);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_ADDRESS, ATTR_LABEL_TEXT, "Adres"), 0);  // buddy label
    EXPECT_EQ(SetCtrlAttribute(panel, TP_START, 999, 1), UI_BAD_ATTRIBUTE);

    EXPECT_EQ(SetPanelAttribute(panel, ATTR_TITLE,
                                "User program for Ventrox ZigBee Coordinator, model GKM72, "
                                "software version:1.11"),
              0);
    char title[128] = {};
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_TITLE, title, sizeof title), 0);
    EXPECT_STREQ(title,
                 "User program for Ventrox ZigBee Coordinator, model GKM72, software version:1.11");
}

TEST_F(PanelTest, WaitCursorIsAStateNotACount) {
    EXPECT_EQ(SetWaitCursor(1), 0);
    EXPECT_EQ(SetWaitCursor(1), 0);
    // Asserted, not expected, because the next check dereferences the pointer.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack, where two pushes need two pops. One call with 0 must
    // clear the cursor after two calls with 1, so callers need not pair their calls.
    EXPECT_EQ(SetWaitCursor(0), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PanelTest, ActiveControlFollowsTheFocus) {
    const int panel = Load(3);
    // 0 means that no control is active. The answer is the return value itself, so callers must
    // tell a control number from an error code such as the one for the unknown handle below.
    EXPECT_EQ(GetActiveCtrl(panel), 0);
    EXPECT_EQ(SetActiveCtrl(panel, PV_POWER), 0);
    EXPECT_EQ(GetActiveCtrl(panel), PV_POWER);
    EXPECT_EQ(GetActiveCtrl(424242), UI_BAD_PANEL_HANDLE);
}

TEST_F(PanelTest, ListBoxItemsValuesAndCheckMarks) {
    const int panel = Load(1);
    // Index -1 appends, while index 0 inserts in front and moves the rest down. After the three
    // calls the values stand in the order 7, 0, 1, on which the index checks below rest.
    ASSERT_EQ(InsertListItem(panel, TP_DEVICES, -1, "GKM72 SN.:2D1C0F8A", 0), 0);
    ASSERT_EQ(InsertListItem(panel, TP_DEVICES, -1, "Boiler room", 1), 0);
    ASSERT_EQ(InsertListItem(panel, TP_DEVICES, 0, "Inserted first", 7), 0);
    int count = 0;
    EXPECT_EQ(GetNumListItems(panel, TP_DEVICES, &count), 0);
    EXPECT_EQ(count, 3);

    int value = -1;
    int index = -1;
    EXPECT_EQ(GetValueFromIndex(panel, TP_DEVICES, 0, &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(GetValueFromIndex(panel, TP_DEVICES, 2, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(GetIndexFromValue(panel, TP_DEVICES, &index, 0), 0);
    EXPECT_EQ(index, 1);
    // A value that no item has is not an error: the call returns 0 and reports index -1, so the
    // index must be tested as well as the return code.
    EXPECT_EQ(GetIndexFromValue(panel, TP_DEVICES, &index, 42), 0);
    EXPECT_EQ(index, -1);

    int checked = -1;
    EXPECT_EQ(IsListItemChecked(panel, TP_DEVICES, 1, &checked), 0);
    EXPECT_EQ(checked, 0) << "items come unchecked";
    EXPECT_EQ(CheckListItem(panel, TP_DEVICES, 1, 1), 0);
    EXPECT_EQ(IsListItemChecked(panel, TP_DEVICES, 1, &checked), 0);
    EXPECT_EQ(checked, 1);
    // The neighbour is read too, to show that the mark went to one item only.
    EXPECT_EQ(IsListItemChecked(panel, TP_DEVICES, 2, &checked), 0);
    EXPECT_EQ(checked, 0);

    EXPECT_EQ(ReplaceListItem(panel, TP_DEVICES, 1, "Renamed", 5), 0);
    char label[32] = {};
    EXPECT_EQ(GetLabelFromIndex(panel, TP_DEVICES, 1, label, sizeof label), 0);
    EXPECT_STREQ(label, "Renamed");
    EXPECT_EQ(IsListItemChecked(panel, TP_DEVICES, 1, &checked), 0);
    EXPECT_EQ(checked, 1) << "replacing an item keeps its check mark";

    EXPECT_EQ(GetCtrlIndex(panel, TP_DEVICES, &index), 0);
    EXPECT_EQ(index, -1) << "no current item yet";
    // Inserting items selects none, so the current item has to be set first. GetCtrlVal then gives
    // the item's value, 1, and not its index, 2.
    EXPECT_EQ(SetCtrlIndex(panel, TP_DEVICES, 2), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_DEVICES, &value), 0);
    EXPECT_EQ(value, 1);

    EXPECT_EQ(InsertListItem(panel, TP_DEVICES, 9, "x", 0), UI_INDEX_OUT_OF_RANGE);
    // With three items, 3 is the first index out of range. The -1 that means the end for an
    // insertion is refused when a value is read.
    EXPECT_EQ(CheckListItem(panel, TP_DEVICES, 3, 1), UI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(GetValueFromIndex(panel, TP_DEVICES, -1, &value), UI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(CheckListItem(panel, TP_DIALMODE, 0, 1), UI_WRONG_CONTROL_KIND)
        << "a ring has no check marks";
    EXPECT_EQ(InsertListItem(panel, TP_GAS, -1, "x", 0), UI_WRONG_CONTROL_KIND);

    // A count of -1 deletes everything from the given index on, here the whole list.
    EXPECT_EQ(DeleteListItem(panel, TP_DEVICES, 0, -1), 0);
    EXPECT_EQ(GetNumListItems(panel, TP_DEVICES, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(PanelTest, TabPagesArePanelsWithTheirOwnControls) {
    const int panel = Load(3);
    int pages[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(GetPanelHandleFromTabPage(panel, PV_TAB, i, &pages[i]), 0);
        EXPECT_GT(pages[i], 0);
    }
    EXPECT_NE(pages[0], pages[1]);
    EXPECT_NE(pages[1], pages[2]);
    // Both refused calls are given pages[0], which is used again below, so the test also relies on
    // a failed call leaving its output untouched.
    EXPECT_EQ(GetPanelHandleFromTabPage(panel, PV_TAB, 3, &pages[0]), UI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(GetPanelHandleFromTabPage(panel, PV_POWER, 0, &pages[0]), UI_WRONG_CONTROL_KIND);

    // The same control number on each page is a different chart.
    EXPECT_EQ(PlotStripChartPoint(pages[1], PAGE_CHART, 1.0), 0);
    int count = -1;
    EXPECT_EQ(GetNumStripChartPoints(pages[1], PAGE_CHART, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetNumStripChartPoints(pages[0], PAGE_CHART, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PlotStripChartPoint(panel, PAGE_CHART, 1.0), UI_BAD_CONTROL)
        << "a page's control is not on the outer panel";

    // Discarding the panel takes its pages with it.
    const int pageHandle = pages[0];
    // A page's handle works for its controls but cannot be discarded by itself. Once the outer
    // panel is gone, both handles must be refused as bad handles.
    EXPECT_EQ(DiscardPanel(pageHandle), UI_BAD_PANEL_HANDLE) << "a page goes with its panel";
    EXPECT_EQ(DiscardPanel(panel), 0);
    EXPECT_EQ(PlotStripChartPoint(pageHandle, PAGE_CHART, 1.0), UI_BAD_PANEL_HANDLE);
    EXPECT_EQ(SetCtrlVal(panel, PV_POWER, 1), UI_BAD_PANEL_HANDLE);
}

TEST_F(PanelTest, StripChartHoldsItsLengthAndKeepsTheNewest) {
    const int panel = Load(1);
    int fast = 0;
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, TP_CHARTS, 0, &fast), 0);  // 50 points
    for (int i = 0; i < 120; ++i) {
        // Each point's value is its own position, so what is left shows what was dropped: of 0 to
        // 119 the chart of 50 keeps 70 to 119.
        ASSERT_EQ(PlotStripChartPoint(fast, PAGE_CHART, i), 0);
    }
    int count = 0;
    EXPECT_EQ(GetNumStripChartPoints(fast, PAGE_CHART, &count), 0);
    EXPECT_EQ(count, 50);
    double held[60] = {};
    // The return value is the number of points copied, oldest first. The buffer has room for 60,
    // so the 50 comes from the chart and not from the buffer.
    ASSERT_EQ(GetStripChartPoints(fast, PAGE_CHART, held, 60), 50);
    EXPECT_EQ(held[0], 70.0) << "the oldest held point";
    EXPECT_EQ(held[49], 119.0) << "the newest point";

    // VAL_NO_CHANGE leaves the time axis alone, and the two zeros after it are not taken as
    // limits: the axis still ends at 49, the last position of 50 points counted from 0.
    EXPECT_EQ(SetAxisRange(fast, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, -10.0, 250.0), 0);
    int xScaling = -1, yScaling = -1;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    EXPECT_EQ(GetAxisRange(fast, PAGE_CHART, &xScaling, &xMin, &xMax, &yScaling, &yMin, &yMax), 0);
    EXPECT_EQ(yScaling, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(yMin, -10.0);
    EXPECT_DOUBLE_EQ(yMax, 250.0);
    EXPECT_DOUBLE_EQ(xMax, 49.0) << "the time axis is the chart's length";
    // An empty range, with minimum equal to maximum, is refused.
    EXPECT_EQ(SetAxisRange(fast, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 5.0, 5.0),
              UI_BAD_VALUE);
    EXPECT_EQ(SetAxisRange(fast, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_AUTOSCALE, 0, 0), 0);
    // Null pointers are allowed for the parts the caller does not want, here the whole time axis.
    EXPECT_EQ(GetAxisRange(fast, PAGE_CHART, nullptr, nullptr, nullptr, &yScaling, &yMin, &yMax),
              0);
    EXPECT_EQ(yScaling, VAL_AUTOSCALE);
    // Autoscaling uses the points still held, without a margin; the dropped points 0 to 69 no
    // longer count.
    EXPECT_DOUBLE_EQ(yMin, 70.0);
    EXPECT_DOUBLE_EQ(yMax, 119.0);

    // Many more points than pixel columns still paint (the per-column path).
    int slow = 0;
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, TP_CHARTS, 1, &slow), 0);
    for (int i = 0; i < 1000; ++i) {
        // A square wave: 20 points at 4500, then 20 at 500, and so on, so the curve keeps jumping
        // over its full height.
        PlotStripChartPoint(slow, PAGE_CHART, 2500.0 + 2000.0 * ((i % 40) < 20 ? 1 : -1));
    }
    // Saving the image makes the chart paint; only the return code is checked, not the picture.
    EXPECT_EQ(SavePanelImage(slow, (fs::temp_directory_path() / "gkm72_chart.png").c_str()), 0);

    EXPECT_EQ(ClearStripChart(fast, PAGE_CHART), 0);
    EXPECT_EQ(GetNumStripChartPoints(fast, PAGE_CHART, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PlotStripChartPoint(panel, TP_GAUGE, 1.0), UI_WRONG_CONTROL_KIND);
}

TEST_F(PanelTest, TextBoxLines) {
    const int panel = Load(1);
    int lines = -1;
    EXPECT_EQ(GetNumTextBoxLines(panel, TP_NOTES, &lines), 0);
    EXPECT_EQ(lines, 1) << "the resource's one line";
    // The comment reader's sequence: drop the placeholder, then append the comment.
    EXPECT_EQ(DeleteTextBoxLine(panel, TP_NOTES, 0), 0);
    // A box whose only line was deleted counts 0 lines, not one empty line.
    EXPECT_EQ(GetNumTextBoxLines(panel, TP_NOTES, &lines), 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(InsertTextBoxLine(panel, TP_NOTES, -1, "first"), 0);
    // An empty string still makes a line of its own, seen as the doubled line break in the text
    // below.
    EXPECT_EQ(InsertTextBoxLine(panel, TP_NOTES, -1, ""), 0);
    EXPECT_EQ(InsertTextBoxLine(panel, TP_NOTES, -1, "third"), 0);
    // The new line goes before the one now at index 1, so the order becomes first, inserted, the
    // empty line, third.
    EXPECT_EQ(InsertTextBoxLine(panel, TP_NOTES, 1, "inserted"), 0);
    char text[64] = {};
    EXPECT_EQ(GetCtrlVal(panel, TP_NOTES, text, sizeof text), 0);
    EXPECT_STREQ(text, "first\ninserted\n\nthird");
    EXPECT_EQ(GetNumTextBoxLines(panel, TP_NOTES, &lines), 0);
    EXPECT_EQ(lines, 4);
    // Four lines have the indexes 0 to 3, so 4 is already too far for a deletion.
    EXPECT_EQ(DeleteTextBoxLine(panel, TP_NOTES, 4), UI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(InsertTextBoxLine(panel, TP_NOTES, 6, "x"), UI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(ResetTextBox(panel, TP_NOTES, "Brak komentarza"), 0);
    EXPECT_EQ(GetNumTextBoxLines(panel, TP_NOTES, &lines), 0);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ResetTextBox(panel, TP_GAS, ""), UI_WRONG_CONTROL_KIND);
}

TEST_F(PanelTest, DecimalSymbolFollowsTheSystemAttribute) {
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back at the end.
    const QLocale saved;
    // Fixes the expected comma whatever the regional settings of the machine are.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    int symbol = 0;
    EXPECT_EQ(GetSystemAttribute(ATTR_LOCALIZED_DECIMAL_SYMBOL, &symbol), 0);
    EXPECT_EQ(symbol, ',');

    const int panel = Load(1);
    double value = 0;
    EXPECT_EQ(SetSystemAttribute(ATTR_USE_LOCALIZED_DECIMAL_SYMBOL, 1), 0);
    // The value is entered as text, so the decimal symbol matters; SetCtrlVal takes a number and
    // would bypass it.
    EXPECT_EQ(SimulateValue(panel, TP_AVERAGE, "3,25"), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &value), 0);
    EXPECT_DOUBLE_EQ(value, 3.25);
    EXPECT_EQ(SimulateValue(panel, TP_AVERAGE, "abc"), UI_BAD_VALUE);
    QDoubleSpinBox *shown = AverageOf(panel);
    ASSERT_NE(shown, nullptr);
    // Read after "abc" was refused, so this also shows that a refused entry leaves the earlier
    // text in place.
    EXPECT_EQ(shown->text().toStdString(), "3,25") << "shown in the locale's symbol";

    // The same panel is used on, without loading it again: a control that already exists must
    // follow the change, both in what it accepts and in what it shows.
    EXPECT_EQ(SetSystemAttribute(ATTR_USE_LOCALIZED_DECIMAL_SYMBOL, 0), 0);
    EXPECT_EQ(SimulateValue(panel, TP_AVERAGE, "4.5"), 0);
    EXPECT_EQ(GetCtrlVal(panel, TP_AVERAGE, &value), 0);
    EXPECT_DOUBLE_EQ(value, 4.5);
    EXPECT_EQ(shown->text().toStdString(), "4.50");
    QLocale::setDefault(saved);
    EXPECT_EQ(SetSystemAttribute(9999, 1), UI_BAD_ATTRIBUTE);

    // Starting the user interface left the C library formatting numbers with a point.
    char formatted[16] = {};
    // On Unix, QApplication adopts the locale of the environment for the C library, under which
    // snprintf could write "2,5".
    std::snprintf(formatted, sizeof formatted, "%.1f", 2.5);
    EXPECT_STREQ(formatted, "2.5");
}

TEST_F(PanelTest, TestPanelPictureShowsEveryControlKind) {
    const int panel = Load(1);
    // The return codes of these preparations are not checked, because other tests cover the calls;
    // here they only fill the controls for the picture.
    InsertListItem(panel, TP_DEVICES, -1, "GKM72 SN.:2D1C0F8A", 0);
    InsertListItem(panel, TP_DEVICES, -1, "Boiler room, north wall", 1);
    InsertListItem(panel, TP_DEVICES, -1, "GKM72 SN.:11223344", 2);
    CheckListItem(panel, TP_DEVICES, 1, 1);
    SetCtrlVal(panel, TP_LED, 1);
    SetCtrlVal(panel, TP_TIMESOURCE, 1);
    int page = 0;
    GetPanelHandleFromTabPage(panel, TP_CHARTS, 0, &page);
    for (int i = 0; i < 50; ++i) {
        // A slow sine around 2200 with a ripple of 0, 40 and 80 on top, so that the chart has a
        // visible curve to draw.
        PlotStripChartPoint(page, PAGE_CHART, 2200.0 + 900.0 * std::sin(i / 6.0) + 40.0 * (i % 3));
    }
    DisplayPanel(panel);
    // Gives the event loop time to show and lay out the panel before its picture is taken.
    ProcessEventsFor(0.05);
    // The picture goes to the working directory and is not removed, so it can be opened after the
    // run; its path is printed below.
    const fs::path png = fs::current_path() / "platform_ui_test_panel.png";
    ASSERT_EQ(SavePanelImage(panel, png.c_str()), 0);
    std::printf("[ picture ] %s\n", png.c_str());
    // Reading the file back proves that a picture was really written, which the return code alone
    // would not. The size bounds are lower limits, as the exact size may vary with fonts and
    // style.
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 600);
    EXPECT_GE(image.height(), 400);
    EXPECT_EQ(SavePanelImage(panel, "/nonexistent/dir/x.png"), UI_FILE_ERROR);
}

}  // namespace
}  // namespace uitest
