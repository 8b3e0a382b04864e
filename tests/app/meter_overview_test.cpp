// The overview of every meter against the coordinator model on a pseudo-terminal: rows that
// follow the meters as they first report, what each row shows next to the meter's preview, the
// state of a meter that is off or has gone quiet, sorting by a column's title, a double-click
// that opens the preview as the device list's check mark does, and a table left alone while its
// window is closed.
#include "meter_test_support.h"

#include "app/app_state.h"
#include "app/meter_overview.h"
#include "app/preview.h"
#include "app/staleness.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "sim_core/record.h"

#include <QApplication>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using apptest::KnownMeter;
using apptest::ProgramTest;

enum Column {
    kLabel = 0,
    kSerial,
    kGas,
    kAverage,
    kLevel,
    kLastRecord,
    kState,
    kAlarm,
    kLastMinute
};
constexpr int kTextColumns = kLastMinute;

// Three meters that report in turn, a third of a second apart, once a second each: a CO2 meter,
// an N2O meter at level 40, and one switched off.
gkm724sim::ResponderConfig ThreeMeters() {
    gkm724sim::MeterIdentity co2 = KnownMeter(0x0300000012345678ull, 0x0033);
    gkm724sim::MeterIdentity n2o = KnownMeter(0x0900000000000000ull, 0x0099);
    n2o.gas = gkm724sim::Gas::N2O;
    n2o.level = 40;
    gkm724sim::MeterIdentity off = KnownMeter(0x0100000000000001ull, 0x0011);
    off.measuring = false;
    gkm724sim::ResponderConfig config;
    config.coordinator.meters = {co2, n2o, off};
    config.coordinator.recordsPerSecond = 1.0;
    return config;
}

// Whether the window of `panel` is shown.
bool PanelShown(int panel) {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->property("gkmPanelHandle").toInt() == panel) {
            return window->isVisible();
        }
    }
    return false;
}

class MeterOverview : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(ThreeMeters()));
    }

    void Open() {
        Press(EKRGL_OVERVIEW);
        ASSERT_GT(Fun_OverviewPanel(), 0);
        ASSERT_TRUE(PanelShown(Fun_OverviewPanel()));
    }
    // A polling tick once the overview may be filled again (at most twice a second).
    void TickLater() {
        ProcessEventsFor(0.55);
        ASSERT_TRUE(Tick());
    }
    static int Rows() {
        int rows = -1;
        GetNumTableRows(Fun_OverviewPanel(), OVERVIEW_TABLE, &rows);
        return rows;
    }
    static std::string Cell(int row, int column) {
        std::array<char, 512> text{};
        EXPECT_EQ(GetTableCellVal(Fun_OverviewPanel(), OVERVIEW_TABLE, row, column, text.data(),
                                  static_cast<int>(text.size())),
                  0);
        return text.data();
    }
    // The text cells of the rows as the view shows them, top first.
    static std::vector<std::vector<std::string>> Shown() {
        std::vector<std::vector<std::string>> shown;
        for (int position = 0; position < Rows(); ++position) {
            int row = -1;
            GetTableRowFromPosition(Fun_OverviewPanel(), OVERVIEW_TABLE, position, &row);
            std::vector<std::string> cells;
            for (int column = 0; column < kTextColumns; ++column) {
                cells.push_back(Cell(row, column));
            }
            shown.push_back(cells);
        }
        return shown;
    }
    // The sparkline of a row: its values, and whether their times lie in its span, ascending.
    static std::vector<double> Sparkline(int row, bool *timesInSpan) {
        std::vector<double> times(64);
        std::vector<double> values(64);
        double from = 0.0;
        double to = 0.0;
        const int count =
            GetTableCellSparkline(Fun_OverviewPanel(), OVERVIEW_TABLE, row, kLastMinute,
                                  times.data(), values.data(), 64, &from, &to);
        values.resize(static_cast<std::size_t>(std::max(count, 0)));
        *timesInSpan = to - from == 60.0;
        for (int i = 0; i < count; ++i) {
            const double at = times[static_cast<std::size_t>(i)];
            *timesInSpan = *timesInSpan && at >= from && at <= to &&
                           (i == 0 || at > times[static_cast<std::size_t>(i) - 1]);
        }
        return values;
    }
    static double PreviewLevel(int index) {
        double level = -1.0;
        GetCtrlVal(DeviceList[static_cast<std::size_t>(index)].PrevScrPanel, PREVSCR_LEVEL, &level);
        return level;
    }
    static double PreviewAverage(int index) {
        double average = -1.0;
        GetCtrlVal(DeviceList[static_cast<std::size_t>(index)].PrevScrPanel, PREVSCR_AVERAGE,
                   &average);
        return average;
    }
};

