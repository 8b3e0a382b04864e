// The platform's control types, one class each, in the order they are added to the table of
// types. Each class says how its widget is made and wired, how it holds the value, which
// attributes it has beyond those every control has (dimmed, visible, text colour) and what a
// panel state keeps of it; control_type.cpp refuses the rest.

#include "platform/ui/control_type.h"

#include "platform/ui/runtime.h"
#include "platform/ui/widgets/stripchart.h"
#include "platform/ui/widgets/table.h"
#include "platform/ui/widgets/widgets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>
#include <memory>

namespace platform::ui {
namespace {

// A type whose controls are widgets of class W. The loader gave a control this type only after
// Takes found W, so the operations may take the widget as a W without asking again.
template <class W>
class WidgetType : public ControlType {
public:
    explicit WidgetType(const char *kind) : ControlType(kind) {}
    bool Takes(QWidget &widget) const override { return qobject_cast<W *>(&widget) != nullptr; }

protected:
    static W &Of(QWidget &widget) { return static_cast<W &>(widget); }
    static const W &Of(const QWidget &widget) { return static_cast<const W &>(widget); }
    // A W for the resources' class `name`, when that is the class asked for.
    static std::unique_ptr<QWidget> MakeNamed(const QString &className, const char *name,
                                              QWidget *parent) {
        if (className != QLatin1String(name)) {
            return nullptr;
        }
        return std::make_unique<W>(parent);
    }
};

// A type whose panel state is its value as a number.
template <class Base>
class KeptAsNumber : public Base {
public:
    using Base::Base;
    std::optional<SavedValue> SaveState(const QWidget &widget) const override {
        double number = 0.0;
        this->ReadNumber(widget, &number);
        return number;
    }
    void RestoreState(QWidget &widget, const SavedValue &saved) const override {
        if (const auto *number = std::get_if<double>(&saved)) {
            this->WriteNumber(widget, *number);
        }
    }
};

// A type whose panel state is its value as a text.
template <class Base>
class KeptAsText : public Base {
public:
    using Base::Base;
    std::optional<SavedValue> SaveState(const QWidget &widget) const override {
        QString text;
        this->ReadText(widget, &text);
        return text;
    }
    void RestoreState(QWidget &widget, const SavedValue &saved) const override {
        if (const auto *text = std::get_if<QString>(&saved)) {
            this->WriteText(widget, *text);
        }
    }
};

// An indicator (a read-only text or number) must not look like a field to type in: it takes the
// panel's background and loses the spin arrows.
void LookLikeIndicator(QWidget &widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget.setPalette(palette);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(&widget)) {
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
}

// Item values of a list or ring: the "itemValues" property ("0;5;7"), else the item's index.
std::vector<int> ItemValues(const QWidget &widget, int count) {
    std::vector<int> values;
    const QStringList given =
        widget.property("itemValues")
            .toString()
            .split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const int value = i < given.size() ? given[i].toInt(&ok) : 0;
        values.push_back(ok ? value : i);
    }
    return values;
}

// ---------------------------------------------------------------------------------------------
// Numbers: integer and real numerics, gauges
// ---------------------------------------------------------------------------------------------

// What the user types into a spin box, checked by the box's own validator (its decimal symbol,
// prefix, suffix and limits); false when the box would refuse it.
bool Acceptable(const QAbstractSpinBox &box, QString *input) {
    int position = 0;
    return box.validate(*input, position) == QValidator::Acceptable;
}

// A spin box reads what the user types in the numeric locale, commits only a value entered or
// stepped (not each key), and shows no arrows when it only shows its value.
template <class Box>
void ConnectSpinBox(Box &box, const ControlEvents &events) {
    box.setKeyboardTracking(false);
    QObject::connect(&box, &Box::valueChanged, events.Receiver(), [events] { events.Commit(); });
    box.setLocale(NumericLocale());
    if (box.isReadOnly()) {
        LookLikeIndicator(box);
    }
}

// The value shown again in the new decimal symbol.
void ShowSpinBoxNumbersIn(QAbstractSpinBox &box, const QLocale &locale) {
    box.setLocale(locale);
    const QSignalBlocker quiet(&box);
    box.setLocale(locale);
    box.interpretText();
    box.update();
}

class IntegerNumericType : public KeptAsNumber<WidgetType<QSpinBox>> {
public:
    IntegerNumericType() : KeptAsNumber("integer numeric") {}
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        ConnectSpinBox(Of(widget), events);
    }
    void ShowNumbersIn(QWidget &widget, const QLocale &locale) const override {
        ShowSpinBoxNumbersIn(Of(widget), locale);
    }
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
class RealNumericType : public KeptAsNumber<WidgetType<QDoubleSpinBox>> {
public:
    RealNumericType() : KeptAsNumber("real numeric") {}
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        ConnectSpinBox(Of(widget), events);
    }
    void ShowNumbersIn(QWidget &widget, const QLocale &locale) const override {
        ShowSpinBoxNumbersIn(Of(widget), locale);
    }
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

class GaugeType : public KeptAsNumber<WidgetType<NumericGauge>> {
public:
    GaugeType() : KeptAsNumber("gauge") {}
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        return MakeNamed(className, "NumericGauge", parent);
    }
    void Connect(QWidget &widget, const ControlEvents &) const override {
        widget.setLocale(NumericLocale());
    }
    void ShowNumbersIn(QWidget &widget, const QLocale &locale) const override {
        widget.setLocale(locale);
    }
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

class TextType : public KeptAsText<WidgetType<QLineEdit>> {
public:
    TextType() : KeptAsText("text") {}
    // A commit when the user leaves the field or presses Enter after changing it.
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QLineEdit *edit = &Of(widget);
        if (edit->isReadOnly()) {
            LookLikeIndicator(*edit);
        }
        QObject::connect(edit, &QLineEdit::editingFinished, events.Receiver(), [edit, events] {
            if (edit->isModified()) {
                edit->setModified(false);
                events.Commit();
            }
        });
    }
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
    MessageType() : WidgetType("message") {}
    int WriteText(QWidget &widget, const QString &text) const override {
        Of(widget).setText(text);
        return UI_OK;
    }
    int ReadText(const QWidget &widget, QString *text) const override {
        *text = Of(widget).text();
        return UI_OK;
    }
};

