// The table control: rows that keep the number they were inserted under while the user sorts the
// view by a click on a column's title, how each kind of cell sorts, the double-click that names
// the row, and the sparkline cell's points.

#include "platform/ui/widgets/table.h"
#include "ui_test_support.h"

#include <QApplication>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace uitest {
namespace {

constexpr int kButtonsPanel = 4;
constexpr int kTable = 5;  // on the buttons panel: Name; Reading (2 digits); Time; Trend
enum Column {
    kName = 0,
    kReading = 1,
    kTime = 2,
    kTrend = 3
};

class TableTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        panel_ = Load(kButtonsPanel);
        ASSERT_GT(panel_, 0);
    }

    // The rows as the view shows them, top first, by the numbers they were inserted under.
    std::vector<int> ShownOrder() const {
        int rows = 0;
        EXPECT_EQ(GetNumTableRows(panel_, kTable, &rows), 0);
        std::vector<int> order;
        for (int position = 0; position < rows; ++position) {
            int row = -1;
            EXPECT_EQ(GetTableRowFromPosition(panel_, kTable, position, &row), 0);
            order.push_back(row);
        }
        return order;
    }
    std::string CellText(int row, int column) const {
        char text[64] = {};
        EXPECT_EQ(GetTableCellVal(panel_, kTable, row, column, text, sizeof text), 0);
        return text;
    }

    int panel_ = 0;
};

// Four rows: names with one left empty, readings with one never set (a text cell), times shown
// as clock texts that sort by their key (row 2 came last although "00:00:05" < "23:59:58"), and
// trends whose latest values differ from their first ones.
void FillFourRows(int panel) {
    ASSERT_EQ(InsertTableRows(panel, kTable, -1, 4), 0);
    const char *names[] = {"boiler", "", "Attic", "cellar"};
    const double readings[] = {7.5, 0.0, -2.25, 1000.0};
    const char *times[] = {"23:59:58", "23:59:50", "00:00:05", "23:59:59"};
    const double keys[] = {98.0, 90.0, 105.0, 99.0};
    const double trends[][2] = {{1, 9}, {5, 3}, {2, 2}, {8, 1}};
    for (int row = 0; row < 4; ++row) {
        ASSERT_EQ(SetTableCellVal(panel, kTable, row, kName, names[row]), 0);
        if (row != 1) {
            ASSERT_EQ(SetTableCellVal(panel, kTable, row, kReading, readings[row]), 0);
        }
        ASSERT_EQ(SetTableCellVal(panel, kTable, row, kTime, times[row]), 0);
        ASSERT_EQ(SetTableCellSortKey(panel, kTable, row, kTime, keys[row]), 0);
        const double at[] = {10.0, 20.0};
        ASSERT_EQ(SetTableCellSparkline(panel, kTable, row, kTrend, at, trends[row], 2, 0.0, 60.0),
                  0);
    }
}

TEST_F(TableTest, ClicksOnAColumnsTitleSortItsRowsAscendingThenDescending) {
    ASSERT_NO_FATAL_FAILURE(FillFourRows(panel_));
    EXPECT_EQ(ShownOrder(), (std::vector<int>{0, 1, 2, 3}));  // as inserted until a click

    struct Case {
        int column;
        int clicks;
        std::vector<int> order;
    };
    const Case cases[] = {
        // Texts by their letters whatever their case; an empty cell last either way.
        {kName, 1, {2, 0, 3, 1}},
        {kName, 2, {3, 0, 2, 1}},
        // Numbers by value; the cell never given one last either way.
        {kReading, 1, {2, 0, 3, 1}},
        {kReading, 2, {3, 0, 2, 1}},
        // Clock texts by their keys, not by their letters.
        {kTime, 1, {1, 0, 3, 2}},
        // Sparklines by their latest value.
        {kTrend, 1, {3, 2, 1, 0}},
        {kTrend, 2, {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + ", clicks " + std::to_string(c.clicks));
        const int other = c.column == kName ? kTime : kName;  // a click elsewhere first
        ASSERT_EQ(SimulateTableHeaderClick(panel_, kTable, other), 0);
        for (int click = 0; click < c.clicks; ++click) {
            ASSERT_EQ(SimulateTableHeaderClick(panel_, kTable, c.column), 0);
        }
        EXPECT_EQ(ShownOrder(), c.order);
        int column = -9;
        int descending = -1;
        ASSERT_EQ(GetTableSortColumn(panel_, kTable, &column, &descending), 0);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(descending, c.clicks % 2 == 0 ? 1 : 0);
    }
    // Back to the order of insertion.
    ASSERT_EQ(SortTableColumn(panel_, kTable, -1, 0), 0);
    EXPECT_EQ(ShownOrder(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(TableTest, TheSortHoldsWhileValuesChangeAndNewRowsTakeTheirPlace) {
    ASSERT_NO_FATAL_FAILURE(FillFourRows(panel_));
    ASSERT_EQ(SortTableColumn(panel_, kTable, kReading, 1), 0);
    EXPECT_EQ(ShownOrder(), (std::vector<int>{3, 0, 2, 1}));
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 2, kReading, 5000.0), 0);
    EXPECT_EQ(ShownOrder(), (std::vector<int>{2, 3, 0, 1}));
    ASSERT_EQ(InsertTableRows(panel_, kTable, -1, 1), 0);
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 4, kReading, 8.0), 0);
    EXPECT_EQ(ShownOrder(), (std::vector<int>{2, 3, 4, 0, 1}));
}

