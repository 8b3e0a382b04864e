// The cascade of preview_placement.h.
#include "app/preview_placement.h"

#include <algorithm>
#include <climits>

namespace {

// Two rectangles that only share an edge give a width or height of 0 and so no overlap. Both sizes
// are tested before they are multiplied: for rectangles apart in both directions each is negative,
// and the product would pass for a real area.
long long OverlapArea(const ScreenRect &a, const ScreenRect &b) {
    const long long width = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    const long long height = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// A spot under two rectangles of `keepClear` counts twice. The sum only ranks places against each
// other, and 0 still means that nothing is covered.
long long CoveredArea(const ScreenRect &frame, const std::vector<ScreenRect> &keepClear) {
    long long covered = 0;
    for (const ScreenRect &clear : keepClear) {
        covered += OverlapArea(frame, clear);
    }
    return covered;
}

}  // namespace

bool Overlap(const ScreenRect &a, const ScreenRect &b) {
    return OverlapArea(a, b) > 0;
}

bool Contains(const ScreenRect &outer, const ScreenRect &inner) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

ScreenRect CascadedPreviewPlace(int slot, const ScreenRect &workArea, int frameWidth,
                                int frameHeight, const std::vector<ScreenRect> &keepClear) {
    const int roomRight = workArea.width - frameWidth;
    const int roomDown = workArea.height - frameHeight;
    // Past this test both rooms are 0 or more, so the loops below try at least the top left
    // corner.
    if (roomRight < 0 || roomDown < 0) {
        return {workArea.left, workArea.top, frameWidth, frameHeight};
    }
    // Diagonals start half a window apart, so that each window's title stays in sight.
    const int laneShift = std::max(kCascadeStep, frameWidth / 2);
    std::vector<ScreenRect> places;
    long long leastCovered = LLONG_MAX;
    // With 600 pixels of room to the right, 300 down and frames 400 wide, diagonals start at 0,
    // 200, 400 and 600 and hold 10, 10, 7 and 1 places. If none covers a button, slot 28 is back
    // at the first.
    for (int laneStart = 0; laneStart <= roomRight; laneStart += laneShift) {
        for (int step = 0; laneStart + step <= roomRight && step <= roomDown;
             step += kCascadeStep) {
            const ScreenRect frame{workArea.left + laneStart + step, workArea.top + step,
                                   frameWidth, frameHeight};
            const long long covered = CoveredArea(frame, keepClear);
            // A better place throws out those gathered so far; the next test then adds it, as the
            // least is now its own.
            if (covered < leastCovered) {
                leastCovered = covered;
                places.clear();
            }
            if (covered == leastCovered) {
                places.push_back(frame);
            }
        }
    }
    // The list has at least one place here, so the remainder never divides by zero. A negative
    // slot counts as 0.
    return places[static_cast<std::size_t>(std::max(slot, 0)) % places.size()];
}
