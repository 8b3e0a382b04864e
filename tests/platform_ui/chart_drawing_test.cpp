// What a chart draws from: the trace as pixel lines (a vertical line a column, joins between
// columns, none across a gap, lone points kept) and the laid-out texts it draws again and again.
#include "platform/ui/chart_texts.h"
#include "platform/ui/trace_lines.h"
#include "ui_test_support.h"

#include <QFont>

#include <vector>

namespace {

using platform::ui::ChartTexts;
using platform::ui::TraceLines;

// A point in pixels: its column, first, lowest, highest and last y, and whether a gap comes
// before it.
struct Pixel {
    int x, first, low, high, last;
    bool startsPiece;
};

struct Drawn {
    std::vector<QLine> lines;
    std::vector<QPoint> points;
};

Drawn Draw(TraceLines &trace, const std::vector<Pixel> &pixels) {
    trace.Begin();
    for (const Pixel &p : pixels) {
        trace.Add(p.x, p.first, p.low, p.high, p.last, p.startsPiece);
    }
    trace.End();
    return {trace.Lines(), trace.Points()};
}

TEST(TraceLines, AColumnALineJoinsBetweenColumnsNoneAcrossAGap) {
    struct Case {
        const char *what;
        std::vector<Pixel> pixels;
        std::vector<QLine> lines;
        std::vector<QPoint> points;
    };
    const std::vector<Case> cases = {
        {"points on one column: one line from the lowest to the highest",
         {{10, 50, 50, 50, 50, true}, {10, 40, 30, 60, 45, false}, {10, 70, 70, 70, 70, false}},
         {QLine(10, 30, 10, 70)},
         {}},
        {"the next column joined from the last value to the first",
         {{10, 50, 40, 60, 55, true}, {11, 20, 20, 25, 25, false}},
         {QLine(10, 40, 10, 60), QLine(10, 55, 11, 20), QLine(11, 20, 11, 25)},
         {}},
        {"a gap: no join, each side its own piece",
         {{10, 50, 40, 60, 55, true}, {30, 20, 10, 25, 25, true}},
         {QLine(10, 40, 10, 60), QLine(30, 10, 30, 25)},
         {}},
        {"a piece of one flat point stays a point; joined flat points are the join",
         {{5, 7, 7, 7, 7, true}, {20, 9, 9, 9, 9, true}, {21, 12, 12, 12, 12, false}},
         {QLine(20, 9, 21, 12)},
         {QPoint(5, 7)}},
        {"a gap within one column starts a new piece there",
         {{10, 50, 50, 50, 50, true}, {10, 80, 80, 80, 80, true}},
         {},
         {QPoint(10, 50), QPoint(10, 80)}},
        {"first and last outside the low and high given still drawn",
         {{3, 90, 40, 60, 10, true}},
         {QLine(3, 10, 3, 90)},
         {}},
        {"nothing added: nothing drawn", {}, {}, {}},
    };
    TraceLines trace;
    for (const Case &c : cases) {
        const Drawn drawn = Draw(trace, c.pixels);
        EXPECT_EQ(drawn.lines, c.lines) << c.what;
        EXPECT_EQ(drawn.points, c.points) << c.what;
    }
}

TEST(TraceLines, ManyPointsCostAtMostTwoLinesAColumn) {
    // 20,000 points over 100 columns, zig-zagging: every peak stays on its column's line.
    constexpr int kColumns = 100;
    constexpr int kPoints = 20000;
    std::vector<Pixel> pixels;
    for (int i = 0; i < kPoints; ++i) {
        const int y = (i % 2 == 0) ? 10 + i % 7 : 90 - i % 5;
        pixels.push_back({i * kColumns / kPoints, y, y, y, y, i == 0});
    }
    TraceLines trace;
    const Drawn drawn = Draw(trace, pixels);
    EXPECT_LE(drawn.lines.size(), 2U * kColumns);
    int verticals = 0;
    for (const QLine &line : drawn.lines) {
        if (line.x1() == line.x2()) {
            ++verticals;
            EXPECT_EQ(line.y1(), 10) << "column " << line.x1();
            EXPECT_EQ(line.y2(), 90) << "column " << line.x1();
        }
    }
    EXPECT_EQ(verticals, kColumns);
    EXPECT_TRUE(drawn.points.empty());
}

class ChartTextsTest : public uitest::UiTest {};

TEST_F(ChartTextsTest, EachTextLaidOutOnceAndTheCacheStaysBounded) {
    ChartTexts texts;
    QFont font;
    const QString label = QStringLiteral("12:34:56");
    EXPECT_EQ(texts.Get(label, font).text(), label);
    EXPECT_GT(texts.Get(label, font).size().width(), 0.0);
    EXPECT_EQ(texts.size(), 1);
    // A scrolling axis over hours: far more labels than the cache keeps.
    for (int second = 0; second < 3 * ChartTexts::kMostTexts; ++second) {
        const QString text = QString::asprintf("10:%02d:%02d", second / 60 % 60, second % 60);
        EXPECT_EQ(texts.Get(text, font).text(), text);
        ASSERT_LE(texts.size(), ChartTexts::kMostTexts);
    }
    // Another font lays the texts out again: the old layouts are not for it.
    QFont bigger = font;
    bigger.setPointSizeF(font.pointSizeF() * 3.0);
    const double wide = texts.Get(label, bigger).size().width();
    EXPECT_EQ(texts.size(), 1);
    EXPECT_GT(wide, texts.Get(label, font).size().width() * 2.0);
}

}  // namespace
