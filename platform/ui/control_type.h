// Control types: what each type of control on a panel does when the panel functions address its
// value and its attributes. The loader finds a control's type once, when the panel loads
// (ControlTypeOf), and keeps it with the control; every operation then asks that type and never
// looks at the widget's class again.
//
// A type states only what it has: each operation it leaves out refuses as the panel functions
// refuse a control of the wrong kind (UI_WRONG_CONTROL_KIND), and a label goes to the control's
// buddy label unless the type shows a text of its own. Writes here are not silent by themselves:
// the operations block the widget's signals around them (values.h), since only the user's
// hand makes a commit.
#pragma once

#include "platform/ui/registry.h"

#include <QString>

class QWidget;

namespace platform::ui {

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

class ControlType {
public:
    explicit ControlType(Kind ofKind) : kind(ofKind) {}
    virtual ~ControlType() = default;
    ControlType(const ControlType &) = delete;
    ControlType &operator=(const ControlType &) = delete;

    // Whether `widget` is a control of this type.
    virtual bool Takes(QWidget &widget) const = 0;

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

    const Kind kind;
};

// The type of a widget found on a panel, or null when no type takes it (a faulty resource).
const ControlType *ControlTypeOf(QWidget &widget);

}  // namespace platform::ui
