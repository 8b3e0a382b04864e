// LoadPanel: builds a panel's widgets from its form, then registers its controls (and the
// panels of its tab pages), binds their callbacks by name and wires their user signals to the
// dispatcher.

#include "platform/files.h"
#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/control_type.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/resource.h"
#include "platform/ui/runtime.h"
#include "platform/ui/stripchart.h"
#include "platform/ui/table.h"
#include "platform/ui/widgets.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QUiLoader>

#include <memory>

namespace platform::ui {
namespace {

// Creates the control kinds of our own under the class names the resources use. A plain
// QListWidget becomes a ListBox too, so every list box reports commits the same way.
class PanelLoader : public QUiLoader {
public:
    PanelLoader() { setLanguageChangeEnabled(false); }

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override {
        std::unique_ptr<QWidget> widget;
        if (className == QLatin1String("StripChart")) {
            widget = std::make_unique<StripChart>(parent);
        } else if (className == QLatin1String("Led")) {
            widget = std::make_unique<Led>(parent);
        } else if (className == QLatin1String("ToggleSwitch")) {
            widget = std::make_unique<ToggleSwitch>(parent);
        } else if (className == QLatin1String("NumericGauge")) {
            widget = std::make_unique<NumericGauge>(parent);
        } else if (className == QLatin1String("TimerControl")) {
            widget = std::make_unique<TimerControl>(parent);
        } else if (className == QLatin1String("TableControl")) {
            widget = std::make_unique<TableControl>(parent);
        } else if (className == QLatin1String("ListBox") ||
                   className == QLatin1String("QListWidget")) {
            widget = std::make_unique<ListBox>(parent);
        } else {
            return QUiLoader::createWidget(className, parent, name);
        }
        widget->setObjectName(name);
        return widget.release();  // owned by `parent`, or by the caller for the root
    }
};

PanelLoader &Loader() {
    static PanelLoader loader;
    return loader;
}

// Closing a panel's window never closes it here: it sends the close control's commit, and
// the program decides (hide, discard, shut down).
class CloseFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Close) {
            return false;
        }
        event->ignore();
        if (Runtime *rt = Rt()) {
            const int handle = watched->property("gkmPanelHandle").toInt();
            rt->dispatcher->PostClose(handle);
        }
        return true;
    }
};

CloseFilter &Closer() {
    static CloseFilter filter;
    return filter;
}

// Item values of a list or ring: the "itemValues" property ("0;5;7"), else the item's index.
std::vector<int> ItemValues(QWidget *widget, int count) {
    std::vector<int> values;
    const QStringList given =
        widget->property("itemValues")
            .toString()
            .split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const int value = i < given.size() ? given[i].toInt(&ok) : 0;
        values.push_back(ok ? value : i);
    }
    return values;
}

// An indicator (a read-only text or number) must not look like a field to type in: it takes the
// panel's background and loses the spin arrows.
void LookLikeIndicator(QWidget *widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget->setPalette(palette);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
}

void Wire(Runtime &rt, Control &control, int panelHandle) {
    Dispatcher *dispatcher = rt.dispatcher.get();
    QWidget *widget = control.widget.data();
    const int number = control.number;
    auto commit = [dispatcher, panelHandle, number] {
        dispatcher->PostCommit(panelHandle, number);
    };
    switch (control.type->kind) {
    case Kind::Numeric:
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            spin->setKeyboardTracking(false);
            QObject::connect(spin, &QSpinBox::valueChanged, dispatcher, commit);
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(widget)) {
            real->setKeyboardTracking(false);
            QObject::connect(real, &QDoubleSpinBox::valueChanged, dispatcher, commit);
        }
        widget->setLocale(NumericLocale());
        if (qobject_cast<QAbstractSpinBox *>(widget)->isReadOnly()) {
            LookLikeIndicator(widget);
        }
        break;
    case Kind::Gauge: widget->setLocale(NumericLocale()); break;
    case Kind::Text: {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        if (edit->isReadOnly()) {
            LookLikeIndicator(edit);
        }
        QObject::connect(edit, &QLineEdit::editingFinished, dispatcher, [edit, commit] {
            if (edit->isModified()) {
                edit->setModified(false);
                commit();
            }
        });
        break;
    }
    case Kind::Command:
    case Kind::Toggle:
        QObject::connect(qobject_cast<QAbstractButton *>(widget), &QAbstractButton::clicked,
                         dispatcher, commit);
        break;
    case Kind::Switch:
        QObject::connect(qobject_cast<ToggleSwitch *>(widget), &ToggleSwitch::committed, dispatcher,
                         commit);
        break;
    case Kind::ListBox: {
        auto *list = qobject_cast<ListBox *>(widget);
        if (list == nullptr) {
            break;
        }
        const std::vector<int> values = ItemValues(list, list->count());
        for (int row = 0; row < list->count(); ++row) {
            list->item(row)->setData(Qt::UserRole, values[static_cast<std::size_t>(row)]);
            list->prepareItem(list->item(row));
        }
        QObject::connect(list, &ListBox::committed, dispatcher, commit);
        break;
    }
    case Kind::Ring: {
        auto *ring = qobject_cast<QComboBox *>(widget);
        const std::vector<int> values = ItemValues(ring, ring->count());
        for (int row = 0; row < ring->count(); ++row) {
            ring->setItemData(row, values[static_cast<std::size_t>(row)], Qt::UserRole);
        }
        QObject::connect(ring, &QComboBox::activated, dispatcher, commit);
        break;
    }
    case Kind::Timer:
        QObject::connect(
            qobject_cast<TimerControl *>(widget), &TimerControl::ticked, dispatcher,
            [dispatcher, panelHandle, number] { dispatcher->Tick(panelHandle, number); });
        break;
    case Kind::Table:
        QObject::connect(qobject_cast<TableControl *>(widget), &TableControl::rowDoubleClicked,
                         dispatcher, [dispatcher, panelHandle, number](int row, int column) {
                             dispatcher->PostEvent(panelHandle, number, EVENT_LEFT_DOUBLE_CLICK,
                                                   row, column);
                         });
        break;
    case Kind::Message:
    case Kind::Led:
    case Kind::Tab:
    case Kind::StripChart:
    case Kind::TextBox: break;
    }
}

