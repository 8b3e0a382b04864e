// gkm72-plot's window as a user works it, on a recorded file: the wheel zooms the time about the
// pointer (with Shift the values), a drag moves the view with the point grabbed staying under
// the pointer, a double click fits every sample again, and a view closer than the overview's
// bins is read again from the file. The window's own event handlers get the events; what they
// did is read back from its ranges and its traces' bins, never from pixels, so the cases pass
// offscreen and on a real X server alike.
#include "recorded_lines.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_files.h"
#include "tools/gkm72-plot/plot_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using gkm72plottest::EpochSeconds;
using gkm72plottest::Samples;

// Six hours a second apart from 06:00:00, 100.0 rising by 0.05 a sample: more samples than the
// overview's bins hold one second each, so that its bins are 4 s wide.
constexpr int kStart = 6 * 3600;
constexpr int kSamples = 6 * 3600;
constexpr float kLeast = 100.0f;
constexpr float kStep = 0.05f;
constexpr double kWheelFactor = 0.8;  // one notch in

class PlotWindowZoom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "plot_window_test";
        static char *argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application_.reset(); }

    void SetUp() override {
        const std::string path = folder_.Path("ramp_6A5D16B4.Txt").string();
        testsupport::WriteBytes(path, Samples(false, kStart, kSamples, kLeast, kStep));
        traces_.resize(1);
        traces_[0].path = path;
        traces_[0].name = "ramp_6A5D16B4.Txt";
        ASSERT_EQ(ReadTrace(path, traces_[0].overview, &traces_[0].malformed), "");
        window_ = std::make_unique<PlotWindow>(traces_, 60.0);
        window_->resize(1200, 600);
        window_->show();
    }

    void TearDown() override { window_.reset(); }

    QRect Area() const { return PlotArea(window_->rect()); }
    // The point `fractionX` across and `fractionY` down the plot area.
    QPointF At(double fractionX, double fractionY) const {
        const QRect area = Area();
        return {area.left() + fractionX * area.width(), area.top() + fractionY * area.height()};
    }
    // What the view shows at `point`: its time and value.
    static double TimeAt(const PlotView &view, const QRect &area, QPointF point) {
        return view.firstTime +
               (point.x() - area.left()) / area.width() * (view.lastTime - view.firstTime);
    }
    static double ValueAt(const PlotView &view, const QRect &area, QPointF point) {
        return view.least +
               (area.bottom() - point.y()) / area.height() * (view.greatest - view.least);
    }
    double SecondsPerPixel() const {
        return (window_->View().lastTime - window_->View().firstTime) / Area().width();
    }

    void Wheel(QPointF at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(at, window_->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window_.get(), &event);
    }
    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, window_->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &event);
    }
    void Drag(QPointF from, QPointF to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void DoubleClick(QPointF at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }

    // Runs the event loop until the window has read what its last zoom or pan asks for (at
    // most a few seconds).
    void Settle() {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!window_->RereadPending()) loop.quit();
        });
        check.start(20);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_FALSE(window_->RereadPending());
    }

    // The bins drawn cover what is shown: the overview's when they are fine enough, else the
    // closer ones read again for the view, with every sample of the file in their range.
    void ExpectBinsForTheView() {
        const Trace &trace = traces_[0];
        const PlotView &view = window_->View();
        if (trace.overview.BinWidth() <= SecondsPerPixel() / 2) {
            return;
        }
        ASSERT_TRUE(trace.hasCloser) << "not read again for a closer view";
        EXPECT_LE(trace.closer.Start(), view.firstTime);
        EXPECT_GE(trace.closer.End(), view.lastTime);
        EXPECT_LE(trace.closer.BinWidth(), SecondsPerPixel() / 2);
        const double first = static_cast<double>(FileStart());
        const double from = std::max(std::ceil(trace.closer.Start()), first);
        const double to = std::min(std::ceil(trace.closer.End()), first + kSamples);
        EXPECT_EQ(trace.closer.Samples(), static_cast<std::int64_t>(to - from));
    }

    static std::int64_t FileStart() { return EpochSeconds(2026, 12, 15, 6, 0, 0); }

    testsupport::ScratchFolder folder_{"gkm72-plot-window"};
    std::vector<Trace> traces_;
    std::unique_ptr<PlotWindow> window_;
    static std::unique_ptr<QApplication> application_;
};

std::unique_ptr<QApplication> PlotWindowZoom::application_;

