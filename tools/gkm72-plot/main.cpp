// gkm72-plot: the data files that gkm72 records, plotted value against time, in a window or
// written as a PNG or SVG picture without one.
#include "options.h"
#include "plot_picture.h"
#include "plot_window.h"
#include "trace_loading.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Reads every file; false (each fault said on stderr) when one of them cannot be plotted.
bool ReadTraces(const Options &options, std::vector<Trace> &traces) {
    bool allRead = true;
    traces.resize(options.files.size());
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        Trace &trace = traces[i];
        trace.path = options.files[i];
        trace.name = QFileInfo(QString::fromStdString(trace.path)).fileName().toStdString();
        const std::string fault = ReadTrace(trace.path, trace.overview, &trace.malformed);
        if (!fault.empty()) {
            std::fprintf(stderr, "gkm72-plot: %s: %s\n", trace.path.c_str(), fault.c_str());
            allRead = false;
            continue;
        }
        if (trace.malformed > 0) {
            std::fprintf(stderr, "gkm72-plot: %s: %lld %s not a sample, skipped\n",
                         trace.path.c_str(), static_cast<long long>(trace.malformed),
                         trace.malformed == 1 ? "line was" : "lines were");
        }
        if (trace.overview.Extent().Empty()) {
            std::fprintf(stderr, "gkm72-plot: %s: no samples\n", trace.path.c_str());
        }
    }
    return allRead;
}

void PrintRanges(const std::vector<Trace> &traces, const PlotView &view) {
    std::printf("time axis: %.0f to %.0f (%s to %s)\n", view.firstTime, view.lastTime,
                qPrintable(TimeText(view.firstTime)), qPrintable(TimeText(view.lastTime)));
    std::printf("value axis: %.10g to %.10g\n", view.least, view.greatest);
    for (const Trace &trace : traces) {
        const platform::series::TimeBin &extent = trace.overview.Extent();
        std::printf("%s: %lld samples, %lld lines skipped", trace.path.c_str(),
                    static_cast<long long>(trace.overview.Samples()),
                    static_cast<long long>(trace.malformed));
        if (!extent.Empty()) {
            std::printf(", time %lld to %lld, value %.10g to %.10g",
                        static_cast<long long>(extent.firstTime),
                        static_cast<long long>(extent.lastTime), extent.least, extent.greatest);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

bool WritePng(const Options &options, const std::vector<Trace> &traces, const PlotView &view) {
    QImage image(options.width, options.height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintPlot(painter, image.rect(), traces, view, options.gapSeconds);
    }
    if (!image.save(QString::fromStdString(options.png), "PNG")) {
        std::fprintf(stderr, "gkm72-plot: %s: cannot write the picture\n", options.png.c_str());
        return false;
    }
    return true;
}

bool WriteSvg(const Options &options, const std::vector<Trace> &traces, const PlotView &view) {
    QSvgGenerator svg;
    svg.setFileName(QString::fromStdString(options.svg));
    svg.setSize(QSize(options.width, options.height));
    svg.setViewBox(QRect(0, 0, options.width, options.height));
    svg.setTitle("gkm72-plot");
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "gkm72-plot: %s: cannot write the picture\n", options.svg.c_str());
        return false;
    }
    PaintPlot(painter, QRect(0, 0, options.width, options.height), traces, view,
              options.gapSeconds);
    painter.end();
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const auto code = ParseOptions(argc, argv, options)) return *code;
    const bool toFiles = !options.png.empty() || !options.svg.empty();

    if (!toFiles && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "gkm72-plot: no display for a window (use --png or --svg, or set DISPLAY)\n");
        return kExitNoDisplay;
    }
    // The files first: what is wrong with them is said before Qt says anything.
    std::vector<Trace> traces;
    if (!ReadTraces(options, traces)) return kExitFileFault;
    const PlotView view = FittedView(traces);
    if (options.printRanges) PrintRanges(traces, view);

    std::unique_ptr<QGuiApplication> application;
    if (toFiles) {
        // A picture needs no display: without a platform named, the offscreen one draws it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QApplication>(argc, argv);
    }
    if (toFiles) {
        bool written = true;
        if (!options.png.empty()) written = WritePng(options, traces, view) && written;
        if (!options.svg.empty()) written = WriteSvg(options, traces, view) && written;
        return written ? kExitOk : kExitFileFault;
    }
    PlotWindow window(traces, options.gapSeconds);
    window.resize(options.width, options.height);
    window.show();
    return application->exec();
}
