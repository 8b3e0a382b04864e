// What a control type does with what it leaves out: the refusals every type starts from, and the
// buddy label that names a control without a text of its own.

#include "platform/ui/control_type.h"

#include <QLabel>
#include <QWidget>

#include <cmath>
#include <limits>

namespace platform::ui {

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

bool ItemList::HasCheckMarks(const QWidget &) const {
    return false;
}

bool ItemList::IsChecked(const QWidget &, int) const {
    return false;
}

void ItemList::SetChecked(QWidget &, int, bool) const {}

int ItemList::IndexOfValue(const QWidget &widget, int value) const {
    for (int row = 0; row < Count(widget); ++row) {
        if (ValueAt(widget, row) == value) {
            return row;
        }
    }
    return -1;
}

int ControlType::WriteNumber(QWidget &, double) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::ReadNumber(const QWidget &, double *) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::WriteText(QWidget &, const QString &) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::ReadText(const QWidget &, QString *) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::Enter(QWidget &, const QString &) const {
    return UI_WRONG_CONTROL_KIND;
}

bool ControlType::IsIndicator(const QWidget &) const {
    return false;
}

int ControlType::SetLimit(QWidget &, Limit, double) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::GetLimit(const QWidget &, Limit, double *) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::SetInterval(QWidget &, double) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::GetInterval(const QWidget &, double *) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::SetTicking(QWidget &, bool) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::GetTicking(const QWidget &, bool *) const {
    return UI_WRONG_CONTROL_KIND;
}

int ControlType::SetLabel(QWidget &widget, const QString &label) const {
    const auto labels = widget.window()->findChildren<QLabel *>();
    for (QLabel *buddy : labels) {
        if (buddy->buddy() == &widget) {
            buddy->setText(label);
            return UI_OK;
        }
    }
    return UI_BAD_ATTRIBUTE;
}

bool ControlType::Shows() const {
    return true;
}

const ItemList *ControlType::Items() const {
    return nullptr;
}

}  // namespace platform::ui
