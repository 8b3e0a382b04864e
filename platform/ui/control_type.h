// Control types: everything that depends on the kind of a control on a panel. A type makes the
// widget when its class is one of our own, connects the widget's user signals to the dispatcher
// when the panel loads, answers the panel functions that address the control's value and its
// attributes, and says what a panel state keeps of it. The loader finds a control's type once,
// when the panel loads (ControlTypeOf), and keeps it with the control; from then on nothing asks
// the widget's class again, and nothing switches on the kind: `kind` names it in diagnostics.
//
// A type states only what it has: each operation it leaves out refuses as the panel functions
// refuse a control of the wrong kind (UI_WRONG_CONTROL_KIND), a label goes to the control's
// buddy label unless the type shows a text of its own, a type without Connect gives the user
// nothing to commit and one without SaveState keeps nothing in a panel state. Writes here are
// not silent by themselves: the operations block the widget's signals around them (values.h),
// since only the user's hand makes a commit.
#pragma once

#include "platform/ui/registry.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QLocale;
class QObject;
class QWidget;

namespace platform::ui {

class Dispatcher;
class StripChart;

// The integer that a control of integers keeps for `value`: rounded half away from zero, and
// held within the range of int.
int RoundToInt(double value);

enum class Limit {
    Minimum,  // ATTR_MIN_VALUE
    Maximum,  // ATTR_MAX_VALUE
};

// The items of a list box or a ring: a label and an int value each, one of them current.
// Indexes given to it are in range; the callers check them against Count.
class ItemList {
public:
    virtual ~ItemList() = default;

    virtual int Count(const QWidget &widget) const = 0;
    virtual void Insert(QWidget &widget, int position, const QString &label, int value) const = 0;
    virtual void Replace(QWidget &widget, int index, const QString &label, int value) const = 0;
    virtual void Remove(QWidget &widget, int index) const = 0;
    virtual int ValueAt(const QWidget &widget, int index) const = 0;
    virtual QString LabelAt(const QWidget &widget, int index) const = 0;
    // The current item, -1 when none is.
    virtual int Current(const QWidget &widget) const = 0;
    virtual void SetCurrent(QWidget &widget, int index) const = 0;
    // Check marks, which only list boxes show (and only those whose resource asks for them).
    virtual bool HasCheckMarks(const QWidget &widget) const;
    virtual bool IsChecked(const QWidget &widget, int index) const;
    virtual void SetChecked(QWidget &widget, int index, bool checked) const;

    // The first item of `value`, or -1.
    int IndexOfValue(const QWidget &widget, int value) const;
};

// Where a control's user events go: the dispatcher, addressed by the control's panel and number.
// A type's Connect keeps copies of it in the connections it makes.
class ControlEvents {
public:
    ControlEvents(Dispatcher &dispatcher, int panel, int control)
        : dispatcher_(&dispatcher), panel_(panel), control_(control) {}

    // The object the connections live with: they end with the dispatcher.
    QObject *Receiver() const;
    // A commit (EVENT_COMMIT) of the user's hand, delivered under the dispatcher's rules.
    void Commit() const;
    // A timer's tick.
    void Tick() const;
    // Another event of the control's own (a double-click on a table's row), with its data.
    void Event(int event, int eventData1, int eventData2) const;

private:
    Dispatcher *dispatcher_;
    int panel_;
    int control_;
};

// What a panel state keeps of a control, in the form its type chose: its value as a number or a
// text, a ring's current item, or a list box's current item with each item's check mark.
struct SavedIndex {
    int index = -1;
};
struct SavedList {
    int current = -1;
    QString checks;  // '0'/'1' per item; empty when the list shows no check marks
};
using SavedValue = std::variant<double, QString, SavedIndex, SavedList>;

class ControlType {
public:
    explicit ControlType(const char *kindName) : kind(kindName) {}
    virtual ~ControlType() = default;
    ControlType(const ControlType &) = delete;
    ControlType &operator=(const ControlType &) = delete;

