#include "platform/ui/registry.h"

#include "platform/ui/control_type.h"
#include "platform/ui/runtime.h"

#include <algorithm>

namespace platform::ui {

Registry::~Registry() {
    // Top-level windows have no Qt parent: they are ours to delete. Pages and child panels go
    // with their parents' widgets.
    for (auto &[handle, panel] : panels_) {
        if (panel.parent == 0 && panel.widget) {
            delete panel.widget.data();
        }
    }
}

Panel &Registry::Add(int parent, QWidget *widget) {
    const int handle = nextHandle_++;
    Panel &panel = panels_[handle];
    panel.handle = handle;
    panel.parent = parent;
    panel.widget = widget;
    if (Panel *parentPanel = Find(parent)) {
        parentPanel->children.push_back(handle);
    }
    return panel;
}

Panel *Registry::Find(int handle) {
    const auto found = panels_.find(handle);
    return found == panels_.end() ? nullptr : &found->second;
}

void Registry::Discard(int handle) {
    Panel *panel = Find(handle);
    if (panel == nullptr) {
        return;
    }
    const std::vector<int> children = panel->children;
    for (const int child : children) {
        Discard(child);
    }
    panel = Find(handle);
    if (Panel *parentPanel = Find(panel->parent)) {
        std::erase(parentPanel->children, handle);
    }
    std::erase(popups_, handle);
    for (auto &[number, control] : panel->controls) {
        // A discarded panel's timers stop now, not when its widgets are finally deleted; the
        // other types have no ticking to stop and refuse.
        if (control.widget) {
            control.type->SetTicking(*control.widget, false);
        }
    }
    if (panel->widget && !panel->isTabPage) {
        panel->widget->hide();
        if (panel->parent == 0) {
            panel->widget->deleteLater();
        } else {
            // A child panel's widget belongs to its parent's; detach it so it goes now-ish too.
            panel->widget->setParent(nullptr);
            panel->widget->deleteLater();
        }
    }
    panels_.erase(handle);
}

int Registry::TopLevelOf(int handle) {
    for (int guard = 0; guard < 64; ++guard) {
        Panel *panel = Find(handle);
        if (panel == nullptr) {
            return 0;
        }
        if (panel->parent == 0) {
            return handle;
        }
        handle = panel->parent;
    }
    return 0;
}

std::pair<int, int> Registry::Locate(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        for (auto &[handle, panel] : panels_) {
            for (auto &[number, control] : panel.controls) {
                if (control.widget == w) {
                    return {handle, number};
                }
            }
        }
    }
    return {0, 0};
}

void Registry::NoteDisplayed(Panel &panel) {
    if (panel.displayOrder == 0) {
        panel.displayOrder = ++displayCounter_;
    }
}

int Registry::MainPanel() {
    int best = 0;
    long bestOrder = 0;
    for (auto &[handle, panel] : panels_) {
        if (panel.parent == 0 && panel.closeControl != 0 && panel.displayOrder != 0 &&
            (best == 0 || panel.displayOrder < bestOrder)) {
            best = handle;
            bestOrder = panel.displayOrder;
        }
    }
    return best;
}

ControlRef FindControl(int panelHandle, int controlNumber) {
    ControlRef ref;
    Runtime *rt = Rt();
    if (rt == nullptr) {
        ref.error = UI_NOT_STARTED;
        return ref;
    }
    ref.panel = rt->registry.Find(panelHandle);
    if (ref.panel == nullptr) {
        ref.error = UI_BAD_PANEL_HANDLE;
        return ref;
    }
    const auto found = ref.panel->controls.find(controlNumber);
    if (found == ref.panel->controls.end() || !found->second.widget) {
        ref.error = UI_BAD_CONTROL;
        return ref;
    }
    ref.control = &found->second;
    return ref;
}

}  // namespace platform::ui
