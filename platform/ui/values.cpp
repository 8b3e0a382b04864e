// Control values and attributes. Each operation finds the control, then leaves what depends on
// its type to that type (control_type.h); what every control has (dimmed, visible, text colour)
// is done here.

#include "platform/ui/values.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/control_type.h"
#include "platform/ui/runtime.h"

#include <QSignalBlocker>
#include <QWidget>

namespace platform::ui {

int WriteNumber(Control &control, double value) {
    const QSignalBlocker quiet(control.widget.data());
    return control.type->WriteNumber(*control.widget, value);
}

int ReadNumber(const Control &control, double *value) {
    return control.type->ReadNumber(*control.widget, value);
}

int WriteText(Control &control, const QString &text) {
    const QSignalBlocker quiet(control.widget.data());
    return control.type->WriteText(*control.widget, text);
}

int ReadText(const Control &control, QString *text) {
    return control.type->ReadText(*control.widget, text);
}

}  // namespace platform::ui

namespace {

platform::ui::Limit LimitOf(int attribute) {
    return attribute == ATTR_MIN_VALUE ? platform::ui::Limit::Minimum
                                       : platform::ui::Limit::Maximum;
}

}  // namespace

using platform::ui::ControlRef;
using platform::ui::ControlType;
using platform::ui::FindControl;

int SetCtrlVal(int panel, int control, int value) {
    return SetCtrlVal(panel, control, static_cast<double>(value));
}

int SetCtrlVal(int panel, int control, double value) {
    ControlRef ref = FindControl(panel, control);
    return ref ? platform::ui::WriteNumber(*ref.control, value) : ref.error;
}

int SetCtrlVal(int panel, int control, const char *text) {
    ControlRef ref = FindControl(panel, control);
    return ref ? platform::ui::WriteText(*ref.control, platform::ui::FromCallerText(text))
               : ref.error;
}

int GetCtrlVal(int panel, int control, int *value) {
    double number = 0.0;
    const int result = GetCtrlVal(panel, control, &number);
    if (result == UI_OK && value != nullptr) {
        *value = platform::ui::RoundToInt(number);
    }
    return result;
}

int GetCtrlVal(int panel, int control, double *value) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    double number = 0.0;
    const int result = platform::ui::ReadNumber(*ref.control, &number);
    if (result == UI_OK && value != nullptr) {
        *value = number;
    }
    return result;
}

int GetCtrlVal(int panel, int control, char *text, int size) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    QString value;
    const int result = platform::ui::ReadText(*ref.control, &value);
    if (result == UI_OK) {
        platform::ui::CopyToCaller(value, text, size);
    }
    return result;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    QWidget *widget = ref.control->widget.data();
    const ControlType &type = *ref.control->type;
    switch (attribute) {
    case ATTR_DIMMED: widget->setEnabled(value == 0); return UI_OK;
    case ATTR_VISIBLE:
        if (type.Shows()) {
            widget->setVisible(value != 0);
        }
        return UI_OK;
    case ATTR_TEXT_COLOR: {
        const QColor color(QRgb(static_cast<unsigned>(value) & 0xFFFFFFu));
        QPalette palette = widget->palette();
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            palette.setColor(QPalette::Active, role, color);
            palette.setColor(QPalette::Inactive, role, color);
        }
        widget->setPalette(palette);
        widget->setProperty("gkmTextColor", value & 0xFFFFFF);
        return UI_OK;
    }
    case ATTR_ENABLED: return type.SetTicking(*widget, value != 0);
    case ATTR_CTRL_VAL: return SetCtrlVal(panel, control, value);
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_INTERVAL:
        return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
    default: return UI_BAD_ATTRIBUTE;
    }
}

int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    QWidget *widget = ref.control->widget.data();
    const ControlType &type = *ref.control->type;
    switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
        // A limit that moves the value past it must not look like the user's change.
        const QSignalBlocker quiet(widget);
        return type.SetLimit(*widget, LimitOf(attribute), value);
    }
    case ATTR_INTERVAL: return type.SetInterval(*widget, value);
    case ATTR_CTRL_VAL: return SetCtrlVal(panel, control, value);
    case ATTR_DIMMED:
    case ATTR_VISIBLE:
    case ATTR_TEXT_COLOR:
    case ATTR_ENABLED:
        return SetCtrlAttribute(panel, control, attribute, platform::ui::RoundToInt(value));
    default: return UI_BAD_ATTRIBUTE;
    }
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *text) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    if (attribute == ATTR_CTRL_VAL) {
        return SetCtrlVal(panel, control, text);
    }
    if (attribute != ATTR_LABEL_TEXT) {
        return UI_BAD_ATTRIBUTE;
    }
    return ref.control->type->SetLabel(*ref.control->widget, platform::ui::FromCallerText(text));
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    if (value == nullptr) {
        return UI_BAD_ATTRIBUTE;
    }
    QWidget *widget = ref.control->widget.data();
    const ControlType &type = *ref.control->type;
    switch (attribute) {
    case ATTR_DIMMED: *value = widget->isEnabled() ? 0 : 1; return UI_OK;
    case ATTR_VISIBLE: *value = widget->isHidden() ? 0 : 1; return UI_OK;
    case ATTR_TEXT_COLOR: {
        const QVariant set = widget->property("gkmTextColor");
        *value =
            set.isValid()
                ? set.toInt()
                : static_cast<int>(widget->palette().color(QPalette::WindowText).rgb() & 0xFFFFFFu);
        return UI_OK;
    }
    case ATTR_ENABLED: {
        bool ticking = false;
        const int result = type.GetTicking(*widget, &ticking);
        if (result == UI_OK) {
            *value = ticking ? 1 : 0;
        }
        return result;
    }
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
    case ATTR_LEFT: *value = widget->mapTo(widget->window(), QPoint(0, 0)).x(); return UI_OK;
    case ATTR_TOP: *value = widget->mapTo(widget->window(), QPoint(0, 0)).y(); return UI_OK;
    case ATTR_WIDTH: *value = widget->width(); return UI_OK;
    case ATTR_HEIGHT: *value = widget->height(); return UI_OK;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_INTERVAL: {
        double number = 0.0;
        const int result = GetCtrlAttribute(panel, control, attribute, &number);
        if (result == UI_OK) {
            *value = platform::ui::RoundToInt(number);
        }
        return result;
    }
    default: return UI_BAD_ATTRIBUTE;
    }
}

int GetCtrlAttribute(int panel, int control, int attribute, double *value) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    if (value == nullptr) {
        return UI_BAD_ATTRIBUTE;
    }
    const QWidget &widget = *ref.control->widget;
    const ControlType &type = *ref.control->type;
    switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: return type.GetLimit(widget, LimitOf(attribute), value);
    case ATTR_INTERVAL: return type.GetInterval(widget, value);
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
    default: {
        int number = 0;
        const int result = GetCtrlAttribute(panel, control, attribute, &number);
        if (result == UI_OK) {
            *value = number;
        }
        return result;
    }
    }
}

int GetActiveCtrl(int panel) {
    platform::ui::Runtime *rt = platform::ui::Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    const platform::ui::Panel *found = rt->registry.Find(panel);
    return found == nullptr ? UI_BAD_PANEL_HANDLE : found->activeControl;
}

int SetActiveCtrl(int panel, int control) {
    ControlRef ref = FindControl(panel, control);
    if (!ref) {
        return ref.error;
    }
    ref.panel->activeControl = control;
    ref.control->widget->setFocus(Qt::OtherFocusReason);
    return UI_OK;
}