class TextBoxType : public KeptAsText<WidgetType<QPlainTextEdit>> {
public:
    TextBoxType() : KeptAsText("text box") {}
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

class SwitchType : public KeptAsNumber<WidgetType<ToggleSwitch>> {
public:
    SwitchType() : KeptAsNumber("switch") {}
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        return MakeNamed(className, "ToggleSwitch", parent);
    }
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QObject::connect(&Of(widget), &ToggleSwitch::committed, events.Receiver(),
                         [events] { events.Commit(); });
    }
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).setValue(value != 0.0);
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).value() ? 1 : 0;
        return UI_OK;
    }
};

class LedType : public KeptAsNumber<WidgetType<Led>> {
public:
    LedType() : KeptAsNumber("LED") {}
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        return MakeNamed(className, "Led", parent);
    }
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
    CommandType() : WidgetType("command button") {}
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QObject::connect(&Of(widget), &QAbstractButton::clicked, events.Receiver(),
                         [events] { events.Commit(); });
    }
    int SetLabel(QWidget &widget, const QString &label) const override {
        Of(widget).setText(label);
        return UI_OK;
    }

protected:
    explicit CommandType(const char *kind) : WidgetType(kind) {}
};

// A button that stays in or out. Added after Command, which takes every other button.
class ToggleType : public KeptAsNumber<CommandType> {
public:
    ToggleType() : KeptAsNumber("toggle") {}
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
    explicit ItemListType(const char *kind) : WidgetType<W>(kind) {}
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
    ListBoxType() : ItemListType("list box") {}
    // A plain QListWidget becomes a ListBox too, so every list box reports commits the same way.
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        if (className == QLatin1String("QListWidget")) {
            return std::make_unique<ListBox>(parent);
        }
        return MakeNamed(className, "ListBox", parent);
    }
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        ListBox &list = Of(widget);
        const std::vector<int> values = ItemValues(list, list.count());
        for (int row = 0; row < list.count(); ++row) {
            list.item(row)->setData(Qt::UserRole, values[static_cast<std::size_t>(row)]);
            list.prepareItem(list.item(row));
        }
        QObject::connect(&list, &ListBox::committed, events.Receiver(),
                         [events] { events.Commit(); });
    }
    // The current item and, when the list shows them, each item's check mark.
    std::optional<SavedValue> SaveState(const QWidget &widget) const override {
        SavedList saved{Current(widget), {}};
        for (int row = 0; HasCheckMarks(widget) && row < Count(widget); ++row) {
            saved.checks += IsChecked(widget, row) ? QLatin1Char('1') : QLatin1Char('0');
        }
        return saved;
    }
    // The items are the program's; only what still fits them comes back.
    void RestoreState(QWidget &widget, const SavedValue &saved) const override {
        const auto *list = std::get_if<SavedList>(&saved);
        if (list == nullptr) {
            return;
        }
        for (int row = 0; HasCheckMarks(widget) && row < Count(widget) && row < list->checks.size();
             ++row) {
            SetChecked(widget, row, list->checks[row] == QLatin1Char('1'));
        }
        if (list->current >= 0 && list->current < Count(widget)) {
            SetCurrent(widget, list->current);
        }
    }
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
    RingType() : ItemListType("ring") {}
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QComboBox &ring = Of(widget);
        const std::vector<int> values = ItemValues(ring, ring.count());
        for (int row = 0; row < ring.count(); ++row) {
            ring.setItemData(row, values[static_cast<std::size_t>(row)], Qt::UserRole);
        }
        QObject::connect(&ring, &QComboBox::activated, events.Receiver(),
                         [events] { events.Commit(); });
    }
    std::optional<SavedValue> SaveState(const QWidget &widget) const override {
        return SavedIndex{Current(widget)};
    }
    void RestoreState(QWidget &widget, const SavedValue &saved) const override {
        const auto *index = std::get_if<SavedIndex>(&saved);
        if (index != nullptr && index->index >= -1 && index->index < Count(widget)) {
            SetCurrent(widget, index->index);
        }
    }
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
    TabType() : WidgetType("tab control") {}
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
    StripChartType() : WidgetType("strip chart") {}
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        return MakeNamed(className, "StripChart", parent);
    }
    StripChart *Chart(QWidget &widget) const override { return &Of(widget); }
    int SetLabel(QWidget &widget, const QString &label) const override {
        Of(widget).setTitle(label);
        return UI_OK;
    }
};