// Registers the numbered controls under `widget` on `owner`; tab pages become panels of their
// own. False when the form is faulty (a control number twice, not a number, an unknown kind).
bool RegisterControls(Runtime &rt, int ownerHandle, QWidget *widget) {
    for (QObject *child : widget->children()) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        if (childWidget == nullptr) {
            continue;
        }
        const QVariant numberProperty = childWidget->property("ctrlNumber");
        int number = 0;
        if (numberProperty.isValid()) {
            bool ok = false;
            number = numberProperty.toInt(&ok);
            const ControlType *type = ControlTypeOf(*childWidget);
            Panel *owner = rt.registry.Find(ownerHandle);
            if (!ok || number <= 0 || type == nullptr || owner->controls.count(number) != 0) {
                qWarning("panel resource: control %s has a bad or repeated control number",
                         qPrintable(childWidget->objectName()));
                return false;
            }
            Control &control = owner->controls[number];
            control.number = number;
            control.type = type;
            control.widget = childWidget;
            const QString callbackName = childWidget->property("callback").toString();
            if (!callbackName.isEmpty()) {
                control.callback = FindCallback(callbackName);
                if (control.callback == nullptr) {
                    qWarning("panel resource: no callback named %s is registered",
                             qPrintable(callbackName));
                }
            }
            Wire(rt, control, ownerHandle);
        }
        if (auto *tabs = qobject_cast<QTabWidget *>(childWidget)) {
            std::vector<int> pages;
            for (int index = 0; index < tabs->count(); ++index) {
                Panel &page = rt.registry.Add(ownerHandle, tabs->widget(index));
                page.isTabPage = true;
                pages.push_back(page.handle);
                if (!RegisterControls(rt, page.handle, tabs->widget(index))) {
                    return false;
                }
            }
            if (number > 0) {
                rt.registry.Find(ownerHandle)->tabPages[number] = std::move(pages);
            }
            continue;
        }
        if (!RegisterControls(rt, ownerHandle, childWidget)) {
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace platform::ui

int LoadPanel(int parentPanel, const char *file, int resourceNumber) {
    using namespace platform::ui;
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    QWidget *parentWidget = nullptr;
    if (parentPanel != 0) {
        Panel *parent = rt->registry.Find(parentPanel);
        if (parent == nullptr || !parent->widget) {
            return UI_BAD_PANEL_HANDLE;
        }
        parentWidget = parent->widget.data();
    }
    if (file == nullptr || *file == '\0') {
        return UI_FILE_NOT_FOUND;
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(MapPath(file)));
    int error = UI_OK;
    const PanelForm *form = FindPanelForm(path, resourceNumber, &error);
    if (form == nullptr) {
        return error;
    }
    QBuffer buffer;
    buffer.setData(form->uiDocument);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<QWidget> widget(Loader().load(&buffer, parentWidget));
    if (!widget) {
        qWarning("panel resource %s: panel %d cannot be built: %s", qPrintable(path),
                 resourceNumber, qPrintable(Loader().errorString()));
        return UI_BAD_FILE;
    }
    widget->hide();
    Panel &panel = rt->registry.Add(parentPanel, widget.get());
    const int handle = panel.handle;
    panel.closeControl = form->closeControl;
    widget->setProperty("gkmPanelHandle", handle);
    if (parentPanel == 0) {
        widget->installEventFilter(&Closer());
    }
    QWidget *built = widget.release();  // the registry's now (or its parent's)
    if (!RegisterControls(*rt, handle, built)) {
        rt->registry.Discard(handle);
        return UI_BAD_FILE;
    }
    return handle;
}