TEST_F(TableTest, NumbersShowTheColumnsDigitsAndTextsShowAsGiven) {
    ASSERT_EQ(InsertTableRows(panel_, kTable, -1, 1), 0);
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 0, kReading, 2.0 / 3.0), 0);
    EXPECT_EQ(CellText(0, kReading), "0.67");
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 0, kName, 41.6), 0);  // no digits given: none
    EXPECT_EQ(CellText(0, kName), "42");
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 0, kName, "Hala Ż"), 0);
    EXPECT_EQ(CellText(0, kName), "Hala Ż");
}

TEST_F(TableTest, AColumnOfValuesWidensAndNarrowsToWhatItShowsOnceTheChangesAreIn) {
    ASSERT_EQ(DisplayPanel(panel_), 0);
    ASSERT_EQ(InsertTableRows(panel_, kTable, -1, 3), 0);
    platform::ui::TableControl *table = nullptr;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<platform::ui::TableControl *>(widget)) {
            table = found;
        }
    }
    ASSERT_NE(table, nullptr);
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(SetTableCellVal(panel_, kTable, row, kName, "a"), 0);
    }
    QApplication::processEvents();
    const int narrow = table->columnWidth(kName);
    const QString longName = QStringLiteral("a name far longer than any other in the column");
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 1, kName, longName.toUtf8().constData()), 0);
    QApplication::processEvents();
    const int wide = table->columnWidth(kName);
    EXPECT_GE(wide, table->fontMetrics().horizontalAdvance(longName));
    EXPECT_GT(wide, narrow);
    ASSERT_EQ(SetTableCellVal(panel_, kTable, 1, kName, "b"), 0);
    QApplication::processEvents();
    EXPECT_LT(table->columnWidth(kName), wide);
}

