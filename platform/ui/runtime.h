// The one user-interface runtime of the process, made by InitUserInterface and kept to the end
// of the process. Should it ever be destroyed, its members go in reverse order: panels before
// the application object they need.
#pragma once

#include "platform/ui/registry.h"

#include <QApplication>
#include <QLocale>

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Dispatcher;
class SignalWatcher;

struct Runtime {
    Runtime();
    ~Runtime();

    int argc = 0;  // QApplication keeps references to these two
    std::vector<std::string> arguments;
    std::vector<char *> argv;
    std::unique_ptr<QApplication> app;
    Registry registry;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<SignalWatcher> signalWatcher;
    bool localizedDecimal = false;  // ATTR_USE_LOCALIZED_DECIMAL_SYMBOL
    bool waitCursor = false;
};

// The runtime, or null before InitUserInterface.
Runtime *Rt();

// The locale numeric controls show and read numbers in (ATTR_USE_LOCALIZED_DECIMAL_SYMBOL).
QLocale NumericLocale();

// Registered callbacks by name (kept apart from the runtime: modules register before start).
CtrlCallbackPtr FindCallback(const QString &name);

}  // namespace platform::ui
