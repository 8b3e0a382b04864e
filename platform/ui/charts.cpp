// Strip charts as the panel functions address them.

#include "platform/test_seams.h"
#include "platform/ui.h"

#include "platform/series/time_ticks.h"
#include "platform/ui/caller_text.h"
#include "platform/ui/control_type.h"
#include "platform/ui/registry.h"
#include "platform/ui/widgets/stripchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::ui::ControlRef;
using platform::ui::FindControl;
using platform::ui::StripChart;

namespace {

StripChart *FindChart(int panel, int control, int *error) {
    const ControlRef ref = FindControl(panel, control);
    if (!ref) {
        *error = ref.error;
        return nullptr;
    }
    // The loader gave the control its type only after finding a StripChart: no need to ask Qt
    // again on every point plotted.
    StripChart *chart = ref.control->type->Chart(*ref.control->widget);
    *error = chart == nullptr ? UI_WRONG_CONTROL_KIND : UI_OK;
    return chart;
}

bool ValidScaling(int scaling) {
    return scaling == VAL_MANUAL || scaling == VAL_AUTOSCALE || scaling == VAL_NO_CHANGE;
}

}  // namespace

int PlotStripChartPoint(int panel, int control, double y) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->append(y);
    return 0;
}

int SetAxisRange(int panel, int control, int xScaling, double xMin, double xMax, int yScaling,
                 double yMin, double yMax) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    if (!ValidScaling(xScaling) || !ValidScaling(yScaling)) {
        return UI_BAD_ATTRIBUTE;
    }
    if ((xScaling == VAL_MANUAL && !(xMin < xMax)) || (yScaling == VAL_MANUAL && !(yMin < yMax))) {
        return UI_BAD_VALUE;  // an empty or reversed range would draw nothing useful
    }
    if (xScaling == VAL_MANUAL) {
        chart->setXLabels(xMin, xMax);
    }
    if (yScaling == VAL_MANUAL) {
        chart->setManualY(yMin, yMax);
    } else if (yScaling == VAL_AUTOSCALE) {
        chart->setAutoscaleY();
    }
    return 0;
}

int GetAxisRange(int panel, int control, int *xScaling, double *xMin, double *xMax, int *yScaling,
                 double *yMin, double *yMax) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    const auto [low, high] = chart->visibleYRange();
    if (xScaling != nullptr) *xScaling = chart->manualX() ? VAL_MANUAL : VAL_NO_CHANGE;
    if (xMin != nullptr) *xMin = chart->manualX() ? chart->xMin() : 0.0;
    if (xMax != nullptr) *xMax = chart->manualX() ? chart->xMax() : chart->points() - 1;
    if (yScaling != nullptr) *yScaling = chart->autoscaleY() ? VAL_AUTOSCALE : VAL_MANUAL;
    if (yMin != nullptr) *yMin = low;
    if (yMax != nullptr) *yMax = high;
    return 0;
}

int GetNumStripChartPoints(int panel, int control, int *count) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    if (count != nullptr) {
        *count = chart->count();
    }
    return 0;
}

int ClearStripChart(int panel, int control) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->clear();
    return 0;
}

int GetStripChartPoints(int panel, int control, double *values, int maxCount) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    const int copied = values == nullptr ? 0 : std::clamp(maxCount, 0, chart->count());
    for (int i = 0; i < copied; ++i) {
        values[i] = chart->at(i);
    }
    return copied;
}

int SetStripChartTimeSpan(int panel, int control, double seconds) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        return UI_BAD_VALUE;
    }
    chart->setSpanSeconds(seconds);
    return 0;
}

int PlotStripChartPointsAt(int panel, int control, double time, const double *values, int count) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    if (!std::isfinite(time) || count < 0 || (count > 0 && values == nullptr)) {
        return UI_BAD_VALUE;
    }
    chart->appendAt(time, values, count);
    return 0;
}

int PlotStripChartGap(int panel, int control) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->breakTrace();
    return 0;
}

int SetStripChartValueLabel(int panel, int control, const char *label) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->setValueLabel(platform::ui::FromCallerText(label));
    return 0;
}

int GetStripChartValueLabel(int panel, int control, char *label, int size) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    platform::ui::CopyToCaller(chart->valueLabel(), label, size);
    return 0;
}

int GetStripChartSlots(int panel, int control, StripChartSlot *held, int maxCount) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    const int copied = held == nullptr ? 0 : std::clamp(maxCount, 0, chart->slotCount());
    for (int i = 0; i < copied; ++i) {
        const platform::series::TimeBin &slot = chart->slotAt(i);
        held[i] = {slot.firstTime, slot.first,    slot.last,
                   slot.least,     slot.greatest, chart->gapBeforeSlot(i) ? 1 : 0};
    }
    return chart->slotCount();
}

int GetStripChartTimeTicks(int panel, int control, double *times, char (*labels)[kTickLabelSize],
                           int maxCount) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    if (chart->spanSeconds() <= 0.0) {
        return 0;
    }
    const platform::ui::ChartRange shown = chart->visibleTimeRange();
    const auto ticks =
        platform::series::TimeTicks(shown.low, shown.high, chart->timeTickCapacity());
    const int count = static_cast<int>(ticks.size());
    for (int i = 0; i < std::min(count, maxCount); ++i) {
        if (times != nullptr) {
            times[i] = ticks[static_cast<std::size_t>(i)].time;
        }
        if (labels != nullptr) {
            std::snprintf(labels[i], kTickLabelSize, "%s",
                          ticks[static_cast<std::size_t>(i)].label.c_str());
        }
    }
    return count;
}

int ZoomStripChart(int panel, int control, int axis, double factor, double about) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    if (axis != CHART_TIME_AXIS && axis != CHART_VALUE_AXIS) {
        return UI_BAD_ATTRIBUTE;
    }
    if (!(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(about)) {
        return UI_BAD_VALUE;
    }
    if (axis == CHART_TIME_AXIS) {
        chart->zoomTime(factor, about);
    } else {
        chart->zoomValues(factor, about);
    }
    return 0;
}

int PanStripChart(int panel, int control, double timeShift, double valueShift) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->pan(timeShift, valueShift);
    return 0;
}

int FitStripChartToData(int panel, int control) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->fitToData();
    return 0;
}

int ResetStripChartView(int panel, int control) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    chart->resetView();
    return 0;
}

int GetStripChartView(int panel, int control, double *timeMin, double *timeMax, double *valueMin,
                      double *valueMax) {
    int error = UI_OK;
    StripChart *chart = FindChart(panel, control, &error);
    if (chart == nullptr) {
        return error;
    }
    platform::ui::ChartRange time{0.0, static_cast<double>(chart->points() - 1)};
    if (chart->spanSeconds() > 0.0) {
        time = chart->visibleTimeRange();
    }
    const auto [low, high] = chart->visibleYRange();
    if (timeMin != nullptr) *timeMin = time.low;
    if (timeMax != nullptr) *timeMax = time.high;
    if (valueMin != nullptr) *valueMin = low;
    if (valueMax != nullptr) *valueMax = high;
    return 0;
}