TEST_F(PlotWindowZoom, ZoomInPanAndBackKeepTheAxesOnWhatTheUserPointsAt) {
    const PlotView fitted = window_->View();
    EXPECT_EQ(fitted.firstTime, static_cast<double>(FileStart()));
    EXPECT_EQ(fitted.lastTime, static_cast<double>(FileStart() + kSamples - 1));
    const double greatest = kLeast + kStep * (kSamples - 1);
    EXPECT_LT(fitted.least, kLeast);
    EXPECT_GT(fitted.greatest, greatest);
    EXPECT_FALSE(traces_[0].hasCloser);

    // Six notches in, three quarters across: the time under the pointer stays put, the span
    // shrinks by the wheel's factor per notch, the values stay; the file is read again for the
    // view.
    const QRect area = Area();
    const QPointF pointer = At(0.75, 0.5);
    Wheel(pointer, 6);
    const PlotView zoomed = window_->View();
    const double onePixel = (fitted.lastTime - fitted.firstTime) / area.width();
    EXPECT_NEAR(TimeAt(zoomed, area, pointer), TimeAt(fitted, area, pointer), onePixel);
    EXPECT_NEAR((zoomed.lastTime - zoomed.firstTime) / (fitted.lastTime - fitted.firstTime),
                std::pow(kWheelFactor, 6), 1e-9);
    EXPECT_EQ(zoomed.least, fitted.least);
    EXPECT_EQ(zoomed.greatest, fitted.greatest);
    Settle();
    ExpectBinsForTheView();
    EXPECT_TRUE(traces_[0].hasCloser);

    // Shift and the wheel: the values zoom about the pointer's, the time stays.
    const QPointF low = At(0.5, 0.8);
    Wheel(low, 2, Qt::ShiftModifier);
    const PlotView valuesZoomed = window_->View();
    EXPECT_NEAR(ValueAt(valuesZoomed, area, low), ValueAt(zoomed, area, low),
                (zoomed.greatest - zoomed.least) / area.height());
    EXPECT_NEAR((valuesZoomed.greatest - valuesZoomed.least) / (zoomed.greatest - zoomed.least),
                std::pow(kWheelFactor, 2), 1e-9);
    EXPECT_EQ(valuesZoomed.firstTime, zoomed.firstTime);
    EXPECT_EQ(valuesZoomed.lastTime, zoomed.lastTime);

    // A drag to the right and up, over more than the view's width: what was grabbed is under
    // the pointer where it is let go, the spans stay, and the file is read for the new range.
    const QPointF grabbed = At(0.1, 0.6);
    const QPointF dropped = grabbed + QPointF(1.5 * area.width(), -0.3 * area.height());
    Drag(grabbed, dropped);
    const PlotView panned = window_->View();
    EXPECT_NEAR(TimeAt(panned, area, dropped), TimeAt(valuesZoomed, area, grabbed),
                SecondsPerPixel());
    EXPECT_NEAR(ValueAt(panned, area, dropped), ValueAt(valuesZoomed, area, grabbed),
                (panned.greatest - panned.least) / area.height());
    EXPECT_LT(panned.lastTime, valuesZoomed.firstTime);  // earlier than all that was shown
    EXPECT_NEAR(panned.lastTime - panned.firstTime, valuesZoomed.lastTime - valuesZoomed.firstTime,
                1e-6);
    EXPECT_NEAR(panned.greatest - panned.least, valuesZoomed.greatest - valuesZoomed.least, 1e-9);
    Settle();
    ExpectBinsForTheView();

    // A double click: every sample in view again, as at the start.
    DoubleClick(At(0.5, 0.5));
    const PlotView back = window_->View();
    EXPECT_EQ(back.firstTime, fitted.firstTime);
    EXPECT_EQ(back.lastTime, fitted.lastTime);
    EXPECT_EQ(back.least, fitted.least);
    EXPECT_EQ(back.greatest, fitted.greatest);
    Settle();
    ExpectBinsForTheView();
}

// The files hold whole seconds: the wheel stops at a second across, still about the pointer,
// however long it is turned, notch by notch or spun fast (several notches in one event); turned
// back out, it widens again.
TEST_F(PlotWindowZoom, TheTimeAxisStopsAtASecondAcross) {
    const QRect area = Area();
    const QPointF middle = At(0.5, 0.5);
    const double pointed = TimeAt(window_->View(), area, middle);
    struct Turn {
        int notchesPerEvent;
        int events;
    };
    for (const Turn turn : {Turn{1, 100}, Turn{5, 20}}) {
        SCOPED_TRACE(turn.notchesPerEvent);
        DoubleClick(middle);
        for (int i = 0; i < turn.events; ++i)
            Wheel(middle, turn.notchesPerEvent);
        const PlotView closest = window_->View();
        const double span = closest.lastTime - closest.firstTime;
        EXPECT_GE(span, 1.0 - 1e-9);
        EXPECT_LT(span, 1.5);
        EXPECT_NEAR(TimeAt(closest, area, middle), pointed, 1.0);
        Settle();
        ExpectBinsForTheView();

        Wheel(middle, -10);
        EXPECT_NEAR(window_->View().lastTime - window_->View().firstTime,
                    span * std::pow(kWheelFactor, -10), 1e-6);
    }
}

}  // namespace
