// Where top-level panels lie on the desktop, for the geometry attributes and the panel state.
#pragma once

#include <QRect>

class QWidget;

namespace platform::ui {

// The window with its title bar and borders, as it is or, not shown yet, as it will show.
QRect FrameOf(const QWidget &window);
// The window's inside (what ATTR_LEFT/ATTR_TOP/ATTR_WIDTH/ATTR_HEIGHT give) likewise.
QRect InsideOf(const QWidget &window);
// Moves the window so that its inside's top left corner is at `topLeft`.
void MoveInsideTo(QWidget &window, QPoint topLeft);
// The primary screen's work area; empty without a screen.
QRect WorkArea();
// `frame` moved the least so that it lies within `area` (its top left corner inside first
// when it is larger than the area).
QRect BroughtInside(QRect frame, const QRect &area);

}  // namespace platform::ui