TEST_F(MeterOverview, RowsFollowTheMetersAsTheyFirstReport) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Rows(), 0);

    Coordinator().SetClock(0.4);  // the first meter only
    ASSERT_NO_FATAL_FAILURE(TickLater());
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, kLabel), "GKM72 SN.:00000003");
    EXPECT_EQ(Cell(0, kSerial), "00000003");

    Coordinator().SetClock(3.0);  // the others report too, three records each by now
    ASSERT_NO_FATAL_FAILURE(TickLater());
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(ListedMeters(), (std::vector<std::string>{"GKM72 SN.:00000003", "GKM72 SN.:00000009",
                                                        "GKM72 SN.:00000001"}));
    const std::vector<std::vector<std::string>> shown = Shown();
    ASSERT_EQ(shown.size(), 3u);
    ShowPreviews();  // the previews' widgets, to compare with
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(shown[static_cast<std::size_t>(row)][kLabel], ListedMeters()[row]);
        EXPECT_EQ(shown[static_cast<std::size_t>(row)][kSerial],
                  DeviceList[static_cast<std::size_t>(row)].ShortSerialNumber);
        EXPECT_EQ(shown[static_cast<std::size_t>(row)][kLastRecord].size(), 8u);  // HH:MM:SS
        EXPECT_EQ(std::stod(shown[static_cast<std::size_t>(row)][kLevel]), PreviewLevel(row));
    }
    EXPECT_EQ(shown[0][kGas], "CO2");
    EXPECT_EQ(shown[1][kGas], "N2O");
    EXPECT_EQ(shown[2][kGas], "");  // never measured: no gas, no average
    EXPECT_EQ(shown[2][kAverage], "");
    EXPECT_EQ(shown[0][kState], "measuring");
    EXPECT_EQ(shown[2][kState], "off");
    // The average is the preview's, with one digit after the point; the sparkline holds one
    // average per record, the latest being the one shown.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const double average = std::strtod(Cell(row, kAverage).c_str(), nullptr);
        EXPECT_NEAR(average, PreviewAverage(row), 0.051);
        EXPECT_EQ(Cell(row, kAverage).find('.'), Cell(row, kAverage).size() - 2);
        bool timesInSpan = false;
        const std::vector<double> line = Sparkline(row, &timesInSpan);
        ASSERT_EQ(line.size(), 3u);
        EXPECT_TRUE(timesInSpan);
        EXPECT_NEAR(line.back(), PreviewAverage(row), 0.051);  // the preview shows one digit
    }
    bool timesInSpan = false;
    EXPECT_TRUE(Sparkline(2, &timesInSpan).empty());
}

TEST_F(MeterOverview, AMeterQuietForTheStaleTimeIsStaleUntilItReportsAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Coordinator().SetClock(1.0);
    ASSERT_NO_FATAL_FAILURE(TickLater());
    ASSERT_EQ(Rows(), 3);
    const double now = Timer();
    PollingInterval = 1.0;
    Fun_RefreshOverview(now + Fun_StaleAfterSeconds() - 1.0);
    EXPECT_EQ(Cell(0, kState), "measuring");
    Fun_RefreshOverview(now + Fun_StaleAfterSeconds() + 1.0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, kState), "stale") << row;  // the one that is off too
    }
    // The minute's line has emptied with the minute.
    bool timesInSpan = false;
    EXPECT_TRUE(Sparkline(0, &timesInSpan).empty());
    // Its preview went stale at the same moment, by the same rule.
    Fun_MarkStalePreviews(now + Fun_StaleAfterSeconds() + 1.0);
    EXPECT_EQ(Dimmed(DeviceList[0].PrevScrPanel, PREVSCR_AVERAGE), 1);

    Coordinator().SetClock(2.0);  // every meter reports once more
    ASSERT_NO_FATAL_FAILURE(TickLater());
    EXPECT_EQ(Cell(0, kState), "measuring");
    EXPECT_EQ(Cell(2, kState), "off");
}