// Its rows and cells go through the table functions (ui/tables.cpp); as a control it is dimmed,
// shown and labelled like any other.
class TableType : public WidgetType<TableControl> {
public:
    TableType() : WidgetType("table") {}
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        return MakeNamed(className, "TableControl", parent);
    }
    // A double-click on a row goes to the callback with the row and the column.
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QObject::connect(
            &Of(widget), &TableControl::rowDoubleClicked, events.Receiver(),
            [events](int row, int column) { events.Event(EVENT_LEFT_DOUBLE_CLICK, row, column); });
    }
};

class TimerType : public WidgetType<TimerControl> {
public:
    TimerType() : WidgetType("timer") {}
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        return MakeNamed(className, "TimerControl", parent);
    }
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QObject::connect(&Of(widget), &TimerControl::ticked, events.Receiver(),
                         [events] { events.Tick(); });
    }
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

std::vector<const ControlType *> BuiltInControlTypes() {
    // Asked from the last added: a toggle is a button that stays in, so it is added after the
    // command button, which takes any other.
    static const TableType table;
    static const CommandType command;
    static const ToggleType toggle;
    static const MessageType message;
    static const TextBoxType textBox;
    static const TextType text;
    static const RealNumericType realNumeric;
    static const IntegerNumericType integerNumeric;
    static const TabType tabs;
    static const RingType ring;
    static const ListBoxType list;
    static const TimerType timer;
    static const GaugeType gauge;
    static const SwitchType toggleSwitch;
    static const LedType lamp;
    static const StripChartType chart;
    return {&table,       &command,        &toggle, &message, &textBox, &text,
            &realNumeric, &integerNumeric, &tabs,   &ring,    &list,    &timer,
            &gauge,       &toggleSwitch,   &lamp,   &chart};
}

}  // namespace platform::ui
