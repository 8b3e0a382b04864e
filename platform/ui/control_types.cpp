// The control types, one class each, and the table that finds a widget's type. Each class says
// how its widget holds the value and which attributes it has beyond those every control has
// (dimmed, visible, text colour); control_type.cpp refuses the rest.

#include "platform/ui/control_type.h"

#include "platform/ui/stripchart.h"
#include "platform/ui/table.h"
#include "platform/ui/widgets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <array>
#include <cmath>
#include <memory>

namespace platform::ui {
namespace {

// A type whose controls are widgets of class W. The loader gave a control this type only after
// Takes found W, so the operations may take the widget as a W without asking again.
template <class W>
class WidgetType : public ControlType {
public:
    explicit WidgetType(Kind kind) : ControlType(kind) {}
    bool Takes(QWidget &widget) const override { return qobject_cast<W *>(&widget) != nullptr; }

protected:
    static W &Of(QWidget &widget) { return static_cast<W &>(widget); }
    static const W &Of(const QWidget &widget) { return static_cast<const W &>(widget); }
};

// ---------------------------------------------------------------------------------------------
// Numbers: integer and real numerics, gauges
// ---------------------------------------------------------------------------------------------

// What the user types into a spin box, checked by the box's own validator (its decimal symbol,
// prefix, suffix and limits); false when the box would refuse it.
bool Acceptable(const QAbstractSpinBox &box, QString *input) {
    int position = 0;
    return box.validate(*input, position) == QValidator::Acceptable;
}

class IntegerNumericType : public WidgetType<QSpinBox> {
public:
    IntegerNumericType() : WidgetType(Kind::Numeric) {}
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).setValue(RoundToInt(value));
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).value();
        return UI_OK;
    }
    int Enter(QWidget &widget, const QString &text) const override {
        const QSpinBox &spin = Of(widget);
        QString digits = text;
        if (!Acceptable(spin, &digits)) {
            return UI_BAD_VALUE;
        }
        if (digits.startsWith(spin.prefix())) digits.remove(0, spin.prefix().size());
        if (digits.endsWith(spin.suffix())) digits.chop(spin.suffix().size());
        bool ok = false;
        const int value = spin.locale().toInt(digits.trimmed(), &ok);
        return ok ? WriteNumber(widget, value) : UI_BAD_VALUE;
    }
    bool IsIndicator(const QWidget &widget) const override { return Of(widget).isReadOnly(); }
    int SetLimit(QWidget &widget, Limit limit, double value) const override {
        limit == Limit::Minimum ? Of(widget).setMinimum(RoundToInt(value))
                                : Of(widget).setMaximum(RoundToInt(value));
        return UI_OK;
    }
    int GetLimit(const QWidget &widget, Limit limit, double *value) const override {
        *value = limit == Limit::Minimum ? Of(widget).minimum() : Of(widget).maximum();
        return UI_OK;
    }
};

// NaN has no place among a spin box's values: it empties the box instead, the way to show a
// value that is no number. An indicator that shows nothing reads back as NaN; a box the user
// types into keeps its value while it is being edited empty.
class RealNumericType : public WidgetType<QDoubleSpinBox> {
public:
    RealNumericType() : WidgetType(Kind::Numeric) {}
    int WriteNumber(QWidget &widget, double value) const override {
        if (std::isnan(value)) {
            Of(widget).clear();
        } else {
            Of(widget).setValue(value);
        }
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        const QDoubleSpinBox &box = Of(widget);
        *value = box.isReadOnly() && box.cleanText().isEmpty() ? std::nan("") : box.value();
        return UI_OK;
    }
    int Enter(QWidget &widget, const QString &text) const override {
        QString input = text;
        if (!Acceptable(Of(widget), &input)) {
            return UI_BAD_VALUE;
        }
        return WriteNumber(widget, Of(widget).valueFromText(input));
    }
    bool IsIndicator(const QWidget &widget) const override { return Of(widget).isReadOnly(); }
    int SetLimit(QWidget &widget, Limit limit, double value) const override {
        limit == Limit::Minimum ? Of(widget).setMinimum(value) : Of(widget).setMaximum(value);
        return UI_OK;
    }
    int GetLimit(const QWidget &widget, Limit limit, double *value) const override {
        *value = limit == Limit::Minimum ? Of(widget).minimum() : Of(widget).maximum();
        return UI_OK;
    }
};

class GaugeType : public WidgetType<NumericGauge> {
public:
    GaugeType() : WidgetType(Kind::Gauge) {}
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).setValue(value);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).value();
        return UI_OK;
    }
    int SetLimit(QWidget &widget, Limit limit, double value) const override {
        limit == Limit::Minimum ? Of(widget).setMinimum(value) : Of(widget).setMaximum(value);
        return UI_OK;
    }
    int GetLimit(const QWidget &widget, Limit limit, double *value) const override {
        *value = limit == Limit::Minimum ? Of(widget).minimum() : Of(widget).maximum();
        return UI_OK;
    }
};

