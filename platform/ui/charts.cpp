// Strip charts as the panel functions address them.

#include "platform/test_seams.h"
#include "platform/ui.h"

#include "platform/ui/registry.h"
#include "platform/ui/stripchart.h"

#include <algorithm>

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
    auto *chart = qobject_cast<StripChart *>(ref.control->widget.data());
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
