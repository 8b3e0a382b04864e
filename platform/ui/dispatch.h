// The one dispatcher of user events, timer ticks and TCP events. It keeps a stack of what is
// running (callbacks, and GetUserEvent calls waiting or looking for an event) and decides from
// it what may be delivered now:
// - commits (and TCP events) when nothing runs or the innermost thing running is a
//   GetUserEvent; otherwise they wait in the queue until the running callback returns;
// - ticks when no callback runs, or, inside a GetUserEvent, for timers of the topmost popup,
//   or while a question asked through AskQuestion waits (any timer); a tick that may not run
//   is skipped;
// - while a popup is installed, commits on other panels are dropped.
#pragma once

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QEventLoop;
class QSocketNotifier;

namespace platform::ui {

class Registry;
struct Control;

class Dispatcher : public QObject {
    Q_OBJECT
public:
    explicit Dispatcher(Registry &registry);
    ~Dispatcher() override;

    // A commit on (panel, control), from the user's hand or a test: queued and delivered as
    // soon as the rules allow (at once when nothing runs).
    void PostCommit(int panel, int control);
    // Another event of a control's own (a double-click on a table's row), with its data: it
    // goes to the control's callback under the same rules as a commit, but a waiting
    // GetUserEvent hears only of commits.
    void PostEvent(int panel, int control, int event, int eventData1, int eventData2);
    // The user closes a panel's window: the commit of its close control, if it has one.
    void PostClose(int panel);
    // 1 when the tick ran the timer's callback, 0 when it was held back.
    int Tick(int panel, int control);
    // Whether a modal popup keeps `panel` from user events.
    bool BlockedByPopup(int panel);

    int GetUserEvent(int wait, int *panel, int *control);
    int Run();
    void Quit(int code);
    void SuspendTicks() { ticksSuspended_ = true; }
    void ProcessFor(double seconds);

    void WatchTcpSocket(int fd, bool open);

    void PushAction(std::function<void()> action, bool whenPolling);
    // Runs `ask` (a question's own modal loop) with the program's timers ticking. A panel's
    // window closed meanwhile (SIGTERM included) runs `refuse` first, which must make `ask`
    // return, so that the close is never held by a question nobody answers.
    void AskQuestion(const std::function<void()> &ask, std::function<void()> refuse);
    int PendingActions() const { return static_cast<int>(actions_.size()); }
    void ClearActions() { actions_.clear(); }

private:
    struct Waiter {
        bool done = false;
        int panel = 0;
        int control = 0;
        QEventLoop *loop = nullptr;
    };
    enum class ContextKind {
        Callback,
        Wait,
        Question
    };
    struct Context {
        ContextKind kind;
        Waiter *waiter;
    };
    struct Commit {
        int panel;
        int control;
        int event = 1;  // EVENT_COMMIT
        int eventData1 = 0;
        int eventData2 = 0;
        // A list's current item when the commit was made, put back before a later delivery: a
        // callback that asks for the current item must get the one the user acted on, even
        // when a second click moved it before the first commit could be delivered.
        int listItem = -1;
    };
    struct Action {
        std::function<void()> run;
        bool whenPolling;
    };
    class ContextGuard;

    bool UserEventsDeliverable() const;
    bool TickAllowed(int panel);
    void Drain();
    void Deliver(const Commit &commit);
    // The control if it holds items (a list box, a ring), else null.
    const Control *FindListControl(int panel, int control);
    void RunCallback(int (*callback)(int, int, int, void *, int, int), int panel, int control,
                     int event, int eventData1 = 0, int eventData2 = 0);
    void ContextPopped();
    void ScheduleDrain();
    void OnSocketReadable(int fd);

    Registry &registry_;
    std::deque<Commit> pending_;
    std::vector<Context> contexts_;
    int callbackDepth_ = 0;
    bool ticksSuspended_ = false;
    bool drainScheduled_ = false;
    std::vector<QEventLoop *> runLoops_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    std::chrono::steady_clock::time_point
        lastLook_{};  // last window-system look of GetUserEvent(0)
    std::deque<Action> actions_;
    std::function<void()> refuseQuestion_;  // of the question waiting, if any
    std::map<int, std::unique_ptr<QSocketNotifier>> sockets_;
    std::set<int> deferredSockets_;
};

}  // namespace platform::ui
