// A strip chart: one trace scrolling left as points arrive, in one of two kinds.
// - By count (span 0): the latest `points` values, one step apart. They sit in a ring buffer
//   sized once from the resource, so appending is O(1) and never allocates.
// - By time (span > 0 seconds): each point keeps its time and the chart shows the last `span`
//   seconds up to its newest point, with clock times under the axis. The points go into the
//   series model's recent bins (platform/series/recent_bins.h), its slots: points closer
//   together than a slot (span / kTimeSlots) share it, and the slot keeps its first time and the
//   first, last, lowest and highest of its values, which is all a pixel column draws. So the
//   memory of a chart is bounded by its slots whatever the rate, and no append costs more than a
//   slot's update. A gap breaks the trace: no line joins the points on either side of it.
// The count ring is kept in both kinds, so the point functions of the panel run-time read the
// same values either way.
//
// The view: the value axis shows the configured range (the resource's, or the one the program
// sets), the range that fits the data, or one the user zoomed or dragged to; the time axis
// follows the newest point unless the user zoomed or dragged it. Mouse wheel: zoom the values
// about the pointer (with Shift, the time); drag: pan; double-click or the context menu's
// "Configured range": back to the configured range, following the newest point.
//
// Drawing: what changes only with the size, the value range or the texts (background, title,
// value axis, grid, frame) is drawn once into a pixmap; a paint draws that pixmap, the clock
// times from laid-out texts, and the trace as pixel lines. Points arriving ask for a repaint at
// most kRepaintsPerSecond times a second, so a chart fed by many records costs its paints, not
// one paint a record.
#pragma once

#include "platform/series/recent_bins.h"
#include "platform/ui/chart_texts.h"
#include "platform/ui/trace_lines.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace platform::ui {

struct ChartRange {
    double low = 0.0;
    double high = 0.0;
};

class StripChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int points READ points WRITE setPoints)
    Q_PROPERTY(double yMin READ yMin WRITE setYMin)
    Q_PROPERTY(double yMax READ yMax WRITE setYMax)
    Q_PROPERTY(QColor traceColor READ traceColor WRITE setTraceColor)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(int gridDivisions READ gridDivisions WRITE setGridDivisions)
    Q_PROPERTY(double spanSeconds READ spanSeconds WRITE setSpanSeconds)
    Q_PROPERTY(QString valueLabel READ valueLabel WRITE setValueLabel)
public:
    // Slots a chart by time keeps over its span: more than the columns of a chart on a screen.
    static constexpr int kTimeSlots = series::RecentBins::kBins;
    static constexpr int kRepaintsPerSecond = 4;
    enum class ValueView {
        Configured,
        Fit,
        Zoomed
    };

    explicit StripChart(QWidget *parent = nullptr);

    int points() const { return static_cast<int>(ring_.size()); }
    // Sets the chart's length and drops the points held.
    void setPoints(int points);
    double yMin() const { return yMin_; }
    void setYMin(double value);
    double yMax() const { return yMax_; }
    void setYMax(double value);
    QColor traceColor() const { return traceColor_; }
    void setTraceColor(const QColor &color);
    QString title() const { return title_; }
    void setTitle(const QString &title);
    int gridDivisions() const { return gridDivisions_; }
    void setGridDivisions(int divisions);
    double spanSeconds() const { return span_; }
    // 0 makes a chart by count; a change drops the points held.
    void setSpanSeconds(double seconds);
    QString valueLabel() const { return valueLabel_; }
    void setValueLabel(const QString &label);

    // A point of a chart by count; on a chart by time, at the PC's clock time now.
    void append(double y);
    // Points that share one time, as one append and one repaint. A time before the newest
    // point's (the clock set back) starts the trace afresh.
    void appendAt(double time, const double *values, int count);
    // The next point starts a new piece of the trace.
    void breakTrace();
    void clear();
    int count() const { return count_; }
    // Point `i` of those held, 0 the oldest.
    double at(int i) const;
    // Slots of a chart by time, oldest first.
    int slotCount() const { return slots_.Count(); }
    const series::TimeBin &slotAt(int i) const { return slots_.At(i); }
    // Whether a gap lies before slot `i`: no line joins it to the slot before.
    bool gapBeforeSlot(int i) const { return slots_.GapBefore(i); }

    void setManualY(double low, double high);
    void setAutoscaleY();
    bool autoscaleY() const { return valueView_ == ValueView::Fit; }
    void setXLabels(double low, double high);
    bool manualX() const { return manualX_; }
    double xMin() const { return xLow_; }
    double xMax() const { return xHigh_; }
    // The Y range in force: the configured one, the one that fits the points shown, or the one
    // zoomed to.
    std::pair<double, double> visibleYRange() const;
    // The time range shown (a chart by time): the span up to the newest point, or the one zoomed
    // or dragged to.
    ChartRange visibleTimeRange() const;
    ValueView valueView() const { return valueView_; }
    bool followsNewest() const { return !timeHeld_; }

    // The view, as the mouse and the context menu work it.
    void zoomValues(double factor, double about);
    void zoomTime(double factor, double about);
    void pan(double timeShift, double valueShift);
    void fitToData();
    void resetView();

    // The clock-time ticks under the time axis as the chart's present width places them.
    int timeTickCapacity() const;

    QSize sizeHint() const override { return {360, 180}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // What the background pixmap was drawn for.
    struct BackgroundKey {
        QSize size;
        qreal pixelRatio = 0.0;
        double low = 0.0;
        double high = 0.0;
        QString title;
        QString valueLabel;
        bool enabled = false;
        int gridDivisions = 0;
        bool byTime = false;
        double xStart = 0.0;
        double xEnd = 0.0;
        qint64 palette = 0;
        QFont font;
        bool operator==(const BackgroundKey &) const = default;
    };
    BackgroundKey backgroundKeyNow(double low, double high) const;
    void drawBackground(QPainter &painter, const QRect &plot, double low, double high) const;
    void repaintSoon();
    std::pair<double, double> dataRange() const;
    QRect plotRect() const;
    void paintByCount(QPainter &painter, const QRect &plot, double low, double high);
    void paintByTime(QPainter &painter, const QRect &plot, double low, double high);

    std::vector<double> ring_;
    int head_ = 0;  // where the next point goes
    int count_ = 0;
    double span_ = 0.0;
    series::RecentBins slots_;
    double yMin_ = 0.0;
    double yMax_ = 100.0;
    ValueView valueView_ = ValueView::Configured;
    ChartRange zoomedY_;
    bool timeHeld_ = false;
    ChartRange heldTime_;
    bool manualX_ = false;
    double xLow_ = 0.0;
    double xHigh_ = 0.0;
    QColor traceColor_{0x10, 0x60, 0xD0};
    QString title_;
    QString valueLabel_;
    int gridDivisions_ = 5;
    bool dragging_ = false;
    QPoint dragFrom_;
    QBasicTimer repaintTimer_;
    QElapsedTimer sincePaint_;
    QPixmap background_;
    BackgroundKey backgroundKey_;
    QRect backgroundPlot_;
    int tickCapacity_ = 2;
    ChartTexts texts_;
    TraceLines trace_;
};

}  // namespace platform::ui
