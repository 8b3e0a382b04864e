// SIGTERM and SIGINT close the main panel the way its window's close box does, so the program
// runs its own shutdown. The handler only writes the signal number into a pipe; the event loop
// reads it and does the work on the program's thread. A second signal that arrives before the
// first was handled ends the process the default way: a program stuck in a long operation can
// still be stopped.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform::ui {

class Dispatcher;
class Registry;

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    SignalWatcher(Registry &registry, Dispatcher &dispatcher);
    ~SignalWatcher() override;

private:
    void OnSignal();

    Registry &registry_;
    Dispatcher &dispatcher_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform::ui
