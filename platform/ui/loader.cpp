// LoadPanel: builds a panel's widgets from its form, then registers its controls (and the
// panels of its tab pages), binds their callbacks by name and has each control's type connect
// its user signals to the dispatcher.

#include "platform/files.h"
#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/control_type.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/resource.h"
#include "platform/ui/runtime.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QTabWidget>
#include <QUiLoader>

#include <memory>

namespace platform::ui {
namespace {

// Creates the widgets of our own classes under the class names the resources use: each control
// type makes those of its kind.
class PanelLoader : public QUiLoader {
public:
    PanelLoader() { setLanguageChangeEnabled(false); }

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override {
        std::unique_ptr<QWidget> widget = MakeControlWidget(className, parent);
        if (!widget) {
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
                    qWarning("panel resource: no callback named %s is registered (%s %s)",
                             qPrintable(callbackName), type->kind,
                             qPrintable(childWidget->objectName()));
                }
            }
            type->Connect(*childWidget, ControlEvents(*rt.dispatcher, ownerHandle, number));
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
