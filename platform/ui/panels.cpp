// Panels as a whole: showing, hiding, discarding, modal popups, tab pages, titles, and the
// event-loop entry points that hand over to the dispatcher.

#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/runtime.h"

#include <QTabWidget>

#include <algorithm>

using platform::ui::Panel;
using platform::ui::Rt;
using platform::ui::Runtime;

namespace {

// The panel addressed by a caller, or null with `error` set.
Panel *FindPanel(int handle, int *error) {
    // `error` must not be null, since it is written on every path. It tells a runtime that is not
    // started from a handle that leads to no panel.
    Runtime *rt = Rt();
    if (rt == nullptr) {
        *error = UI_NOT_STARTED;
        return nullptr;
    }
    Panel *panel = rt->registry.Find(handle);
    // A panel still registered but without its widget counts as a bad handle, so callers may use
    // `widget` of the result without testing it.
    if (panel == nullptr || !panel->widget) {
        *error = UI_BAD_PANEL_HANDLE;
        return nullptr;
    }
    *error = UI_OK;
    return panel;
}

void ShowWindow(QWidget *widget) {
    // A visible window keeps the size it has, so displaying it again does not undo a resize.
    // Otherwise each dimension takes the larger value: a 300x200 form with a 320x180 hint opens at
    // 320x200.
    if (widget->isWindow() && !widget->isVisible()) {
        // A panel shows at its form's size, or at least at what its layout needs.
        widget->resize(widget->size().expandedTo(widget->sizeHint()));
    }
    widget->show();
    widget->raise();
}

// Does nothing for a panel that is not on the stack, so HidePanel can call it for any panel.
void TakeOffPopupStack(Runtime &rt, int handle) {
    auto &popups = rt.registry.Popups();
    if (std::find(popups.begin(), popups.end(), handle) == popups.end()) {
        return;
    }
    // The handle leaves the stack before the panel is looked up, so it goes even when the panel or
    // its widget no longer exists.
    std::erase(popups, handle);
    if (Panel *panel = rt.registry.Find(handle); panel != nullptr && panel->widget) {
        panel->widget->hide();
        // Changed after hiding, since Qt applies a new modality at the next show. A later
        // DisplayPanel then opens an ordinary window that does not block the others.
        panel->widget->setWindowModality(Qt::NonModal);
    }
}

}  // namespace

int DisplayPanel(int panel) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (found->isTabPage) {
        return 0;  // a page shows with its tab control
    }
    Rt()->registry.NoteDisplayed(*found);
    ShowWindow(found->widget.data());
    return 0;
}

int HidePanel(int panel) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (found->isTabPage) {
        return 0;
    }
    // A popup has to leave the stack as well, or it would still be counted as the top one. The
    // hide below serves panels that are not popups and changes nothing for one just taken off.
    TakeOffPopupStack(*Rt(), panel);
    found->widget->hide();
    return 0;
}

int DiscardPanel(int panel) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (found->isTabPage) {
        return UI_BAD_PANEL_HANDLE;  // pages go with their panel
    }
    Rt()->registry.Discard(panel);
    return 0;
}

// Puts the panel on top of the popup stack and shows it modal to the whole application. It returns
// at once; events are handled by whichever loop the program runs.
int InstallPopup(int panel) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (found->parent != 0) {
        return UI_BAD_PANEL_HANDLE;  // only a top-level panel can be a popup
    }
    Runtime &rt = *Rt();
    auto &popups = rt.registry.Popups();
    // A panel installed again moves to the top instead of standing on the stack twice: with 4 and
    // 7 stacked, installing 4 leaves 7, 4.
    std::erase(popups, panel);
    popups.push_back(panel);
    QWidget *widget = found->widget.data();
    // Window modality only takes effect when the window is shown after it is set.
    widget->hide();
    widget->setWindowModality(Qt::ApplicationModal);
    rt.registry.NoteDisplayed(*found);
    ShowWindow(widget);
    widget->activateWindow();
    return 0;
}

// A `panel` of 0 means the topmost popup, and succeeds without effect when there is none. Any
// other handle must be on the stack, though not necessarily at its top.
int RemovePopup(int panel) {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    const int target = panel == 0 ? rt->registry.TopPopup() : panel;
    if (target == 0) {
        return 0;
    }
    auto &popups = rt->registry.Popups();
    if (std::find(popups.begin(), popups.end(), target) == popups.end()) {
        return UI_BAD_PANEL_HANDLE;
    }
    TakeOffPopupStack(*rt, target);
    return 0;
}

int GetUserEvent(int wait, int *panel, int *control) {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    return rt->dispatcher->GetUserEvent(wait, panel, control);
}

// Gives back what the dispatcher's Run returns, or UI_NOT_STARTED without having run a loop.
int RunUserInterface() {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    return rt->dispatcher->Run();
}

int QuitUserInterface(int code) {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    rt->dispatcher->Quit(code);
    return 0;
}

int SuspendTimerCallbacks() {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    rt->dispatcher->SuspendTicks();
    return 0;
}

// Looks up the page handles that the loader stored under the tab control's number. They stand in
// the order the tabs had at loading, so `pageIndex` counts from 0 in that order.
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *pagePanel) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    const auto pages = found->tabPages.find(tabControl);
    if (pages == found->tabPages.end()) {
        // A number that belongs to a control without stored pages is the wrong kind; a number no
        // control of this panel has is a bad control.
        return found->controls.count(tabControl) != 0 ? UI_WRONG_CONTROL_KIND : UI_BAD_CONTROL;
    }
    if (pageIndex < 0 || pageIndex >= static_cast<int>(pages->second.size())) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    if (pagePanel != nullptr) {
        *pagePanel = pages->second[static_cast<std::size_t>(pageIndex)];
    }
    return 0;
}

int SetPanelAttribute(int panel, int attribute, const char *text) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (attribute != ATTR_TITLE) {
        return UI_BAD_ATTRIBUTE;
    }
    const QString title = platform::ui::FromCallerText(text);
    if (found->isTabPage) {
        // A page's title is its tab's label.
        QWidget *page = found->widget.data();
        // QTabWidget keeps its pages inside an inner stacked widget, so the page's direct parent
        // is not the tab widget and the search has to climb. It stops at the nearest one, because
        // with nested tabs an outer QTabWidget does not hold this page itself.
        for (QWidget *w = page->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                tabs->setTabText(tabs->indexOf(page), title);
                break;
            }
        }
        return 0;
    }
    found->widget->setWindowTitle(title);
    return 0;
}

int GetPanelAttribute(int panel, int attribute, char *text, int size) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (attribute != ATTR_TITLE) {
        return UI_BAD_ATTRIBUTE;
    }
    platform::ui::CopyToCaller(found->widget->windowTitle(), text, size);
    return 0;
}

int GetPanelVisibility(int panel, int *visible) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    // Qt's isVisible is false while any ancestor is hidden, so a page behind another tab, or in a
    // hidden panel, reports 0.
    if (visible != nullptr) {
        *visible = found->widget->isVisible() ? 1 : 0;
    }
    return 0;
}