// ---------------------------------------------------------------------------------------------
// Texts: text controls, messages, text boxes
// ---------------------------------------------------------------------------------------------

class TextType : public WidgetType<QLineEdit> {
public:
    TextType() : WidgetType(Kind::Text) {}
    int WriteText(QWidget &widget, const QString &text) const override {
        Of(widget).setText(text);
        return UI_OK;
    }
    int ReadText(const QWidget &widget, QString *text) const override {
        *text = Of(widget).text();
        return UI_OK;
    }
    int Enter(QWidget &widget, const QString &text) const override {
        return WriteText(widget, text);
    }
    bool IsIndicator(const QWidget &widget) const override { return Of(widget).isReadOnly(); }
};

class MessageType : public WidgetType<QLabel> {
public:
    MessageType() : WidgetType(Kind::Message) {}
    int WriteText(QWidget &widget, const QString &text) const override {
        Of(widget).setText(text);
        return UI_OK;
    }
    int ReadText(const QWidget &widget, QString *text) const override {
        *text = Of(widget).text();
        return UI_OK;
    }
};

class TextBoxType : public WidgetType<QPlainTextEdit> {
public:
    TextBoxType() : WidgetType(Kind::TextBox) {}
    int WriteText(QWidget &widget, const QString &text) const override {
        Of(widget).setPlainText(text);
        return UI_OK;
    }
    int ReadText(const QWidget &widget, QString *text) const override {
        *text = Of(widget).toPlainText();
        return UI_OK;
    }
    int Enter(QWidget &widget, const QString &text) const override {
        return WriteText(widget, text);
    }
    bool IsIndicator(const QWidget &widget) const override { return Of(widget).isReadOnly(); }
};

// ---------------------------------------------------------------------------------------------
// On and off: switches, LEDs, toggles (check boxes, radio buttons, checkable buttons); and the
// command buttons, which hold no value
// ---------------------------------------------------------------------------------------------

class SwitchType : public WidgetType<ToggleSwitch> {
public:
    SwitchType() : WidgetType(Kind::Switch) {}
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).setValue(value != 0.0);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).value() ? 1 : 0;
        return UI_OK;
    }
};

class LedType : public WidgetType<Led> {
public:
    LedType() : WidgetType(Kind::Led) {}
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).setValue(value != 0.0);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).value() ? 1 : 0;
        return UI_OK;
    }
    int SetLabel(QWidget &widget, const QString &label) const override {
        Of(widget).setText(label);
        return UI_OK;
    }
};

class CommandType : public WidgetType<QAbstractButton> {
public:
    CommandType() : WidgetType(Kind::Command) {}
    int SetLabel(QWidget &widget, const QString &label) const override {
        Of(widget).setText(label);
        return UI_OK;
    }

protected:
    explicit CommandType(Kind kind) : WidgetType(kind) {}
};

// A button that stays in or out. Listed before Command, which takes every other button.
class ToggleType : public CommandType {
public:
    ToggleType() : CommandType(Kind::Toggle) {}
    bool Takes(QWidget &widget) const override {
        auto *button = qobject_cast<QAbstractButton *>(&widget);
        return button != nullptr &&
               (qobject_cast<QCheckBox *>(button) != nullptr ||
                qobject_cast<QRadioButton *>(button) != nullptr || button->isCheckable());
    }
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).setChecked(value != 0.0);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).isChecked() ? 1 : 0;
        return UI_OK;
    }
};

// ---------------------------------------------------------------------------------------------
// Items: list boxes and rings, whose value is the value of the current item
// ---------------------------------------------------------------------------------------------

template <class W>
class ItemListType : public WidgetType<W>, public ItemList {
public:
    explicit ItemListType(Kind kind) : WidgetType<W>(kind) {}
    // Selects the first item of the value.
    int WriteNumber(QWidget &widget, double value) const override {
        const int row = IndexOfValue(widget, RoundToInt(value));
        if (row < 0) {
            return UI_BAD_VALUE;
        }
        SetCurrent(widget, row);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        const int row = Current(widget);
        if (row < 0) {
            return UI_INDEX_OUT_OF_RANGE;
        }
        *value = ValueAt(widget, row);
        return UI_OK;
    }
    const ItemList *Items() const override { return this; }
};

