// Panel geometry: the ATTR_LEFT ... ATTR_FRAME_HEIGHT attributes of panels and the screen's work
// area. Qt places a top-level window by its inside (setGeometry) or by its frame (move); the
// attributes speak of the inside, as the frame is the window manager's and changes with it.

#include "platform/ui/geometry.h"

#include "platform/ui.h"
#include "platform/ui/runtime.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

using platform::ui::Panel;

namespace platform::ui {
namespace {

// The frame a window shown now has around its inside; none when no window is shown yet or no
// window manager draws one.
QMargins FrameMargins(const QWidget &window) {
    const QWidget *shown = window.isVisible() ? &window : nullptr;
    if (shown == nullptr) {
        for (const QWidget *other : QApplication::topLevelWidgets()) {
            if (other->isVisible() && other->isWindow()) {
                shown = other;
                break;
            }
        }
    }
    if (shown == nullptr) {
        return {};
    }
    const QRect inside = shown->geometry();
    const QRect frame = shown->frameGeometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom()};
}

}  // namespace

QRect InsideOf(const QWidget &window) {
    if (window.isVisible()) {
        return window.geometry();
    }
    // Displaying a panel makes it at least as large as its layout needs (panels.cpp).
    return {window.geometry().topLeft(), window.size().expandedTo(window.sizeHint())};
}

QRect FrameOf(const QWidget &window) {
    return InsideOf(window).marginsAdded(FrameMargins(window));
}

void MoveInsideTo(QWidget &window, QPoint topLeft) {
    window.setGeometry(QRect(topLeft, window.size()));
}

QRect WorkArea() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect BroughtInside(QRect frame, const QRect &area) {
    if (area.isEmpty()) {
        return frame;
    }
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
    return frame;
}

}  // namespace platform::ui

namespace {

QWidget *TopLevelWindow(int handle, int *error) {
    platform::ui::Runtime *rt = platform::ui::Rt();
    if (rt == nullptr) {
        *error = UI_NOT_STARTED;
        return nullptr;
    }
    Panel *panel = rt->registry.Find(handle);
    if (panel == nullptr || !panel->widget) {
        *error = UI_BAD_PANEL_HANDLE;
        return nullptr;
    }
    if (panel->parent != 0 || panel->isTabPage) {
        *error = UI_BAD_ATTRIBUTE;  // a child panel lies where its parent puts it
        return nullptr;
    }
    *error = UI_OK;
    return panel->widget.data();
}

}  // namespace

int SetPanelAttribute(int panel, int attribute, int value) {
    int error = UI_OK;
    QWidget *window = TopLevelWindow(panel, &error);
    if (window == nullptr) {
        return error;
    }
    const QRect inside = platform::ui::InsideOf(*window);
    switch (attribute) {
    case ATTR_LEFT: platform::ui::MoveInsideTo(*window, {value, inside.top()}); return UI_OK;
    case ATTR_TOP: platform::ui::MoveInsideTo(*window, {inside.left(), value}); return UI_OK;
    default: return UI_BAD_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, int attribute, int *value) {
    int error = UI_OK;
    QWidget *window = TopLevelWindow(panel, &error);
    if (window == nullptr) {
        return error;
    }
    if (value == nullptr) {
        return UI_BAD_ATTRIBUTE;
    }
    const QRect inside = platform::ui::InsideOf(*window);
    const QRect frame = platform::ui::FrameOf(*window);
    switch (attribute) {
    case ATTR_LEFT: *value = inside.left(); return UI_OK;
    case ATTR_TOP: *value = inside.top(); return UI_OK;
    case ATTR_WIDTH: *value = inside.width(); return UI_OK;
    case ATTR_HEIGHT: *value = inside.height(); return UI_OK;
    case ATTR_FRAME_LEFT: *value = frame.left(); return UI_OK;
    case ATTR_FRAME_TOP: *value = frame.top(); return UI_OK;
    case ATTR_FRAME_WIDTH: *value = frame.width(); return UI_OK;
    case ATTR_FRAME_HEIGHT: *value = frame.height(); return UI_OK;
    default: return UI_BAD_ATTRIBUTE;
    }
}

int GetScreenWorkArea(int *top, int *left, int *height, int *width) {
    if (platform::ui::Rt() == nullptr) {
        return UI_NOT_STARTED;
    }
    const QRect area = platform::ui::WorkArea();
    if (top != nullptr) *top = area.top();
    if (left != nullptr) *left = area.left();
    if (height != nullptr) *height = area.height();
    if (width != nullptr) *width = area.width();
    return UI_OK;
}
