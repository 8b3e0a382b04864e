// Panels and controls as the rest of the system addresses them: panel handles, control numbers,
// the type of each control and the callback bound to it, the tab pages of each tab control, and
// the stack of installed popups.
#pragma once

#include "platform/ui.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

namespace platform::ui {

class ControlType;

struct Control {
    int number = 0;
    // What the operations do with the control's value and attributes (control_type.h): found
    // once, when the panel loads. Never null for a registered control.
    const ControlType *type = nullptr;
    QPointer<QWidget> widget;
    CtrlCallbackPtr callback = nullptr;
};

struct Panel {
    int handle = 0;
    int parent = 0;  // 0 for a top-level panel
    bool isTabPage = false;
    QPointer<QWidget> widget;
    std::map<int, Control> controls;
    std::map<int, std::vector<int>> tabPages;  // tab control number -> page panel handles
    std::vector<int> children;                 // child panels and tab pages
    int closeControl = 0;                      // 0: closing the window does nothing
    int activeControl = 0;                     // control that has or last had the focus
    long displayOrder = 0;                     // when first displayed; 0 never
};

class Registry {
public:
    Registry() = default;
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;
    ~Registry();

    Panel &Add(int parent, QWidget *widget);
    Panel *Find(int handle);
    // Removes the panel and everything below it, deleting its window once control is back
    // in the event loop (so a panel may be discarded from its own callback).
    void Discard(int handle);
    // The top-level panel that `handle` lies on (itself for a top-level panel), or 0.
    int TopLevelOf(int handle);
    // The panel and control of a widget on a panel (or of a widget inside a control), if any.
    std::pair<int, int> Locate(const QWidget *widget);
    void NoteDisplayed(Panel &panel);
    // The main panel as signals see it: the first displayed top-level panel with a close control.
    int MainPanel();
    std::map<int, Panel> &All() { return panels_; }

    std::vector<int> &Popups() { return popups_; }
    int TopPopup() const { return popups_.empty() ? 0 : popups_.back(); }

private:
    std::map<int, Panel> panels_;
    std::vector<int> popups_;
    int nextHandle_ = 1;
    long displayCounter_ = 0;
};

// The control (and its panel) addressed by a caller, or the error to give back.
struct ControlRef {
    Panel *panel = nullptr;
    Control *control = nullptr;
    int error = UI_OK;
    explicit operator bool() const { return error == UI_OK; }
};
ControlRef FindControl(int panel, int control);

}  // namespace platform::ui