    // Whether `widget` is a control of this type.
    virtual bool Takes(QWidget &widget) const = 0;
    // The widget for a class of our own that the resources name (`className`), or null when the
    // class is not this type's: the Qt loader makes the classes it knows.
    virtual std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const;
    // Done once when the panel loads: the widget set up as its kind looks and reads numbers, and
    // its user signals connected to `events`.
    virtual void Connect(QWidget &widget, const ControlEvents &events) const;
    // The decimal symbol in force changed (ATTR_USE_LOCALIZED_DECIMAL_SYMBOL): a control that
    // shows numbers shows them in `locale`.
    virtual void ShowNumbersIn(QWidget &widget, const QLocale &locale) const;

    // The value as a number: numerics and gauges, on/off controls (0/1), list boxes and rings
    // (the value of the current item) and tab controls (the active page).
    virtual int WriteNumber(QWidget &widget, double value) const;
    virtual int ReadNumber(const QWidget &widget, double *value) const;
    // The value as a text: text controls, messages and text boxes.
    virtual int WriteText(QWidget &widget, const QString &text) const;
    virtual int ReadText(const QWidget &widget, QString *text) const;
    // A text the user types into the control, taken as its own editor takes it (a number in the
    // decimal symbol in force); UI_BAD_VALUE when the editor would refuse it.
    virtual int Enter(QWidget &widget, const QString &text) const;
    // Whether the control only shows its value (a read-only text, number or text box): the user
    // types nothing into it.
    virtual bool IsIndicator(const QWidget &widget) const;

    // ATTR_MIN_VALUE and ATTR_MAX_VALUE.
    virtual int SetLimit(QWidget &widget, Limit limit, double value) const;
    virtual int GetLimit(const QWidget &widget, Limit limit, double *value) const;
    // ATTR_INTERVAL (seconds) and ATTR_ENABLED, which timers have.
    virtual int SetInterval(QWidget &widget, double seconds) const;
    virtual int GetInterval(const QWidget &widget, double *seconds) const;
    virtual int SetTicking(QWidget &widget, bool on) const;
    virtual int GetTicking(const QWidget &widget, bool *on) const;
    // ATTR_LABEL_TEXT: by default the label the panel gives the control as its buddy
    // (UI_BAD_ATTRIBUTE when there is none); a button, an LED or a chart shows its own.
    virtual int SetLabel(QWidget &widget, const QString &label) const;
    // Whether ATTR_VISIBLE shows and hides the control; a timer has nothing to show.
    virtual bool Shows() const;
    // The items of a list box or a ring; null for the other types.
    virtual const ItemList *Items() const;
    // The chart of a strip chart, whose points go through the chart functions; null for the
    // other types.
    virtual StripChart *Chart(QWidget &widget) const;

    // What a panel state keeps of the control, or nothing when its type keeps nothing.
    virtual std::optional<SavedValue> SaveState(const QWidget &widget) const;
    // Puts back what SaveState kept. A value of another form (a state saved when the control was
    // of another kind) or one the control no longer has room for changes nothing.
    virtual void RestoreState(QWidget &widget, const SavedValue &saved) const;

    // The kind's name ("ring", "strip chart"), for diagnostics only.
    const char *const kind;
};

// The platform's own types (control_types.cpp), in the order they are added.
std::vector<const ControlType *> BuiltInControlTypes();

// Makes `type` one that the loader asks for each widget, before every type added earlier: a type
// whose widget class derives from another type's class is added after it. The platform's own
// types are added first (control_types.cpp); `type` must outlive every panel.
void AddControlType(const ControlType &type);

// The type of a widget found on a panel, or null when no type takes it (a faulty resource).
const ControlType *ControlTypeOf(QWidget &widget);
// The widget of a class of our own named `className`, or null when no type makes that class.
std::unique_ptr<QWidget> MakeControlWidget(const QString &className, QWidget *parent);

}  // namespace platform::ui