class ListBoxType : public ItemListType<ListBox> {
public:
    ListBoxType() : ItemListType(Kind::ListBox) {}
    int Count(const QWidget &widget) const override { return Of(widget).count(); }
    void Insert(QWidget &widget, int position, const QString &label, int value) const override {
        auto item = std::make_unique<QListWidgetItem>(label);
        item->setData(Qt::UserRole, value);
        Of(widget).prepareItem(item.get());
        Of(widget).insertItem(position, item.release());  // the list owns its items
    }
    void Replace(QWidget &widget, int index, const QString &label, int value) const override {
        QListWidgetItem *item = Of(widget).item(index);
        item->setText(label);
        item->setData(Qt::UserRole, value);
    }
    void Remove(QWidget &widget, int index) const override {
        std::unique_ptr<QListWidgetItem> removed(Of(widget).takeItem(index));
    }
    int ValueAt(const QWidget &widget, int index) const override {
        return Of(widget).item(index)->data(Qt::UserRole).toInt();
    }
    QString LabelAt(const QWidget &widget, int index) const override {
        return Of(widget).item(index)->text();
    }
    int Current(const QWidget &widget) const override { return Of(widget).currentRow(); }
    void SetCurrent(QWidget &widget, int index) const override { Of(widget).setCurrentRow(index); }
    bool HasCheckMarks(const QWidget &widget) const override { return Of(widget).checkMarks(); }
    bool IsChecked(const QWidget &widget, int index) const override {
        return Of(widget).item(index)->checkState() == Qt::Checked;
    }
    void SetChecked(QWidget &widget, int index, bool checked) const override {
        Of(widget).item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
};

class RingType : public ItemListType<QComboBox> {
public:
    RingType() : ItemListType(Kind::Ring) {}
    int Count(const QWidget &widget) const override { return Of(widget).count(); }
    void Insert(QWidget &widget, int position, const QString &label, int value) const override {
        Of(widget).insertItem(position, label, value);
    }
    void Replace(QWidget &widget, int index, const QString &label, int value) const override {
        Of(widget).setItemText(index, label);
        Of(widget).setItemData(index, value, Qt::UserRole);
    }
    void Remove(QWidget &widget, int index) const override { Of(widget).removeItem(index); }
    int ValueAt(const QWidget &widget, int index) const override {
        return Of(widget).itemData(index, Qt::UserRole).toInt();
    }
    QString LabelAt(const QWidget &widget, int index) const override {
        return Of(widget).itemText(index);
    }
    int Current(const QWidget &widget) const override { return Of(widget).currentIndex(); }
    void SetCurrent(QWidget &widget, int index) const override {
        Of(widget).setCurrentIndex(index);
    }
};

// ---------------------------------------------------------------------------------------------
// Tab controls, strip charts, timers
// ---------------------------------------------------------------------------------------------

class TabType : public WidgetType<QTabWidget> {
public:
    TabType() : WidgetType(Kind::Tab) {}
    // The active page.
    int WriteNumber(QWidget &widget, double value) const override {
        const int page = RoundToInt(value);
        if (page < 0 || page >= Of(widget).count()) {
            return UI_INDEX_OUT_OF_RANGE;
        }
        Of(widget).setCurrentIndex(page);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).currentIndex();
        return UI_OK;
    }
};

// Its points go through the chart functions (ui/charts.cpp); as a control it has a title.
class StripChartType : public WidgetType<StripChart> {
public:
    StripChartType() : WidgetType(Kind::StripChart) {}
    int SetLabel(QWidget &widget, const QString &label) const override {
        Of(widget).setTitle(label);
        return UI_OK;
    }
};

// Its rows and cells go through the table functions (ui/tables.cpp); as a control it is dimmed,
// shown and labelled like any other.
class TableType : public WidgetType<TableControl> {
public:
    TableType() : WidgetType(Kind::Table) {}
};

class TimerType : public WidgetType<TimerControl> {
public:
    TimerType() : WidgetType(Kind::Timer) {}
    int SetInterval(QWidget &widget, double seconds) const override {
        if (!(seconds > 0.0)) {
            return UI_BAD_VALUE;
        }
        Of(widget).setInterval(seconds);
        return UI_OK;
    }
    int GetInterval(const QWidget &widget, double *seconds) const override {
        *seconds = Of(widget).interval();
        return UI_OK;
    }
    int SetTicking(QWidget &widget, bool on) const override {
        Of(widget).setTimerEnabled(on);
        return UI_OK;
    }
    int GetTicking(const QWidget &widget, bool *on) const override {
        *on = Of(widget).timerEnabled();
        return UI_OK;
    }
    bool Shows() const override { return false; }
};

}  // namespace

const ControlType *ControlTypeOf(QWidget &widget) {
    // Asked in this order: a toggle is a button that stays in, so it comes before the command
    // button, which takes any other.
    static const StripChartType chart;
    static const LedType lamp;
    static const SwitchType toggleSwitch;
    static const GaugeType gauge;
    static const TimerType timer;
    static const ListBoxType list;
    static const RingType ring;
    static const TabType tabs;
    static const IntegerNumericType integerNumeric;
    static const RealNumericType realNumeric;
    static const TextType text;
    static const TextBoxType textBox;
    static const MessageType message;
    static const ToggleType toggle;
    static const CommandType command;
    static const TableType table;
    static const std::array<const ControlType *, 16> kTypes = {
        &chart,          &lamp,        &toggleSwitch, &gauge,   &timer,   &list,   &ring,    &tabs,
        &integerNumeric, &realNumeric, &text,         &textBox, &message, &toggle, &command, &table,
    };
    for (const ControlType *type : kTypes) {
        if (type->Takes(widget)) {
            return type;
        }
    }
    return nullptr;
}

}  // namespace platform::ui
