#include "platform/ui/widgets/stripchart.h"

#include "platform/series/time_ticks.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::ui {

namespace {

// A wheel notch zooms by this much; scrolling away from the user zooms in.
constexpr double kWheelZoom = 0.8;
constexpr double kShortestTimeView = 1.0;  // seconds

// The PC's clock now on the chart's time scale (local wall clock, seconds from 2000-01-01).
double ClockNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = now.date().toJulianDay() - QDate(2000, 1, 1).toJulianDay();
    return static_cast<double>(days) * 86400.0 + now.time().msecsSinceStartOfDay() / 1000.0;
}

// A range with room: an empty one is widened by one either side.
std::pair<double, double> Widened(double low, double high) {
    if (!(high > low)) {
        return {low - 1.0, high + 1.0};
    }
    return {low, high};
}

}  // namespace

StripChart::StripChart(QWidget *parent) : QWidget(parent) {
    setPoints(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(tr("Wheel: zoom the values (Shift+wheel: the time). Drag: move the view.\n"
                  "Right-click: Fit to data or Configured range. Double-click: configured "
                  "range."));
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

void StripChart::setSpanSeconds(double seconds) {
    span_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    slots_ = series::RecentBins(span_);
    timeHeld_ = false;
    update();
}

void StripChart::setValueLabel(const QString &label) {
    if (label != valueLabel_) {
        valueLabel_ = label;
        update();
    }
}

void StripChart::repaintSoon() {
    // A hidden chart keeps its data only; it is painted in full when shown. A shown one is
    // painted at most kRepaintsPerSecond times a second: at once if it has not been painted for
    // that long, else when the timer set for then fires, whatever arrived meanwhile.
    if (!isVisible() || repaintTimer_.isActive()) {
        return;
    }
    constexpr qint64 kInterval = 1000 / kRepaintsPerSecond;
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kInterval;
    if (since >= kInterval) {
        update();
        return;
    }
    repaintTimer_.start(static_cast<int>(kInterval - since), this);
}

void StripChart::timerEvent(QTimerEvent *event) {
    if (event->timerId() != repaintTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    repaintTimer_.stop();
    update();
}

void StripChart::append(double y) {
    if (span_ > 0.0) {
        appendAt(ClockNow(), &y, 1);
        return;
    }
    ring_[static_cast<std::size_t>(head_)] = y;
    head_ = (head_ + 1) % points();
    count_ = std::min(count_ + 1, points());
    repaintSoon();
}

void StripChart::appendAt(double time, const double *values, int count) {
    if (values == nullptr || count <= 0 || !std::isfinite(time)) {
        return;
    }
    for (int k = 0; k < count; ++k) {
        ring_[static_cast<std::size_t>(head_)] = values[k];
        head_ = (head_ + 1) % points();
    }
    count_ = std::min(count_ + count, points());
    if (span_ <= 0.0) {
        repaintSoon();
        return;
    }
    if (slots_.Add(time, values, count)) {
        repaintSoon();
    }
}

void StripChart::breakTrace() {
    slots_.Gap();
}

void StripChart::clear() {
    head_ = 0;
    count_ = 0;
    slots_.Clear();
    update();
}

double StripChart::at(int i) const {
    const int oldest = (head_ - count_ + points()) % points();
    return ring_[static_cast<std::size_t>((oldest + i) % points())];
}

void StripChart::setManualY(double low, double high) {
    valueView_ = ValueView::Configured;
    yMin_ = low;
    yMax_ = high;
    update();
}

void StripChart::setAutoscaleY() {
    valueView_ = ValueView::Fit;
    update();
}

void StripChart::setXLabels(double low, double high) {
    manualX_ = true;
    xLow_ = low;
    xHigh_ = high;
    update();
}

ChartRange StripChart::visibleTimeRange() const {
    if (timeHeld_) {
        return heldTime_;
    }
    const double newest = slots_.Count() > 0 ? slotAt(slots_.Count() - 1).firstTime : ClockNow();
    return {newest - span_, newest};
}

std::pair<double, double> StripChart::dataRange() const {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    if (span_ > 0.0) {
        const ChartRange shown = visibleTimeRange();
        for (int i = 0; i < slots_.Count(); ++i) {
            const series::TimeBin &slot = slotAt(i);
            if (slot.firstTime >= shown.low && slot.firstTime <= shown.high) {
                low = std::min(low, slot.least);
                high = std::max(high, slot.greatest);
            }
        }
    } else {
        for (int i = 0; i < count_; ++i) {
            const double y = at(i);
            if (std::isfinite(y)) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
    }
    if (!(low <= high)) {
        return {yMin_, yMax_};  // nothing to fit: the configured range
    }
    return Widened(low, high);
}

std::pair<double, double> StripChart::visibleYRange() const {
    switch (valueView_) {
    case ValueView::Fit: return dataRange();
    case ValueView::Zoomed: return {zoomedY_.low, zoomedY_.high};
    case ValueView::Configured: break;
    }
    return {yMin_, yMax_};
}

void StripChart::zoomValues(double factor, double about) {
    if (!(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(about)) {
        return;
    }
    const auto [low, high] = visibleYRange();
    const double newLow = about + (low - about) * factor;
    const double newHigh = about + (high - about) * factor;
    if (!(newHigh - newLow > 1e-9 * std::max(1.0, std::abs(about))) || !std::isfinite(newLow) ||
        !std::isfinite(newHigh)) {
        return;
    }
    zoomedY_ = {newLow, newHigh};
    valueView_ = ValueView::Zoomed;
    update();
}

void StripChart::zoomTime(double factor, double about) {
    if (span_ <= 0.0 || !(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(about)) {
        return;
    }
    const ChartRange shown = visibleTimeRange();
    const ChartRange zoomed = {about + (shown.low - about) * factor,
                               about + (shown.high - about) * factor};
    if (!(zoomed.high - zoomed.low >= kShortestTimeView)) {
        return;
    }
    heldTime_ = zoomed;
    timeHeld_ = true;
    update();
}

void StripChart::pan(double timeShift, double valueShift) {
    if (std::isfinite(valueShift) && valueShift != 0.0) {
        const auto [low, high] = visibleYRange();
        zoomedY_ = {low + valueShift, high + valueShift};
        valueView_ = ValueView::Zoomed;
    }
    if (span_ > 0.0 && std::isfinite(timeShift) && timeShift != 0.0) {
        const ChartRange shown = visibleTimeRange();
        heldTime_ = {shown.low + timeShift, shown.high + timeShift};
        timeHeld_ = true;
    }
    update();
}

void StripChart::fitToData() {
    valueView_ = ValueView::Fit;
    update();
}

void StripChart::resetView() {
    valueView_ = ValueView::Configured;
    timeHeld_ = false;
    update();
}

QRect StripChart::plotRect() const {
    const QFontMetrics metrics = fontMetrics();
    const auto [low, high] = visibleYRange();
    const int numbers = std::max(metrics.horizontalAdvance(QString::number(low, 'g', 6)),
                                 metrics.horizontalAdvance(QString::number(high, 'g', 6)));
    const int axisName = valueLabel_.isEmpty() ? 0 : metrics.height() + 4;
    const int left = numbers + axisName + 12;
    const int top = title_.isEmpty() ? metrics.height() / 2 + 2 : metrics.height() + 6;
    const int bottom = metrics.height() + 6;
    return {left, top, std::max(10, width() - left - 14), std::max(10, height() - top - bottom)};
}

int StripChart::timeTickCapacity() const {
    const int label = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 16;
    return std::max(2, plotRect().width() / label);
}

StripChart::BackgroundKey StripChart::backgroundKeyNow(double low, double high) const {
    BackgroundKey key;
    key.size = size();
    key.pixelRatio = devicePixelRatioF();
    key.low = low;
    key.high = high;
    key.title = title_;
    key.valueLabel = valueLabel_;
    key.enabled = isEnabled();
    key.gridDivisions = gridDivisions_;
    key.byTime = span_ > 0.0;
    key.xStart = manualX_ ? xLow_ : 0.0;
    key.xEnd = manualX_ ? xHigh_ : points() - 1;
    key.palette = palette().cacheKey();
    key.font = font();
    return key;
}

void StripChart::drawBackground(QPainter &painter, const QRect &plot, double low,
                                double high) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QFontMetrics metrics = fontMetrics();
    painter.fillRect(plot, enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    const QColor gridColor = pal.color(QPalette::Mid).lighter(125);
    const QColor textColor =
        pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(textColor);
    if (!title_.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRect(plot.left(), 2, plot.width(), metrics.height() + 2),
                         Qt::AlignHCenter | Qt::AlignTop, title_);
        painter.setFont(font());
    }
    if (!valueLabel_.isEmpty()) {
        painter.save();
        painter.translate(2, plot.center().y());
        painter.rotate(-90);
        painter.drawText(QRect(-plot.height() / 2, 0, plot.height(), metrics.height()),
                         Qt::AlignCenter, valueLabel_);
        painter.restore();
    }
    const int numbersRight = plot.left() - 6;
    for (int division = 0; division <= gridDivisions_; ++division) {
        const double fraction = static_cast<double>(division) / gridDivisions_;
        const int y = plot.bottom() - static_cast<int>(std::lround(fraction * plot.height()));
        painter.setPen(QPen(gridColor, 1, division == 0 ? Qt::SolidLine : Qt::DotLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(textColor);
        painter.drawText(QRect(0, y - metrics.height() / 2, numbersRight, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(low + fraction * (high - low), 'g', 6));
    }
    if (span_ <= 0.0) {
        // A chart by count: its step grid and the numbers at its ends do not move either.
        for (int division = 0; division <= gridDivisions_; ++division) {
            const double fraction = static_cast<double>(division) / gridDivisions_;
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
    }
    painter.setPen(QPen(pal.color(QPalette::Dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

void StripChart::paintEvent(QPaintEvent *) {
    sincePaint_.start();
    const auto [low, high] = visibleYRange();
    BackgroundKey key = backgroundKeyNow(low, high);
    if (background_.isNull() || !(key == backgroundKey_)) {
        backgroundPlot_ = plotRect();
        tickCapacity_ = timeTickCapacity();
        background_ = QPixmap(key.size * key.pixelRatio);
        background_.setDevicePixelRatio(key.pixelRatio);
        background_.fill(Qt::transparent);
        QPainter backgroundPainter(&background_);
        drawBackground(backgroundPainter, backgroundPlot_, low, high);
        backgroundKey_ = std::move(key);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
    painter.setFont(font());
    const QRect plot = backgroundPlot_;
    if (!(high > low)) {
        return;
    }
    if (span_ > 0.0) {
        paintByTime(painter, plot, low, high);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        paintByCount(painter, plot, low, high);
    }
    if (valueView_ != ValueView::Configured || timeHeld_) {
        painter.setClipping(false);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        const QStaticText &note = texts_.Get(timeHeld_ ? tr("held view: double-click to follow")
                                                       : tr("double-click: configured range"),
                                             font());
        painter.drawStaticText(plot.right() - 4 - static_cast<int>(std::ceil(note.size().width())),
                               plot.top() + 2, note);
    }
}

void StripChart::paintByCount(QPainter &painter, const QRect &plot, double low, double high) {
    if (count_ == 0) {
        return;
    }
    const QPalette &pal = palette();
    painter.setClipRect(plot.adjusted(1, 1, -1, -1));
    const QColor trace = isEnabled() ? traceColor_ : pal.color(QPalette::Disabled, QPalette::Text);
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

void StripChart::paintByTime(QPainter &painter, const QRect &plot, double low, double high) {
    const QPalette &pal = palette();
    const QColor gridColor = pal.color(QPalette::Mid).lighter(125);
    const QColor textColor =
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const ChartRange shown = visibleTimeRange();
    const double perSecond = plot.width() / (shown.high - shown.low);
    // Pixel coordinates, held within what an int and the clipping take however far a zoomed or
    // dragged view puts a point.
    auto toPixel = [](double at) {
        return static_cast<int>(std::floor(std::clamp(at, -1.0e6, 1.0e6)));
    };
    auto toX = [&](double time) { return toPixel(plot.left() + (time - shown.low) * perSecond); };
    const QPen tickPen(gridColor, 0, Qt::DotLine);
    for (const series::TimeTick &tick : series::TimeTicks(shown.low, shown.high, tickCapacity_)) {
        const int x = toX(tick.time);
        painter.setPen(tickPen);
        painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
        painter.setPen(textColor);
        const QStaticText &label = texts_.Get(QString::fromStdString(tick.label), font());
        const int labelWidth = static_cast<int>(std::ceil(label.size().width()));
        const int left = std::clamp(x - labelWidth / 2, plot.left() - 4, width() - labelWidth - 1);
        painter.drawStaticText(left, plot.bottom() + 3, label);
    }
    const int slotCount = slots_.Count();
    if (slotCount == 0) {
        return;
    }
    painter.setClipRect(plot.adjusted(1, 1, -1, -1));
    const QColor trace = isEnabled() ? traceColor_ : pal.color(QPalette::Disabled, QPalette::Text);
    QPen tracePen(trace, 1);
    tracePen.setCosmetic(true);
    painter.setPen(tracePen);
    const double scale = plot.height() / (high - low);
    auto toY = [&, low = low](double value) {
        return toPixel(plot.bottom() - (value - low) * scale + 0.5);
    };
    // From the last slot before the window to the first after it.
    int from = 0;
    while (from + 1 < slotCount && slotAt(from + 1).firstTime <= shown.low) {
        ++from;
    }
    trace_.Begin();
    for (int i = from; i < slotCount; ++i) {
        const series::TimeBin &slot = slotAt(i);
        trace_.Add(toX(slot.firstTime), toY(slot.first), toY(slot.least), toY(slot.greatest),
                   toY(slot.last), i == from || gapBeforeSlot(i));
        if (slot.firstTime > shown.high) {
            break;
        }
    }
    trace_.End();
    painter.drawLines(trace_.Lines().data(), static_cast<int>(trace_.Lines().size()));
    painter.drawPoints(trace_.Points().data(), static_cast<int>(trace_.Points().size()));
}

void StripChart::wheelEvent(QWheelEvent *event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    const QRect plot = plotRect();
    const double factor = std::pow(kWheelZoom, notches);
    const QPointF at = event->position();
    if ((event->modifiers() & Qt::ShiftModifier) != 0 && span_ > 0.0) {
        const ChartRange shown = visibleTimeRange();
        const double fraction = std::clamp((at.x() - plot.left()) / plot.width(), 0.0, 1.0);
        zoomTime(factor, shown.low + fraction * (shown.high - shown.low));
    } else {
        const auto [low, high] = visibleYRange();
        const double fraction = std::clamp((plot.bottom() - at.y()) / plot.height(), 0.0, 1.0);
        zoomValues(factor, low + fraction * (high - low));
    }
    event->accept();
}

void StripChart::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint now = event->position().toPoint();
    const QPoint moved = now - dragFrom_;
    dragFrom_ = now;
    const QRect plot = plotRect();
    const auto [low, high] = visibleYRange();
    const double valueShift = moved.y() * (high - low) / plot.height();
    double timeShift = 0.0;
    if (span_ > 0.0) {
        const ChartRange shown = visibleTimeRange();
        timeShift = -moved.x() * (shown.high - shown.low) / plot.width();
    }
    pan(timeShift, valueShift);
    event->accept();
}

void StripChart::mouseReleaseEvent(QMouseEvent *event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        unsetCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StripChart::mouseDoubleClickEvent(QMouseEvent *event) {
    resetView();
    event->accept();
}

void StripChart::contextMenuEvent(QContextMenuEvent *event) {
    // Not exec(): a menu's own loop would hold the caller while it is open; popup() returns
    // at once and the event loop, timers included, runs on.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Fit to data"), this, &StripChart::fitToData);
    menu->addAction(tr("Configured range"), this, &StripChart::resetView);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace platform::ui
