#include "plot_picture.h"

#include "platform/series/series.h"

#include <QColor>
#include <QDateTime>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kLeftMargin = 80;
constexpr int kRightMargin = 20;
constexpr int kTopMargin = 20;
constexpr int kBottomMargin = 56;

const std::array<QColor, 8> kTraceColors = {
    QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),   QColor(255, 127, 14),
    QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(23, 190, 207)};

QDateTime AsWritten(double seconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), Qt::UTC);
}

// 1, 2 or 5 times a power of ten, so that `span` takes at most `most` steps.
double ValueStep(double span, int most) {
    const double raw = span / std::max(most, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= factor * power) return factor * power;
    }
    return 10.0 * power;
}

class Mapping {
public:
    Mapping(const QRect &area, const PlotView &view) : area_(area), view_(view) {}
    double X(double time) const {
        return area_.left() +
               (time - view_.firstTime) / (view_.lastTime - view_.firstTime) * area_.width();
    }
    double Y(double value) const {
        return area_.bottom() -
               (value - view_.least) / (view_.greatest - view_.least) * area_.height();
    }

private:
    QRect area_;
    PlotView view_;
};

void PaintTimeAxis(QPainter &painter, const QRect &area, const PlotView &view, const Mapping &map) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int most = std::max(2, area.width() / (metrics.horizontalAdvance("00:00:00") + 40));
    const double step = platform::series::TickStep(view.firstTime, view.lastTime, most);
    if (step <= 0.0) return;
    const QString format = step >= 86400 ? "dd-MM-yyyy" : (step >= 60 ? "HH:mm" : "HH:mm:ss");
    QDate lastDate;
    for (double tick = std::ceil(view.firstTime / step) * step; tick <= view.lastTime;
         tick += step) {
        const double x = map.X(tick);
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 4));
        const QDateTime when = AsWritten(tick);
        QString label = when.toString(format);
        // Clock times get their date under the first of them and wherever the day changes.
        if (step < 86400 && when.date() != lastDate) {
            label += "\n" + when.toString("dd-MM-yyyy");
            lastDate = when.date();
        }
        const QRectF box(x - 60, area.bottom() + 6, 120, 2.2 * metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

int Decimals(double step) {
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

void PaintValueAxis(QPainter &painter, const QRect &area, const PlotView &view,
                    const Mapping &map) {
    const QFontMetrics metrics = painter.fontMetrics();
    const double step =
        ValueStep(view.greatest - view.least, std::max(2, area.height() / (3 * metrics.height())));
    for (double tick = std::ceil(view.least / step) * step; tick <= view.greatest + step * 1e-9;
         tick += step) {
        const double y = map.Y(tick);
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(area.left() - 4, y), QPointF(area.left(), y));
        const QRectF box(0, y - metrics.height(), area.left() - 8, 2 * metrics.height());
        painter.drawText(
            box, Qt::AlignRight | Qt::AlignVCenter,
            QString::number(std::abs(tick) < step * 1e-9 ? 0.0 : tick, 'f', Decimals(step)));
    }
}

// One trace: per pixel column a stroke from its least to its greatest value, and a line from
// the last value of the column before to the first of this one, unless a gap lies between.
void PaintTrace(QPainter &painter, const Trace &trace, const Mapping &map, double gapSeconds) {
    using platform::series::TimeBin;
    const platform::series::RangeBins &bins = trace.hasCloser ? trace.closer : trace.overview;
    std::vector<QLineF> lines;
    std::vector<QPointF> points;
    struct Column {
        long x = 0;
        TimeBin bin;
    };
    bool havePrevious = false;
    Column previous;
    Column current;
    bool haveCurrent = false;
    const auto flush = [&] {
        const double x = static_cast<double>(current.x) + 0.5;
        const TimeBin &bin = current.bin;
        lines.emplace_back(x, map.Y(bin.least), x, map.Y(bin.greatest));
        points.emplace_back(x, map.Y(bin.least));
        if (havePrevious && bin.firstTime - previous.bin.lastTime <= gapSeconds) {
            lines.emplace_back(static_cast<double>(previous.x) + 0.5, map.Y(previous.bin.last), x,
                               map.Y(bin.first));
        }
        previous = current;
        havePrevious = true;
    };
    for (const TimeBin &bin : bins.Bins()) {
        if (bin.Empty()) continue;
        const double middle = 0.5 * (bin.firstTime + bin.lastTime);
        const auto x = static_cast<long>(std::floor(map.X(middle)));
        if (haveCurrent && x == current.x) {
            current.bin.Merge(bin);
            continue;
        }
        if (haveCurrent) flush();
        current = Column{x, bin};
        haveCurrent = true;
    }
    if (haveCurrent) flush();
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter.drawPoints(points.data(), static_cast<int>(points.size()));
}

void PaintLegend(QPainter &painter, const QRect &area, const std::vector<Trace> &traces) {
    const QFontMetrics metrics = painter.fontMetrics();
    int widest = 0;
    std::vector<QString> texts;
    for (const Trace &trace : traces) {
        texts.push_back(QString::fromStdString(trace.name) +
                        QString(" (%1 samples)").arg(trace.overview.Samples()));
        widest = std::max(widest, metrics.horizontalAdvance(texts.back()));
    }
    const int row = metrics.height() + 2;
    const QRect box(area.right() - widest - 44, area.top() + 8, widest + 36,
                    row * static_cast<int>(traces.size()) + 8);
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const int y = box.top() + 4 + row * static_cast<int>(i) + row / 2;
        painter.setPen(QPen(kTraceColors[i % kTraceColors.size()], 2));
        painter.drawLine(box.left() + 6, y, box.left() + 24, y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + 30, y - row / 2, widest + 4, row),
                         Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    }
}

}  // namespace

QString TimeText(double seconds) {
    return AsWritten(seconds).toString("dd-MM-yyyy HH:mm:ss");
}

PlotView FittedView(const std::vector<Trace> &traces) {
    // Every trace's extent in one (the last value of which means nothing here).
    platform::series::TimeBin all;
    for (const Trace &trace : traces) {
        all.Merge(trace.overview.Extent());
    }
    PlotView view;
    if (all.Empty()) return view;
    view.firstTime = all.firstTime;
    view.lastTime = all.lastTime;
    if (all.lastTime == all.firstTime) {
        view.firstTime -= 30.0;
        view.lastTime += 30.0;
    }
    const double span = all.greatest - all.least;
    const double spare = span > 0.0 ? span / 20.0 : std::max(1.0, std::abs(all.least) / 20.0);
    view.least = all.least - spare;
    view.greatest = all.greatest + spare;
    return view;
}

QRect PlotArea(const QRect &picture) {
    return picture.adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

void PaintPlot(QPainter &painter, const QRect &picture, const std::vector<Trace> &traces,
               const PlotView &view, double gapSeconds) {
    painter.fillRect(picture, Qt::white);
    const QRect area = PlotArea(picture);
    const Mapping map(area, view);
    PaintTimeAxis(painter, area, view, map);
    PaintValueAxis(painter, area, view, map);
    painter.setPen(Qt::black);
    painter.drawRect(area);
    painter.save();
    painter.setClipRect(area);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        painter.setPen(QPen(kTraceColors[i % kTraceColors.size()], 1.0));
        PaintTrace(painter, traces[i], map, gapSeconds);
    }
    painter.restore();
    if (!traces.empty()) PaintLegend(painter, area, traces);
}
