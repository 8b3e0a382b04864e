// Strip charts by time: points with their times, gaps, the clock-time axis, bounded memory,
// and the view (zoom, pan, fit, back to the configured range) through the panel functions and
// the mouse.
#include "platform/series/time_ticks.h"
#include "platform/ui/widgets/stripchart.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace uitest;

constexpr double kDay = 86400.0;
// 2024-03-05 on the charts' scale, and a time of that day.
constexpr double kMarch5 = 8830.0 * kDay;
constexpr double At(int hours, int minutes, double seconds) {
    return kMarch5 + hours * 3600.0 + minutes * 60.0 + seconds;
}

class StripChartTime : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        const int panel = Load(1);
        ASSERT_EQ(GetPanelHandleFromTabPage(panel, TP_CHARTS, 0, &page_), 0);
        ASSERT_EQ(SetStripChartTimeSpan(page_, PAGE_CHART, 60.0), 0);
        ASSERT_EQ(DisplayPanel(panel), 0);
    }
    // A record's eight values at one time, rising from `base`.
    void Record(double time, double base) {
        std::array<double, 8> values{};
        for (int k = 0; k < 8; ++k) {
            values[static_cast<std::size_t>(k)] = base + k;
        }
        ASSERT_EQ(PlotStripChartPointsAt(page_, PAGE_CHART, time, values.data(), 8), 0);
    }
    std::vector<StripChartSlot> Slots() const {
        std::vector<StripChartSlot> held(5000);
        const int count =
            GetStripChartSlots(page_, PAGE_CHART, held.data(), static_cast<int>(held.size()));
        held.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        return held;
    }
    struct View {
        double timeMin = 0, timeMax = 0, valueMin = 0, valueMax = 0;
    };
    View ViewNow() const {
        View view;
        EXPECT_EQ(GetStripChartView(page_, PAGE_CHART, &view.timeMin, &view.timeMax, &view.valueMin,
                                    &view.valueMax),
                  0);
        return view;
    }
    platform::ui::StripChart *Widget() const {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *chart = qobject_cast<platform::ui::StripChart *>(widget);
            if (chart != nullptr && chart->objectName() == QLatin1String("fastChart") &&
                chart->window()->isVisible()) {
                return chart;
            }
        }
        return nullptr;
    }
    int page_ = 0;
};

TEST_F(StripChartTime, EachRecordKeepsItsTimeAndAGapBreaksTheTrace) {
    Record(At(8, 0, 0), 100.0);
    Record(At(8, 0, 2), 200.0);
    Record(At(8, 0, 2), 50.0);  // the same time: the same slot, widened
    ASSERT_EQ(PlotStripChartGap(page_, PAGE_CHART), 0);
    ASSERT_EQ(PlotStripChartGap(page_, PAGE_CHART), 0);  // a second gap is the same gap
    Record(At(8, 0, 40), 300.0);
    Record(At(8, 0, 42), 400.0);

    const std::vector<StripChartSlot> held = Slots();
    ASSERT_EQ(held.size(), 4u);
    const std::array<double, 4> times = {At(8, 0, 0), At(8, 0, 2), At(8, 0, 40), At(8, 0, 42)};
    const std::array<int, 4> gaps = {0, 0, 1, 0};
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_DOUBLE_EQ(held[i].time, times[i]) << i;
        EXPECT_EQ(held[i].gapBefore, gaps[i]) << i;
    }
    EXPECT_DOUBLE_EQ(held[0].first, 100.0);
    EXPECT_DOUBLE_EQ(held[0].last, 107.0);
    EXPECT_DOUBLE_EQ(held[1].first, 200.0);
    EXPECT_DOUBLE_EQ(held[1].low, 50.0);
    EXPECT_DOUBLE_EQ(held[1].high, 207.0);
    EXPECT_DOUBLE_EQ(held[1].last, 57.0);

    // The count ring holds every value, as the point functions always read it.
    int count = 0;
    ASSERT_EQ(GetNumStripChartPoints(page_, PAGE_CHART, &count), 0);
    EXPECT_EQ(count, 40);

    // The time axis: the last minute up to the newest point, labelled on round clock times.
    const View view = ViewNow();
    EXPECT_DOUBLE_EQ(view.timeMax, At(8, 0, 42));
    EXPECT_DOUBLE_EQ(view.timeMin, At(7, 59, 42));
    std::array<double, 32> tickTimes{};
    char labels[32][kTickLabelSize] = {};
    const int ticks = GetStripChartTimeTicks(page_, PAGE_CHART, tickTimes.data(), labels, 32);
    ASSERT_GE(ticks, 2);
    ASSERT_LE(ticks, 32);
    for (int i = 0; i < ticks; ++i) {
        EXPECT_GE(tickTimes[static_cast<std::size_t>(i)], view.timeMin);
        EXPECT_LE(tickTimes[static_cast<std::size_t>(i)], view.timeMax);
        EXPECT_EQ(std::string(labels[i]),
                  platform::series::ClockText(tickTimes[static_cast<std::size_t>(i)], true));
    }

    // A time before the newest (the clock set back) starts afresh rather than draw backwards.
    Record(At(7, 0, 0), 1.0);
    ASSERT_EQ(Slots().size(), 1u);
    EXPECT_EQ(Slots()[0].gapBefore, 0);
}

