// Control values and attributes.

#include "platform/ui/values.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/runtime.h"
#include "platform/ui/stripchart.h"
#include "platform/ui/widgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>
#include <limits>

namespace platform::ui {
namespace {

int RoundToInt(double value) {
    const double rounded = std::round(value);  // half away from zero
    if (!(rounded >= std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (rounded > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

int IndexOfValue(const Control &control, int value) {
    if (auto *list = qobject_cast<QListWidget *>(control.widget.data())) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toInt() == value) {
                return row;
            }
        }
    } else if (auto *ring = qobject_cast<QComboBox *>(control.widget.data())) {
        return ring->findData(value, Qt::UserRole);
    }
    return -1;
}

// The label that names a control: its own text where it has one, else its buddy label.
QLabel *BuddyLabel(QWidget *widget) {
    QWidget *window = widget->window();
    const auto labels = window->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->buddy() == widget) {
            return label;
        }
    }
    return nullptr;
}

}  // namespace

int WriteNumber(Control &control, double value) {
    QWidget *widget = control.widget.data();
    const QSignalBlocker quiet(widget);
    switch (control.kind) {
    case Kind::Numeric:
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            spin->setValue(RoundToInt(value));
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(widget)) {
            real->setValue(value);
        }
        return UI_OK;
    case Kind::Gauge: qobject_cast<NumericGauge *>(widget)->setValue(value); return UI_OK;
    case Kind::Switch: qobject_cast<ToggleSwitch *>(widget)->setValue(value != 0.0); return UI_OK;
    case Kind::Led: qobject_cast<Led *>(widget)->setValue(value != 0.0); return UI_OK;
    case Kind::Toggle:
        qobject_cast<QAbstractButton *>(widget)->setChecked(value != 0.0);
        return UI_OK;
    case Kind::ListBox:
    case Kind::Ring: {
        const int row = IndexOfValue(control, RoundToInt(value));
        if (row < 0) {
            return UI_BAD_VALUE;
        }
        if (auto *list = qobject_cast<QListWidget *>(widget)) {
            list->setCurrentRow(row);
        } else {
            qobject_cast<QComboBox *>(widget)->setCurrentIndex(row);
        }
        return UI_OK;
    }
    case Kind::Tab: {
        auto *tabs = qobject_cast<QTabWidget *>(widget);
        const int page = RoundToInt(value);
        if (page < 0 || page >= tabs->count()) {
            return UI_INDEX_OUT_OF_RANGE;
        }
        tabs->setCurrentIndex(page);
        return UI_OK;
    }
    default: return UI_WRONG_CONTROL_KIND;
    }
}

int ReadNumber(const Control &control, double *value) {
    QWidget *widget = control.widget.data();
    switch (control.kind) {
    case Kind::Numeric:
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            *value = spin->value();
        } else {
            *value = qobject_cast<QDoubleSpinBox *>(widget)->value();
        }
        return UI_OK;
    case Kind::Gauge: *value = qobject_cast<NumericGauge *>(widget)->value(); return UI_OK;
    case Kind::Switch: *value = qobject_cast<ToggleSwitch *>(widget)->value() ? 1 : 0; return UI_OK;
    case Kind::Led: *value = qobject_cast<Led *>(widget)->value() ? 1 : 0; return UI_OK;
    case Kind::Toggle:
        *value = qobject_cast<QAbstractButton *>(widget)->isChecked() ? 1 : 0;
        return UI_OK;
    case Kind::ListBox: {
        const QListWidgetItem *item = qobject_cast<QListWidget *>(widget)->currentItem();
        if (item == nullptr) {
            return UI_INDEX_OUT_OF_RANGE;
        }
        *value = item->data(Qt::UserRole).toInt();
        return UI_OK;
    }
    case Kind::Ring: {
        auto *ring = qobject_cast<QComboBox *>(widget);
        if (ring->currentIndex() < 0) {
            return UI_INDEX_OUT_OF_RANGE;
        }
        *value = ring->currentData(Qt::UserRole).toInt();
        return UI_OK;
    }
    case Kind::Tab: *value = qobject_cast<QTabWidget *>(widget)->currentIndex(); return UI_OK;
    default: return UI_WRONG_CONTROL_KIND;
    }
}

