// Starting the user interface, the table of callbacks by name, and the settings that apply to
// every panel: the decimal symbol of numeric controls and the busy cursor.

#include "platform/ui.h"

#include "platform/event_hooks.h"
#include "platform/ui/control_type.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/runtime.h"
#include "platform/ui/signals.h"

#include <QCursor>
#include <QFont>
#include <QLocale>

#include <clocale>
#include <cstdlib>
#include <map>

namespace platform::ui {
namespace {

// Lives to the end of the process and is never destroyed: Qt's application object must not be
// torn down by static destructors after main has returned (Qt's own globals are gone by then).
// The pointer keeps it reachable, so leak checkers do not count it.
Runtime *gRuntime = nullptr;

std::map<QString, CtrlCallbackPtr> &Callbacks() {
    static std::map<QString, CtrlCallbackPtr> callbacks;
    return callbacks;
}

void OnTcpSocket(int fd, bool open) {
    if (Runtime *rt = Rt()) {
        rt->dispatcher->WatchTcpSocket(fd, open);
    }
}

// Without a window system to talk to, Qt would abort the process; report it instead.
bool DisplayAvailable() {
    const char *platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName != nullptr && *platformName != '\0') {
        return true;
    }
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

Runtime::Runtime() = default;

Runtime::~Runtime() {
    detail::SetTcpSocketHook(nullptr);
}

Runtime *Rt() {
    return gRuntime;
}

CtrlCallbackPtr FindCallback(const QString &name) {
    const auto found = Callbacks().find(name);
    return found == Callbacks().end() ? nullptr : found->second;
}

QLocale NumericLocale() {
    Runtime *rt = Rt();
    if (rt != nullptr && rt->localizedDecimal) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }
    QLocale point = QLocale::c();
    point.setNumberOptions(QLocale::OmitGroupSeparator);
    return point;
}

}  // namespace platform::ui

using platform::ui::Rt;
using platform::ui::Runtime;

int RegisterCallbacks(const CallbackEntry *table, int count) {
    for (int i = 0; table != nullptr && i < count; ++i) {
        if (table[i].name != nullptr) {
            platform::ui::Callbacks()[QString::fromUtf8(table[i].name)] = table[i].function;
        }
    }
    return 0;
}

int InitUserInterface(int argc, char *argv[]) {
    using namespace platform::ui;
    if (gRuntime != nullptr) {
        return 0;
    }
    if (!DisplayAvailable()) {
        return -1;
    }
    auto rt = std::make_unique<Runtime>();
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        rt->arguments.emplace_back(argv[i]);
    }
    if (rt->arguments.empty()) {
        rt->arguments.emplace_back("gkm72");
    }
    for (std::string &argument : rt->arguments) {
        rt->argv.push_back(argument.data());
    }
    rt->argv.push_back(nullptr);
    rt->argc = static_cast<int>(rt->arguments.size());
    rt->app = std::make_unique<QApplication>(rt->argc, rt->argv.data());
    // QApplication takes the user's locale for the C library too; numbers that the program
    // formats for files and protocols must keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    // People read these panels from across a room: never smaller than 10 points.
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0 && font.pointSizeF() < 10.0) {
        font.setPointSizeF(10.0);
        QApplication::setFont(font);
    }
    rt->dispatcher = std::make_unique<Dispatcher>(rt->registry);
    rt->signalWatcher = std::make_unique<SignalWatcher>(rt->registry, *rt->dispatcher);
    QObject::connect(rt->app.get(), &QApplication::focusChanged, rt->dispatcher.get(),
                     [](QWidget *, QWidget *now) {
                         Runtime *runtime = Rt();
                         if (runtime == nullptr || now == nullptr) {
                             return;
                         }
                         const auto [panel, control] = runtime->registry.Locate(now);
                         if (platform::ui::Panel *found = runtime->registry.Find(panel)) {
                             found->activeControl = control;
                         }
                     });
    gRuntime = rt.release();
    platform::detail::SetTcpSocketHook(&OnTcpSocket);
    return 0;
}

int SetSystemAttribute(int attribute, int value) {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    if (attribute != ATTR_USE_LOCALIZED_DECIMAL_SYMBOL) {
        return UI_BAD_ATTRIBUTE;
    }
    rt->localizedDecimal = value != 0;
    const QLocale locale = platform::ui::NumericLocale();
    for (auto &[handle, panel] : rt->registry.All()) {
        for (auto &[number, control] : panel.controls) {
            if (control.widget) {
                control.type->ShowNumbersIn(*control.widget, locale);
            }
        }
    }
    return 0;
}

int GetSystemAttribute(int attribute, int *value) {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    if (value == nullptr) {
        return UI_BAD_ATTRIBUTE;
    }
    switch (attribute) {
    case ATTR_USE_LOCALIZED_DECIMAL_SYMBOL: *value = rt->localizedDecimal ? 1 : 0; return 0;
    case ATTR_LOCALIZED_DECIMAL_SYMBOL: {
        const QString symbol = QLocale().decimalPoint();
        *value = symbol.isEmpty() ? '.' : symbol.at(0).toLatin1();
        return 0;
    }
    default: return UI_BAD_ATTRIBUTE;
    }
}

int SetWaitCursor(int on) {
    Runtime *rt = Rt();
    if (rt == nullptr) {
        return UI_NOT_STARTED;
    }
    // The cursor is a state, not a count: two "on" need one "off".
    if ((on != 0) != rt->waitCursor) {
        rt->waitCursor = on != 0;
        if (rt->waitCursor) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
    return 0;
}