TEST_F(StripChartTime, AnHourAtAFastRateStaysBoundedAndStillCoversTheHour) {
    ASSERT_EQ(SetStripChartTimeSpan(page_, PAGE_CHART, 3600.0), 0);
    // Two hours of a record every 0.2 s: 36,000 records, 288,000 values.
    const double start = At(6, 0, 0);
    for (int i = 0; i <= 36000; ++i) {
        Record(start + i * 0.2, (i % 2) * 100.0);  // 0 .. 7, then 100 .. 107
    }
    const std::vector<StripChartSlot> held = Slots();
    const double newest = start + 36000 * 0.2;
    ASSERT_FALSE(held.empty());
    EXPECT_LE(held.size(), static_cast<std::size_t>(platform::ui::StripChart::kTimeSlots + 2));
    EXPECT_DOUBLE_EQ(held.back().time, newest);
    EXPECT_LE(held.front().time, newest - 3600.0) << "the hour is covered to its left edge";
    EXPECT_GT(held[1].time, newest - 3600.0) << "and no more than one slot before it is kept";
    // Every slot still holds the whole range of the values that fell into it.
    EXPECT_DOUBLE_EQ(held[held.size() / 2].low, 0.0);
    EXPECT_DOUBLE_EQ(held[held.size() / 2].high, 107.0);
}

TEST_F(StripChartTime, ZoomPanAndFitThenBackToTheConfiguredRange) {
    ASSERT_EQ(SetAxisRange(page_, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 0.0, 5000.0), 0);
    for (int i = 0; i < 20; ++i) {
        Record(At(8, 0, 2.0 * i), 900.0 + 10.0 * (i % 3));  // 900 .. 927
    }
    View view = ViewNow();
    EXPECT_DOUBLE_EQ(view.valueMin, 0.0);
    EXPECT_DOUBLE_EQ(view.valueMax, 5000.0);

    ASSERT_EQ(FitStripChartToData(page_, PAGE_CHART), 0);
    view = ViewNow();
    EXPECT_DOUBLE_EQ(view.valueMin, 900.0);
    EXPECT_DOUBLE_EQ(view.valueMax, 927.0);
    Record(At(8, 0, 40), 1000.0);  // fitting goes on as points arrive
    EXPECT_DOUBLE_EQ(ViewNow().valueMax, 1007.0);

    ASSERT_EQ(ZoomStripChart(page_, PAGE_CHART, CHART_VALUE_AXIS, 0.5, 1000.0), 0);
    view = ViewNow();
    EXPECT_DOUBLE_EQ(view.valueMin, 950.0);
    EXPECT_DOUBLE_EQ(view.valueMax, 1003.5);
    ASSERT_EQ(PanStripChart(page_, PAGE_CHART, -10.0, 50.0), 0);
    view = ViewNow();
    EXPECT_DOUBLE_EQ(view.valueMin, 1000.0);
    EXPECT_DOUBLE_EQ(view.valueMax, 1053.5);
    EXPECT_DOUBLE_EQ(view.timeMax, At(8, 0, 30)) << "moved ten seconds back";

    ASSERT_EQ(ZoomStripChart(page_, PAGE_CHART, CHART_TIME_AXIS, 0.5, At(8, 0, 30)), 0);
    view = ViewNow();
    EXPECT_DOUBLE_EQ(view.timeMin, At(8, 0, 0));
    EXPECT_DOUBLE_EQ(view.timeMax, At(8, 0, 30));
    Record(At(8, 0, 50), 1000.0);
    EXPECT_DOUBLE_EQ(ViewNow().timeMax, At(8, 0, 30)) << "a held view stays where it was put";

    ASSERT_EQ(ResetStripChartView(page_, PAGE_CHART), 0);
    view = ViewNow();
    EXPECT_DOUBLE_EQ(view.valueMin, 0.0);
    EXPECT_DOUBLE_EQ(view.valueMax, 5000.0);
    EXPECT_DOUBLE_EQ(view.timeMax, At(8, 0, 50)) << "following the newest point again";
    EXPECT_DOUBLE_EQ(view.timeMin, At(7, 59, 50));

    // The configured range set while zoomed is the one a reset goes back to.
    ASSERT_EQ(ZoomStripChart(page_, PAGE_CHART, CHART_VALUE_AXIS, 0.1, 0.0), 0);
    ASSERT_EQ(SetAxisRange(page_, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 300.0, 1300.0), 0);
    ASSERT_EQ(ZoomStripChart(page_, PAGE_CHART, CHART_VALUE_AXIS, 2.0, 800.0), 0);
    ASSERT_EQ(ResetStripChartView(page_, PAGE_CHART), 0);
    EXPECT_DOUBLE_EQ(ViewNow().valueMin, 300.0);
    EXPECT_DOUBLE_EQ(ViewNow().valueMax, 1300.0);
}