// A double-click names the row it hit by the number it was inserted under, wherever the sort
// has put it, with the column, to the table's callback alone.
TEST_F(TableTest, ADoubleClickSendsItsRowAndColumnToTheCallback) {
    ASSERT_NO_FATAL_FAILURE(FillFourRows(panel_));
    ASSERT_EQ(SimulateTableDoubleClick(panel_, kTable, 0, kTime), 0);
    ASSERT_EQ(SortTableColumn(panel_, kTable, kName, 0), 0);  // Attic (row 2) on top
    ASSERT_EQ(SimulateTableDoubleClick(panel_, kTable, 0, kReading), 0);
    EXPECT_EQ(Record().calls,
              (std::vector<Call>{{panel_, kTable, EVENT_LEFT_DOUBLE_CLICK, 0, kTime},
                                 {panel_, kTable, EVENT_LEFT_DOUBLE_CLICK, 2, kReading}}));
    // A double-click below the last row hits nothing.
    EXPECT_EQ(SimulateTableDoubleClick(panel_, kTable, 4, kName), UI_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(Record().calls.size(), 2u);
}

TEST_F(TableTest, ADoubleClickIsNotACommitForGetUserEvent) {
    ASSERT_NO_FATAL_FAILURE(FillFourRows(panel_));
    ASSERT_EQ(SimulateTableDoubleClick(panel_, kTable, 1, kName), 0);
    int panel = 0;
    int control = 0;
    EXPECT_EQ(GetUserEvent(0, &panel, &control), EVENT_NONE);
    EXPECT_EQ(Record().calls.size(), 1u);
}

TEST_F(TableTest, ASparklineCellKeepsItsTimedPointsAndSpan) {
    ASSERT_EQ(InsertTableRows(panel_, kTable, -1, 1), 0);
    const double times[] = {100.5, 101.5, 130.0};
    const double values[] = {410.0, 415.5, 400.0};
    ASSERT_EQ(SetTableCellSparkline(panel_, kTable, 0, kTrend, times, values, 3, 80.0, 140.0), 0);
    double readTimes[8] = {};
    double readValues[8] = {};
    double from = 0.0;
    double to = 0.0;
    ASSERT_EQ(
        GetTableCellSparkline(panel_, kTable, 0, kTrend, readTimes, readValues, 8, &from, &to), 3);
    EXPECT_EQ(std::vector<double>(readTimes, readTimes + 3), std::vector<double>(times, times + 3));
    EXPECT_EQ(std::vector<double>(readValues, readValues + 3),
              std::vector<double>(values, values + 3));
    EXPECT_EQ(from, 80.0);
    EXPECT_EQ(to, 140.0);
    // Fewer points asked for than held: the oldest ones.
    EXPECT_EQ(GetTableCellSparkline(panel_, kTable, 0, kTrend, readTimes, readValues, 2, nullptr,
                                    nullptr),
              2);
    // An empty sparkline is a cell without points.
    ASSERT_EQ(SetTableCellSparkline(panel_, kTable, 0, kTrend, nullptr, nullptr, 0, 80.0, 140.0),
              0);
    EXPECT_EQ(GetTableCellSparkline(panel_, kTable, 0, kTrend, readTimes, readValues, 8, nullptr,
                                    nullptr),
              0);
    // The picture draws without trouble.
    EXPECT_EQ(DisplayPanel(panel_), 0);
    ProcessEventsFor(0.05);
}

// A row the user clicked stays selected through a sort and the deletion of rows before it, and
// its number is what GetActiveTableRow gives; deleted with its row, nothing is selected (not
// the neighbour, which the user did not choose).
TEST_F(TableTest, TheSelectedRowFollowsItsRowThroughSortsAndDeletions) {
    ASSERT_NO_FATAL_FAILURE(FillFourRows(panel_));
    int row = -2;
    ASSERT_EQ(GetActiveTableRow(panel_, kTable, &row), 0);
    EXPECT_EQ(row, -1);
    ASSERT_EQ(SortTableColumn(panel_, kTable, kTime, 0), 0);  // 1, 0, 3, 2
    ASSERT_EQ(SimulateTableClick(panel_, kTable, 1), 0);
    ASSERT_EQ(GetActiveTableRow(panel_, kTable, &row), 0);
    EXPECT_EQ(row, 0);
    ASSERT_EQ(SortTableColumn(panel_, kTable, kTime, 1), 0);
    ASSERT_EQ(GetActiveTableRow(panel_, kTable, &row), 0);
    EXPECT_EQ(row, 0);
    ASSERT_EQ(SortTableColumn(panel_, kTable, -1, 0), 0);
    ASSERT_EQ(SimulateTableClick(panel_, kTable, 3), 0);
    ASSERT_EQ(DeleteTableRows(panel_, kTable, 1, 2), 0);
    EXPECT_EQ(ShownOrder(), (std::vector<int>{0, 1}));
    EXPECT_EQ(CellText(1, kName), "cellar");
    ASSERT_EQ(GetActiveTableRow(panel_, kTable, &row), 0);
    EXPECT_EQ(row, 1);
    ASSERT_EQ(DeleteTableRows(panel_, kTable, 1, 1), 0);
    ASSERT_EQ(GetActiveTableRow(panel_, kTable, &row), 0);
    EXPECT_EQ(row, -1);
}

TEST_F(TableTest, CallsOutsideTheTableOrItsKindAreRefused) {
    ASSERT_EQ(InsertTableRows(panel_, kTable, -1, 2), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double one[] = {1.0};
    char text[16] = {};
    int row = 0;
    struct Case {
        const char *what;
        int result;
        int expected;
    };
    const Case cases[] = {
        {"row past the end", SetTableCellVal(panel_, kTable, 2, kName, "x"), UI_INDEX_OUT_OF_RANGE},
        {"negative row", GetTableCellVal(panel_, kTable, -1, kName, text, 16),
         UI_INDEX_OUT_OF_RANGE},
        {"column past the end", SetTableCellVal(panel_, kTable, 0, 4, 1.0), UI_INDEX_OUT_OF_RANGE},
        {"insert past the end", InsertTableRows(panel_, kTable, 3, 1), UI_INDEX_OUT_OF_RANGE},
        {"delete past the end", DeleteTableRows(panel_, kTable, 1, 2), UI_INDEX_OUT_OF_RANGE},
        {"click past the end", SimulateTableClick(panel_, kTable, 2), UI_INDEX_OUT_OF_RANGE},
        {"position past the end", GetTableRowFromPosition(panel_, kTable, 2, &row),
         UI_INDEX_OUT_OF_RANGE},
        {"sort by a column not there", SortTableColumn(panel_, kTable, 4, 0),
         UI_INDEX_OUT_OF_RANGE},
        {"not a number", SetTableCellVal(panel_, kTable, 0, kReading, nan), UI_BAD_VALUE},
        {"key not a number", SetTableCellSortKey(panel_, kTable, 0, kTime, nan), UI_BAD_VALUE},
        {"sparkline outside its column",
         SetTableCellSparkline(panel_, kTable, 0, kReading, one, one, 1, 0.0, 1.0),
         UI_WRONG_CONTROL_KIND},
        {"sparkline over no time",
         SetTableCellSparkline(panel_, kTable, 0, kTrend, one, one, 1, 1.0, 1.0), UI_BAD_VALUE},
        {"table function on a button", InsertTableRows(panel_, 4, -1, 1), UI_WRONG_CONTROL_KIND},
        {"click on a button's title", SimulateTableHeaderClick(panel_, 4, 0),
         UI_WRONG_CONTROL_KIND},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    int rows = 0;
    ASSERT_EQ(GetNumTableRows(panel_, kTable, &rows), 0);
    EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace uitest
