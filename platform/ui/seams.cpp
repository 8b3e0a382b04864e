// Test seams: synthetic user input that travels the same way as the user's hand, the actions
// that drive dialogs which run their own loops, and panel pictures.

#include "platform/files.h"
#include "platform/test_seams.h"
#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/runtime.h"
#include "platform/ui/values.h"
#include "platform/ui/widgets.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpinBox>

using platform::ui::ControlRef;
using platform::ui::FindControl;
using platform::ui::Kind;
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

// Parses `text` the way the control's own editor would, in the decimal symbol in force.
std::optional<double> ParseAsControl(QWidget *widget, const QString &text) {
    auto *editor = qobject_cast<QAbstractSpinBox *>(widget);
    if (editor == nullptr) {
        return std::nullopt;
    }
    QString input = text;
    int position = 0;
    if (editor->validate(input, position) != QValidator::Acceptable) {
        return std::nullopt;
    }
    if (auto *real = qobject_cast<QDoubleSpinBox *>(widget)) {
        return real->valueFromText(input);
    }
    auto *spin = qobject_cast<QSpinBox *>(widget);
    QString digits = input;
    if (digits.startsWith(spin->prefix())) digits.remove(0, spin->prefix().size());
    if (digits.endsWith(spin->suffix())) digits.chop(spin->suffix().size());
    bool ok = false;
    const int value = spin->locale().toInt(digits.trimmed(), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool IsIndicator(QWidget *widget) {
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) return edit->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) return spin->isReadOnly();
    if (auto *box = qobject_cast<QPlainTextEdit *>(widget)) return box->isReadOnly();
    return false;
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
    if (IsIndicator(ref.control->widget.data())) {
        return UI_WRONG_CONTROL_KIND;  // an indicator takes no typing
    }
    if (ref.control->kind == Kind::Numeric) {
        const std::optional<double> number = ParseAsControl(ref.control->widget.data(), entered);
        if (!number) {
            return UI_BAD_VALUE;
        }
        error = platform::ui::WriteNumber(*ref.control, *number);
    } else if (ref.control->kind == Kind::Text || ref.control->kind == Kind::TextBox) {
        error = platform::ui::WriteText(*ref.control, entered);
    } else {
        error = UI_WRONG_CONTROL_KIND;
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
    auto *list = qobject_cast<platform::ui::ListBox *>(ref.control->widget.data());
    if (list == nullptr || !list->checkMarks()) {
        return UI_WRONG_CONTROL_KIND;
    }
    if (index < 0 || index >= list->count()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    {
        const QSignalBlocker quiet(list);
        list->setCurrentRow(index);
        list->item(index)->setCheckState(checked != 0 ? Qt::Checked : Qt::Unchecked);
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
    if (ref.control->kind != Kind::Timer) {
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