TEST_F(StripChartTime, ViewCallsRefuseWhatTheyCannotDo) {
    struct Case {
        const char *what;
        int result;
        int expected;
    };
    const std::vector<Case> cases = {
        {"an axis that is none", ZoomStripChart(page_, PAGE_CHART, 7, 0.5, 0.0), UI_BAD_ATTRIBUTE},
        {"a zoom by nothing", ZoomStripChart(page_, PAGE_CHART, CHART_VALUE_AXIS, 0.0, 0.0),
         UI_BAD_VALUE},
        {"a negative span", SetStripChartTimeSpan(page_, PAGE_CHART, -1.0), UI_BAD_VALUE},
        {"values without a buffer", PlotStripChartPointsAt(page_, PAGE_CHART, 1.0, nullptr, 8),
         UI_BAD_VALUE},
        {"a control that is no chart", FitStripChartToData(page_, 99), UI_BAD_CONTROL},
        {"a panel that is none", ResetStripChartView(-5, PAGE_CHART), UI_BAD_PANEL_HANDLE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
}

TEST_F(StripChartTime, TheValueAxisCarriesItsName) {
    ASSERT_EQ(SetStripChartValueLabel(page_, PAGE_CHART, "CO2"), 0);
    std::array<char, 16> label{};
    ASSERT_EQ(GetStripChartValueLabel(page_, PAGE_CHART, label.data(), 16), 0);
    EXPECT_STREQ(label.data(), "CO2");
    // The room the name takes is the plot's: the plot narrows, the chart still paints.
    ASSERT_EQ(
        SavePanelImage(page_, (std::string(::testing::TempDir()) + "chart_label.png").c_str()), 0);
}

TEST_F(StripChartTime, APointWithoutATimeTakesThePcClockNow) {
    const QDateTime now = QDateTime::currentDateTime();
    const double expected = (now.date().toJulianDay() - QDate(2000, 1, 1).toJulianDay()) * kDay +
                            now.time().msecsSinceStartOfDay() / 1000.0;
    ASSERT_EQ(PlotStripChartPoint(page_, PAGE_CHART, 42.0), 0);
    const std::vector<StripChartSlot> held = Slots();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NEAR(held[0].time, expected, 5.0);
    EXPECT_DOUBLE_EQ(held[0].first, 42.0);
}

TEST_F(StripChartTime, TheMouseZoomsMovesAndResetsTheView) {
    platform::ui::StripChart *chart = Widget();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(SetAxisRange(page_, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 0.0, 1000.0), 0);
    for (int i = 0; i < 10; ++i) {
        Record(At(8, 0, 2.0 * i), 500.0);
    }
    const QPointF middle(chart->width() / 2.0, chart->height() / 2.0);
    QWheelEvent wheel(middle, chart->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    View view = ViewNow();
    EXPECT_NEAR(view.valueMax - view.valueMin, 800.0, 1e-6) << "one notch: 80 % of the range";
    EXPECT_GT(view.valueMin, 0.0);
    EXPECT_LT(view.valueMax, 1000.0);

    QWheelEvent timeWheel(middle, chart->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &timeWheel);
    view = ViewNow();
    EXPECT_NEAR(view.timeMax - view.timeMin, 75.0, 1e-6) << "Shift: the time, widened";

    // A drag to the right looks back in time.
    const QPointF from = middle;
    const QPointF to = middle + QPointF(40, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, chart->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, chart->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &press);
    QApplication::sendEvent(chart, &move);
    QApplication::sendEvent(chart, &release);
    EXPECT_LT(ViewNow().timeMax, view.timeMax);

    QMouseEvent twice(QEvent::MouseButtonDblClick, middle, chart->mapToGlobal(middle),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &twice);
    view = ViewNow();
    EXPECT_DOUBLE_EQ(view.valueMin, 0.0);
    EXPECT_DOUBLE_EQ(view.valueMax, 1000.0);
    EXPECT_DOUBLE_EQ(view.timeMax, At(8, 0, 18));
}

}  // namespace

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// Runs the event loop until `done` or a long patience runs out; what is checked is whether it
// happened, never how soon.
template <typename Done>
bool RunEventsUntil(Done done) {
    QElapsedTimer patience;
    patience.start();
    while (!done() && patience.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

}  // namespace

TEST_F(StripChartTime, ABurstOfRecordsIsPaintedTogetherAndStillPaintedAfterTheLast) {
    platform::ui::StripChart *chart = Widget();
    ASSERT_NE(chart, nullptr);
    PaintCounter counter;
    chart->installEventFilter(&counter);
    chart->update();
    ASSERT_TRUE(RunEventsUntil([&] { return counter.paints > 0; }));
    // Records inside one tick: each asks for a repaint, the chart is painted for all of them,
    // and still painted after the last one.
    for (int round = 0; round < 3; ++round) {
        const int before = counter.paints;
        for (int i = 0; i < 200; ++i) {
            Record(At(8, round, 0.25 * i), 100.0 + i);
        }
        QApplication::processEvents();
        EXPECT_LE(counter.paints - before, 1) << "round " << round;
        EXPECT_TRUE(RunEventsUntil([&] { return counter.paints > before; })) << "round " << round;
    }
    chart->removeEventFilter(&counter);
}
