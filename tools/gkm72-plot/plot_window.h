// The plot in a window: the wheel zooms the time axis about the pointer (with Shift the value
// axis), dragging pans, a double click fits every sample again. A view closer than the
// overview's bins can show is read again from the files, a moment after the last zoom or pan.
#pragma once

#include "plot_picture.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <vector>

class PlotWindow : public QWidget {
public:
    PlotWindow(std::vector<Trace> &traces, double gapSeconds);

    // The ranges shown now.
    const PlotView &View() const { return view_; }
    // True from a zoom or pan until the files have been read again for it.
    bool RereadPending() const { return rereadTimer_.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void ViewChanged();
    void ReadCloser();

    std::vector<Trace> &traces_;
    double gapSeconds_;
    PlotView view_;
    QTimer rereadTimer_;
    bool dragging_ = false;
    QPoint dragFrom_;
    PlotView dragView_;
};
