#include "platform/ui/stripchart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform::ui {

StripChart::StripChart(QWidget *parent) : QWidget(parent) {
    setPoints(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StripChart::setPoints(int points) {
    ring_.assign(static_cast<std::size_t>(std::clamp(points, 2, 100000)), 0.0);
    head_ = 0;
    count_ = 0;
    update();
}

void StripChart::setYMin(double value) {
    yMin_ = value;
    update();
}

void StripChart::setYMax(double value) {
    yMax_ = value;
    update();
}

void StripChart::setTraceColor(const QColor &color) {
    traceColor_ = color;
    update();
}

void StripChart::setTitle(const QString &title) {
    title_ = title;
    update();
}

void StripChart::setGridDivisions(int divisions) {
    gridDivisions_ = std::clamp(divisions, 1, 20);
    update();
}

void StripChart::append(double y) {
    ring_[static_cast<std::size_t>(head_)] = y;
    head_ = (head_ + 1) % points();
    count_ = std::min(count_ + 1, points());
    update();
}

void StripChart::clear() {
    head_ = 0;
    count_ = 0;
    update();
}

double StripChart::at(int i) const {
    const int oldest = (head_ - count_ + points()) % points();
    return ring_[static_cast<std::size_t>((oldest + i) % points())];
}

void StripChart::setManualY(double low, double high) {
    autoscale_ = false;
    yMin_ = low;
    yMax_ = high;
    update();
}

void StripChart::setAutoscaleY() {
    autoscale_ = true;
    update();
}

void StripChart::setXLabels(double low, double high) {
    manualX_ = true;
    xLow_ = low;
    xHigh_ = high;
    update();
}

std::pair<double, double> StripChart::visibleYRange() const {
    if (!autoscale_ || count_ == 0) {
        return {yMin_, yMax_};
    }
    double low = at(0);
    double high = low;
    for (int i = 1; i < count_; ++i) {
        const double y = at(i);
        if (std::isfinite(y)) {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    return {low, high};
}

void StripChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QFontMetrics metrics = fontMetrics();
    const auto [low, high] = visibleYRange();

    // Room for the value labels on the left, the title on top and the time labels below.
    const int left = std::max(metrics.horizontalAdvance(QString::number(low, 'g', 6)),
                              metrics.horizontalAdvance(QString::number(high, 'g', 6))) +
                     12;
    const int top = title_.isEmpty() ? metrics.height() / 2 + 2 : metrics.height() + 6;
    const int bottom = metrics.height() + 6;
    const QRect plot(left, top, std::max(10, width() - left - 10),
                     std::max(10, height() - top - bottom));

    painter.fillRect(plot, enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    const QColor gridColor = pal.color(QPalette::Mid).lighter(125);
    const QColor textColor =
        pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(textColor);
    if (!title_.isEmpty()) {
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(plot.left(), 2, plot.width(), metrics.height() + 2),
                         Qt::AlignHCenter | Qt::AlignTop, title_);
        painter.setFont(font());
    }

    for (int division = 0; division <= gridDivisions_; ++division) {
        const double fraction = static_cast<double>(division) / gridDivisions_;
        const int y = plot.bottom() - static_cast<int>(std::lround(fraction * plot.height()));
        painter.setPen(QPen(gridColor, 1, division == 0 ? Qt::SolidLine : Qt::DotLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(textColor);
        painter.drawText(QRect(0, y - metrics.height() / 2, left - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(low + fraction * (high - low), 'g', 6));
        const int x = plot.left() + static_cast<int>(std::lround(fraction * plot.width()));
        painter.setPen(QPen(gridColor, 1, Qt::DotLine));
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    painter.setPen(textColor);
    const double xStart = manualX_ ? xLow_ : 0.0;
    const double xEnd = manualX_ ? xHigh_ : points() - 1;
    painter.drawText(QRect(plot.left(), plot.bottom() + 3, plot.width() / 2, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, QString::number(xStart, 'g', 6));
    painter.drawText(
        QRect(plot.center().x(), plot.bottom() + 3, plot.width() / 2, metrics.height()),
        Qt::AlignRight | Qt::AlignTop, QString::number(xEnd, 'g', 6));

    painter.setPen(QPen(pal.color(QPalette::Dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    if (count_ == 0 || !(high > low)) {
        return;
    }
    painter.setClipRect(plot.adjusted(1, 1, -1, -1));
    const QColor trace = enabled ? traceColor_ : pal.color(QPalette::Disabled, QPalette::Text);
    painter.setPen(QPen(trace, 1.6));
    // The newest point sits at the right edge once the chart is full; before that the trace
    // grows from the left, one step per point.
    const double step = static_cast<double>(plot.width()) / (points() - 1);
    const double scale = plot.height() / (high - low);
    // `low` is captured by an init-capture: clang before 16 cannot capture a structured binding.
    auto toY = [&, low = low](double value) { return plot.bottom() - (value - low) * scale; };
    const int columns = plot.width();
    if (count_ <= 2 * columns) {
        QPainterPath path;
        for (int i = 0; i < count_; ++i) {
            const QPointF point(plot.left() + i * step, toY(at(i)));
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        painter.drawPath(path);
        if (count_ == 1) {
            painter.drawPoint(QPointF(plot.left(), toY(at(0))));
        }
        return;
    }
    // More points than columns: one vertical stroke per column from its lowest to its highest
    // point keeps every peak visible at a cost bounded by the chart's width.
    int i = 0;
    for (int column = 0; column <= columns && i < count_; ++column) {
        double columnLow = at(i);
        double columnHigh = columnLow;
        while (i < count_ && i * step < column + 1) {
            columnLow = std::min(columnLow, at(i));
            columnHigh = std::max(columnHigh, at(i));
            ++i;
        }
        const double x = plot.left() + column;
        painter.drawLine(QPointF(x, toY(columnLow)), QPointF(x, toY(columnHigh)));
    }
}

}  // namespace platform::ui
