// What a control type does with what it leaves out (the refusals every type starts from, and the
// buddy label that names a control without a text of its own), where a control's events go, and
// the table of types the loader asks.

#include "platform/ui/control_type.h"

#include "platform/ui/dispatch.h"

#include <QLabel>
#include <QWidget>

#include <cmath>
#include <limits>

namespace platform::ui {
namespace {

// Asked from the back: the type added last first.
std::vector<const ControlType *> &Types() {
    static std::vector<const ControlType *> types = BuiltInControlTypes();
    return types;
}

}  // namespace

void AddControlType(const ControlType &type) {
    Types().push_back(&type);
}

const ControlType *ControlTypeOf(QWidget &widget) {
    const std::vector<const ControlType *> &types = Types();
    for (auto type = types.rbegin(); type != types.rend(); ++type) {
        if ((*type)->Takes(widget)) {
            return *type;
        }
    }
    return nullptr;
}

std::unique_ptr<QWidget> MakeControlWidget(const QString &className, QWidget *parent) {
    const std::vector<const ControlType *> &types = Types();
    for (auto type = types.rbegin(); type != types.rend(); ++type) {
        if (std::unique_ptr<QWidget> made = (*type)->Make(className, parent)) {
            return made;
        }
    }
    return nullptr;
}

QObject *ControlEvents::Receiver() const {
    return dispatcher_;
}

void ControlEvents::Commit() const {
    dispatcher_->PostCommit(panel_, control_);
}

void ControlEvents::Tick() const {
    dispatcher_->Tick(panel_, control_);
}

void ControlEvents::Event(int event, int eventData1, int eventData2) const {
    dispatcher_->PostEvent(panel_, control_, event, eventData1, eventData2);
}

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

std::unique_ptr<QWidget> ControlType::Make(const QString &, QWidget *) const {
    return nullptr;
}

void ControlType::Connect(QWidget &, const ControlEvents &) const {}

void ControlType::ShowNumbersIn(QWidget &, const QLocale &) const {}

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

StripChart *ControlType::Chart(QWidget &) const {
    return nullptr;
}

std::optional<SavedValue> ControlType::SaveState(const QWidget &) const {
    return std::nullopt;
}

void ControlType::RestoreState(QWidget &, const SavedValue &) const {}

}  // namespace platform::ui
