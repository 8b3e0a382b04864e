// Test seams: synthetic user input that travels the same way as the user's hand, the actions
// that drive dialogs which run their own loops, and panel pictures.

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/test_seams.h"
#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/control_type.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/runtime.h"
#include "platform/ui/values.h"

#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QSignalBlocker>

using platform::ui::ControlRef;
using platform::ui::FindControl;
using platform::ui::Rt;

namespace {

// The control a synthetic action goes to, refused like a click on a window a popup blocks.
ControlRef Target(int panel, int control, int *error) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        *error = ref.error;
        return ref;
    }
    *error = Rt()->dispatcher->BlockedByPopup(panel) ? UI_BLOCKED : UI_OK;
    return ref;
}

}  // namespace

void PushUserAction(std::function<void()> action, bool whenPolling) {
    if (Rt() != nullptr) {
        Rt()->dispatcher->PushAction(std::move(action), whenPolling);
    }
}

int PendingUserActions() {
    return Rt() != nullptr ? Rt()->dispatcher->PendingActions() : 0;
}

void ClearUserActions() {
    if (Rt() != nullptr) {
        Rt()->dispatcher->ClearActions();
    }
}

int ActivePopupPanel() {
    return Rt() != nullptr ? Rt()->registry.TopPopup() : 0;
}

int SimulateCommit(int panel, int control) {
    int error = UI_OK;
    Target(panel, control, &error);
    if (error != UI_OK) {
        return error;
    }
    Rt()->dispatcher->PostCommit(panel, control);
    return 0;
}

int SimulateValue(int panel, int control, double value) {
    int error = UI_OK;
    ControlRef ref = Target(panel, control, &error);
    if (error != UI_OK) {
        return error;
    }
    error = platform::ui::WriteNumber(*ref.control, value);
    if (error != UI_OK) {
        return error;
    }
    Rt()->dispatcher->PostCommit(panel, control);
    return 0;
}

int SimulateValue(int panel, int control, const char *text) {
    int error = UI_OK;
    ControlRef ref = Target(panel, control, &error);
    if (error != UI_OK) {
        return error;
    }
    const QString entered = platform::ui::FromCallerText(text);
    QWidget &widget = *ref.control->widget;
    const platform::ui::ControlType &type = *ref.control->type;
    if (type.IsIndicator(widget)) {
        return UI_WRONG_CONTROL_KIND;  // an indicator takes no typing
    }
    {
        const QSignalBlocker quiet(&widget);  // the commit below is the user's only signal
        error = type.Enter(widget, entered);
    }
    if (error != UI_OK) {
        return error;
    }
    Rt()->dispatcher->PostCommit(panel, control);
    return 0;
}

int SimulateListCheck(int panel, int control, int index, int checked) {
    int error = UI_OK;
    ControlRef ref = Target(panel, control, &error);
    if (error != UI_OK) {
        return error;
    }
    QWidget &widget = *ref.control->widget;
    const platform::ui::ItemList *list = ref.control->type->Items();
    if (list == nullptr || !list->HasCheckMarks(widget)) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (index < 0 || index >= list->Count(widget)) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    {
        const QSignalBlocker quiet(&widget);
        list->SetCurrent(widget, index);
        list->SetChecked(widget, index, checked != 0);
    }
    Rt()->dispatcher->PostCommit(panel, control);
    return 0;
}

int SimulateClosePanel(int panel) {
    platform::ui::Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    platform::ui::Panel *found = rt->registry.Find(panel);
    if (found == nullptr || !found->widget || found->parent != 0) {
        return UI_BAD_PANEL_HANDLE;
    }
    if (rt->dispatcher->BlockedByPopup(panel)) {
        return UI_BLOCKED;
    }
    // The window system's close request, through the panel's own close handling.
    found->widget->close();
    return 0;
}

int SimulateTimerTick(int panel, int control) {
    const ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    // Only a timer has ticking to ask about; every other type refuses.
    bool ticking = false;
    if (ref.control->type->GetTicking(*ref.control->widget, &ticking) != UI_OK) {
        return UI_WRONG_CONTROL_KIND;
    }
    return Rt()->dispatcher->Tick(panel, control);
}

void ProcessEventsFor(double seconds) {
    if (Rt() != nullptr) {
        Rt()->dispatcher->ProcessFor(seconds);
    }
}

int SavePanelImage(int panel, const char *pngPath) {
    platform::ui::Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    platform::ui::Panel *found = rt->registry.Find(panel);
    if (found == nullptr || !found->widget) {
        return UI_BAD_PANEL_HANDLE;
    }
    QWidget *widget = found->widget.data();
    if (!widget->isVisible()) {
        // A panel never shown has not been laid out yet.
        widget->ensurePolished();
        if (QLayout *layout = widget->layout()) {
            layout->activate();
        }
        widget->resize(widget->size().expandedTo(widget->sizeHint()));
    }
    const QPixmap picture = widget->grab();
    if (pngPath == nullptr ||
        !picture.save(QFile::decodeName(QByteArray::fromStdString(MapPath(pngPath))), "PNG")) {
        return UI_FILE_ERROR;
    }
    return 0;
}

void ClearRunInterrupt() {
    platform::detail::ClearInterrupt();
}
