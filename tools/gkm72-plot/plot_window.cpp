#include "plot_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// How long after the last zoom or pan the files are read again for a closer view.
constexpr int kRereadDelayMs = 250;
// The closest view of the time axis, across it.
constexpr double kClosestSpanSeconds = 1.0;

}  // namespace

PlotWindow::PlotWindow(std::vector<Trace> &traces, double gapSeconds)
    : traces_(traces), gapSeconds_(gapSeconds), view_(FittedView(traces)) {
    rereadTimer_.setSingleShot(true);
    rereadTimer_.setInterval(kRereadDelayMs);
    connect(&rereadTimer_, &QTimer::timeout, this, [this] { ReadCloser(); });
    QStringList names;
    for (const Trace &trace : traces_)
        names << QString::fromStdString(trace.name);
    setWindowTitle("gkm72-plot: " + names.join(", "));
    setMouseTracking(false);
}

void PlotWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    PaintPlot(painter, rect(), traces_, view_, gapSeconds_);
}

void PlotWindow::wheelEvent(QWheelEvent *event) {
    const double factor = std::pow(0.8, event->angleDelta().y() / 120.0);
    const QRect area = PlotArea(rect());
    const QPointF at = event->position();
    if (event->modifiers() & Qt::ShiftModifier) {
        const double fraction = (area.bottom() - at.y()) / std::max(1, area.height());
        const double pivot = view_.least + fraction * (view_.greatest - view_.least);
        view_.least = pivot - (pivot - view_.least) * factor;
        view_.greatest = pivot + (view_.greatest - pivot) * factor;
    } else {
        const double fraction = (at.x() - area.left()) / std::max(1, area.width());
        const double pivot = view_.firstTime + fraction * (view_.lastTime - view_.firstTime);
        // Not closer than a second across the whole axis: the files hold whole seconds. A fast
        // turn brings several notches in one event, so the limit bounds the factor, not the
        // span before it.
        const double span = view_.lastTime - view_.firstTime;
        const double closest = std::min(1.0, kClosestSpanSeconds / std::max(span, 1e-9));
        const double bounded = std::max(factor, closest);
        if (bounded == 1.0) return;
        view_.firstTime = pivot - (pivot - view_.firstTime) * bounded;
        view_.lastTime = pivot + (view_.lastTime - pivot) * bounded;
    }
    ViewChanged();
    event->accept();
}

void PlotWindow::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragFrom_ = event->position().toPoint();
    dragView_ = view_;
}

void PlotWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) return;
    const QRect area = PlotArea(rect());
    const QPoint moved = event->position().toPoint() - dragFrom_;
    const double secondsPerPixel =
        (dragView_.lastTime - dragView_.firstTime) / std::max(1, area.width());
    const double valuePerPixel =
        (dragView_.greatest - dragView_.least) / std::max(1, area.height());
    view_.firstTime = dragView_.firstTime - moved.x() * secondsPerPixel;
    view_.lastTime = dragView_.lastTime - moved.x() * secondsPerPixel;
    view_.least = dragView_.least + moved.y() * valuePerPixel;
    view_.greatest = dragView_.greatest + moved.y() * valuePerPixel;
    ViewChanged();
}

void PlotWindow::mouseReleaseEvent(QMouseEvent *) {
    dragging_ = false;
}

void PlotWindow::mouseDoubleClickEvent(QMouseEvent *) {
    view_ = FittedView(traces_);
    ViewChanged();
}

// Redraws at once from the bins at hand, and reads closer bins a moment later when the time
// axis now shows less than two of the overview's bins per pixel column.
void PlotWindow::ViewChanged() {
    update();
    rereadTimer_.start();
}

void PlotWindow::ReadCloser() {
    const double span = view_.lastTime - view_.firstTime;
    const double secondsPerPixel = span / std::max(1, PlotArea(rect()).width());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (Trace &trace : traces_) {
        if (trace.overview.BinWidth() <= secondsPerPixel / 2.0) {
            trace.hasCloser = false;  // the overview is fine enough
            continue;
        }
        if (trace.hasCloser && trace.closer.Start() <= view_.firstTime &&
            trace.closer.End() >= view_.lastTime &&
            trace.closer.BinWidth() <= secondsPerPixel / 2.0) {
            continue;  // read already, for a range around this one
        }
        // A view's span to either side, so that panning a little needs no new reading.
        trace.closer = platform::series::RangeBins(view_.firstTime - span, view_.lastTime + span);
        trace.hasCloser = ReadTrace(trace.path, trace.closer, nullptr).empty();
    }
    QGuiApplication::restoreOverrideCursor();
    update();
}
