// Where a new preview opens when its meter has no remembered place: cascaded within the
// screen's work area, clear of the main window's buttons. Pure arithmetic on rectangles, so
// that any screen can be tried without one.
#pragma once

#include <vector>

// A rectangle on the desktop, in pixels.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

bool Overlap(const ScreenRect &a, const ScreenRect &b);
bool Contains(const ScreenRect &outer, const ScreenRect &inner);

// The frame of the preview in cascade slot `slot` (0, 1, 2, ...): a window of `frameWidth` by
// `frameHeight` on one of the diagonals of kCascadeStep pixels that run down from the top edge
// of `workArea`, always wholly inside it. Of those places only the ones that cover the least of
// `keepClear` are taken (none of it, wherever the area leaves room), in order, down the first
// diagonal, then the next one to the right, and again from the first once all are taken. A
// window larger than the work area goes to its top left corner.
constexpr int kCascadeStep = 32;
ScreenRect CascadedPreviewPlace(int slot, const ScreenRect &workArea, int frameWidth,
                                int frameHeight, const std::vector<ScreenRect> &keepClear);
