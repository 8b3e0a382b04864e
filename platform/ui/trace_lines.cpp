#include "platform/ui/trace_lines.h"

#include <algorithm>

namespace platform::ui {

void TraceLines::Begin() {
    lines_.clear();
    points_.clear();
    open_ = false;
}

void TraceLines::FinishColumn(bool nextStartsPiece) {
    if (high_ > low_) {
        lines_.emplace_back(x_, low_, x_, high_);
    } else if (!joined_ && nextStartsPiece) {
        points_.emplace_back(x_, low_);
    }
}

void TraceLines::Add(int x, int first, int low, int high, int last, bool startsPiece) {
    low = std::min({low, first, last});
    high = std::max({high, first, last});
    if (open_ && x == x_ && !startsPiece) {
        low_ = std::min(low_, low);
        high_ = std::max(high_, high);
        last_ = last;
        return;
    }
    bool joined = false;
    if (open_) {
        FinishColumn(startsPiece);
        if (!startsPiece) {
            lines_.emplace_back(x_, last_, x, first);
            joined = true;
        }
    }
    open_ = true;
    x_ = x;
    low_ = low;
    high_ = high;
    last_ = last;
    joined_ = joined;
}

void TraceLines::End() {
    if (open_) {
        FinishColumn(true);
        open_ = false;
    }
}

}  // namespace platform::ui
