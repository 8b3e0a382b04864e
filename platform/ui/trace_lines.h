// A trace as the pixel lines that draw it: whatever the number of points, each pixel column gets
// one vertical line from the lowest to the highest value that falls on it, and one line joins it
// to the column before (from that column's last value to this one's first) unless a gap lies
// between them. So a paint costs at most two lines a column, drawn without antialiasing by a
// cosmetic pen, and the buffers are kept from paint to paint so that a paint allocates nothing
// once they have grown to the chart's width.
#pragma once

#include <QLine>
#include <QPoint>

#include <vector>

namespace platform::ui {

class TraceLines {
public:
    // Starts a new trace; the buffers keep their room.
    void Begin();
    // The next point in time order, in pixels: its column `x`, and its first, lowest, highest
    // and last values `y` (a slot's, or four times the same for a single point). `startsPiece`:
    // no line from the point before.
    void Add(int x, int first, int low, int high, int last, bool startsPiece);
    // Ends the trace; Lines() and Points() then hold it.
    void End();

    const std::vector<QLine> &Lines() const { return lines_; }
    // Columns of one pixel that stand alone (a piece of one point): a zero-length line may not
    // be drawn at all, so these are drawn as points.
    const std::vector<QPoint> &Points() const { return points_; }

private:
    void FinishColumn(bool nextStartsPiece);

    std::vector<QLine> lines_;
    std::vector<QPoint> points_;
    bool open_ = false;  // a column is being gathered
    int x_ = 0;
    int low_ = 0;
    int high_ = 0;
    int last_ = 0;
    bool joined_ = false;  // a line comes into the column from the one before
};

}  // namespace platform::ui
