// The picture of the traces: axes with time and value labels, the traces drawn per pixel
// column from their bins, and the legend. The window and the PNG/SVG writers paint the same.
#pragma once

#include "trace_loading.h"

#include <QRect>
#include <vector>

class QPainter;

// The ranges shown. Times in seconds as the reader gives them (shown as UTC, so as written).
struct PlotView {
    double firstTime = 0.0;
    double lastTime = 60.0;
    double least = 0.0;
    double greatest = 1.0;
};

// Every sample of every trace in view: the time axis from the first sample to the last, the
// value axis with a twentieth of its span to spare above and below.
PlotView FittedView(const std::vector<Trace> &traces);

// Where the traces go in a picture of `size`: inside the margins for the labels.
QRect PlotArea(const QRect &picture);

// Paints the whole picture into `picture`. A pause longer than `gapSeconds` between samples
// is left open.
void PaintPlot(QPainter &painter, const QRect &picture, const std::vector<Trace> &traces,
               const PlotView &view, double gapSeconds);

// "15-12-2026 12:46:28".
QString TimeText(double seconds);