TEST_F(MeterOverview, AClickOnAColumnsTitleSortsTheMetersByIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Coordinator().SetClock(1.0);
    ASSERT_NO_FATAL_FAILURE(TickLater());
    const int panel = Fun_OverviewPanel();
    const auto column = [](int c) {
        std::vector<std::string> cells;
        for (const std::vector<std::string> &row : Shown()) {
            cells.push_back(row[static_cast<std::size_t>(c)]);
        }
        return cells;
    };
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kSerial), 0);
    EXPECT_EQ(column(kSerial), (std::vector<std::string>{"00000001", "00000003", "00000009"}));
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kLevel), 0);
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kLevel), 0);
    const std::vector<std::string> levels = column(kLevel);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_GE(std::stod(levels[0]), std::stod(levels[1]));
    EXPECT_GE(std::stod(levels[1]), std::stod(levels[2]));
    EXPECT_GT(std::stod(levels[0]), std::stod(levels[2]));  // 80-odd above 40-odd
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kGas), 0);
    EXPECT_EQ(column(kGas), (std::vector<std::string>{"CO2", "N2O", ""}));

    // The sort holds as the meters report and the table is filled again.
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kSerial), 0);
    Coordinator().SetClock(2.0);
    ASSERT_NO_FATAL_FAILURE(TickLater());
    EXPECT_EQ(column(kSerial), (std::vector<std::string>{"00000001", "00000003", "00000009"}));
}

TEST_F(MeterOverview, ADoubleClickOpensTheMetersPreviewAndChecksItsItem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Coordinator().SetClock(1.0);
    ASSERT_NO_FATAL_FAILURE(TickLater());
    const int panel = Fun_OverviewPanel();
    ASSERT_EQ(SimulateTableHeaderClick(panel, OVERVIEW_TABLE, kSerial), 0);
    // Top row now: 00000001, the third meter listed.
    ASSERT_EQ(SimulateTableDoubleClick(panel, OVERVIEW_TABLE, 0, kLevel), 0);
    EXPECT_TRUE(PanelShown(DeviceList[2].PrevScrPanel));
    EXPECT_FALSE(PanelShown(DeviceList[0].PrevScrPanel));
    EXPECT_FALSE(PanelShown(DeviceList[1].PrevScrPanel));
    for (int item = 0; item < 3; ++item) {
        int checked = -1;
        IsListItemChecked(PanelEkrGl, EKRGL_DEVICELIST, item, &checked);
        EXPECT_EQ(checked, item == 2 ? 1 : 0) << item;
    }
    // Its hide control clears the mark again, as for a preview opened from the list.
    ASSERT_EQ(SimulateCommit(DeviceList[2].PrevScrPanel, PREVSCR_HIDE), 0);
    int checked = -1;
    IsListItemChecked(PanelEkrGl, EKRGL_DEVICELIST, 2, &checked);
    EXPECT_EQ(checked, 0);
    EXPECT_FALSE(PanelShown(DeviceList[2].PrevScrPanel));
}

// Closed, the overview costs the tick nothing: its rows wait until it is opened again, and then
// they are all there at once.
TEST_F(MeterOverview, AClosedOverviewIsLeftAloneUntilItOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(SimulateClosePanel(Fun_OverviewPanel()), 0);
    EXPECT_FALSE(PanelShown(Fun_OverviewPanel()));
    Coordinator().SetClock(1.0);
    ASSERT_NO_FATAL_FAILURE(TickLater());
    EXPECT_EQ(Rows(), 0);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(1, kGas), "N2O");
}

}  // namespace