int WriteText(Control &control, const QString &text) {
    QWidget *widget = control.widget.data();
    const QSignalBlocker quiet(widget);
    switch (control.kind) {
    case Kind::Text: qobject_cast<QLineEdit *>(widget)->setText(text); return UI_OK;
    case Kind::Message: qobject_cast<QLabel *>(widget)->setText(text); return UI_OK;
    case Kind::TextBox: qobject_cast<QPlainTextEdit *>(widget)->setPlainText(text); return UI_OK;
    default: return UI_WRONG_CONTROL_KIND;
    }
}

int ReadText(const Control &control, QString *text) {
    QWidget *widget = control.widget.data();
    switch (control.kind) {
    case Kind::Text: *text = qobject_cast<QLineEdit *>(widget)->text(); return UI_OK;
    case Kind::Message: *text = qobject_cast<QLabel *>(widget)->text(); return UI_OK;
    case Kind::TextBox: *text = qobject_cast<QPlainTextEdit *>(widget)->toPlainText(); return UI_OK;
    default: return UI_WRONG_CONTROL_KIND;
    }
}

}  // namespace platform::ui

using platform::ui::ControlRef;
using platform::ui::FindControl;
using platform::ui::Kind;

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
    switch (attribute) {
    case ATTR_DIMMED: widget->setEnabled(value == 0); return UI_OK;
    case ATTR_VISIBLE:
        if (ref.control->kind != Kind::Timer) {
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
    case ATTR_ENABLED: {
        auto *timer = qobject_cast<platform::ui::TimerControl *>(widget);
        if (timer == nullptr) {
            return UI_WRONG_CONTROL_KIND;
        }
        timer->setTimerEnabled(value != 0);
        return UI_OK;
    }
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
    switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
        const bool minimum = attribute == ATTR_MIN_VALUE;
        const QSignalBlocker quiet(widget);
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            minimum ? spin->setMinimum(platform::ui::RoundToInt(value))
                    : spin->setMaximum(platform::ui::RoundToInt(value));
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(widget)) {
            minimum ? real->setMinimum(value) : real->setMaximum(value);
        } else if (auto *gauge = qobject_cast<platform::ui::NumericGauge *>(widget)) {
            minimum ? gauge->setMinimum(value) : gauge->setMaximum(value);
        } else {
            return UI_WRONG_CONTROL_KIND;
        }
        return UI_OK;
    }
    case ATTR_INTERVAL: {
        auto *timer = qobject_cast<platform::ui::TimerControl *>(widget);
        if (timer == nullptr) {
            return UI_WRONG_CONTROL_KIND;
        }
        if (!(value > 0.0)) {
            return UI_BAD_VALUE;
        }
        timer->setInterval(value);
        return UI_OK;
    }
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
    const QString label = platform::ui::FromCallerText(text);
    QWidget *widget = ref.control->widget.data();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(label);
    } else if (auto *led = qobject_cast<platform::ui::Led *>(widget)) {
        led->setText(label);
    } else if (auto *chart = qobject_cast<platform::ui::StripChart *>(widget)) {
        chart->setTitle(label);
    } else if (QLabel *buddy = platform::ui::BuddyLabel(widget)) {
        buddy->setText(label);
    } else {
        return UI_BAD_ATTRIBUTE;
    }
    return UI_OK;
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
        auto *timer = qobject_cast<platform::ui::TimerControl *>(widget);
        if (timer == nullptr) {
            return UI_WRONG_CONTROL_KIND;
        }
        *value = timer->timerEnabled() ? 1 : 0;
        return UI_OK;
    }
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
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
    QWidget *widget = ref.control->widget.data();
    switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
        const bool minimum = attribute == ATTR_MIN_VALUE;
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            *value = minimum ? spin->minimum() : spin->maximum();
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(widget)) {
            *value = minimum ? real->minimum() : real->maximum();
        } else if (auto *gauge = qobject_cast<platform::ui::NumericGauge *>(widget)) {
            *value = minimum ? gauge->minimum() : gauge->maximum();
        } else {
            return UI_WRONG_CONTROL_KIND;
        }
        return UI_OK;
    }
    case ATTR_INTERVAL: {
        auto *timer = qobject_cast<platform::ui::TimerControl *>(widget);
        if (timer == nullptr) {
            return UI_WRONG_CONTROL_KIND;
        }
        *value = timer->interval();
        return UI_OK;
    }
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
