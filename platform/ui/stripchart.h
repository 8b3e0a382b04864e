// A strip chart: one trace of the latest `points` values, scrolling left as points arrive.
// The points sit in a ring buffer sized once from the resource, so appending is O(1) and never
// allocates; a repaint draws only the points held, and at most two line ends per pixel column
// when there are more points than columns.
#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

namespace platform::ui {

class StripChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int points READ points WRITE setPoints)
    Q_PROPERTY(double yMin READ yMin WRITE setYMin)
    Q_PROPERTY(double yMax READ yMax WRITE setYMax)
    Q_PROPERTY(QColor traceColor READ traceColor WRITE setTraceColor)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(int gridDivisions READ gridDivisions WRITE setGridDivisions)
public:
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

    void append(double y);
    void clear();
    int count() const { return count_; }
    // Point `i` of those held, 0 the oldest.
    double at(int i) const;

    void setManualY(double low, double high);
    void setAutoscaleY();
    bool autoscaleY() const { return autoscale_; }
    void setXLabels(double low, double high);
    bool manualX() const { return manualX_; }
    double xMin() const { return xLow_; }
    double xMax() const { return xHigh_; }
    // The Y range in force: the manual one, or the one autoscaling gives for the points held.
    std::pair<double, double> visibleYRange() const;

    QSize sizeHint() const override { return {360, 180}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> ring_;
    int head_ = 0;  // where the next point goes
    int count_ = 0;
    double yMin_ = 0.0;
    double yMax_ = 100.0;
    bool autoscale_ = false;
    bool manualX_ = false;
    double xLow_ = 0.0;
    double xHigh_ = 0.0;
    QColor traceColor_{0x10, 0x60, 0xD0};
    QString title_;
    int gridDivisions_ = 5;
};

}  // namespace platform::ui
