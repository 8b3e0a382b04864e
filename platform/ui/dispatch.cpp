/*
 * Queues commits and other control events and hands them one at a time to control callbacks and to
 * the innermost waiting GetUserEvent. The Post methods add to pending_, Drain takes from its
 * front, and Deliver checks the target, runs its callback and then marks the waiter. Callbacks,
 * waits and questions each hold a ContextGuard while they run, and its end schedules another drain
 * and wakes deferred sockets. Callbacks may call back into GetUserEvent, so delivery nests and
 * queue entries are taken out before any outside code runs.
 */
#include "platform/ui/dispatch.h"

#include "platform/event_hooks.h"
#include "platform/ui/control_type.h"
#include "platform/ui/registry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {

// Marks something running for as long as it lives.
class Dispatcher::ContextGuard {
public:
    ContextGuard(Dispatcher &dispatcher, Context context) : dispatcher_(dispatcher) {
        dispatcher_.contexts_.push_back(context);
        if (context.kind == ContextKind::Callback) {
            ++dispatcher_.callbackDepth_;
        }
    }
    // Guards must end in reverse order of creation, since the destructor pops whatever is last on
    // the stack.
    ~ContextGuard() {
        if (dispatcher_.contexts_.back().kind == ContextKind::Callback) {
            --dispatcher_.callbackDepth_;
        }
        dispatcher_.contexts_.pop_back();
        dispatcher_.ContextPopped();
    }
    ContextGuard(const ContextGuard &) = delete;
    ContextGuard &operator=(const ContextGuard &) = delete;

private:
    Dispatcher &dispatcher_;
};

Dispatcher::Dispatcher(Registry &registry) : registry_(registry) {}

// Defined here because destroying the unique_ptrs in sockets_ needs the full QSocketNotifier type,
// which the header only forward-declares.
Dispatcher::~Dispatcher() = default;

bool Dispatcher::UserEventsDeliverable() const {
    return contexts_.empty() || contexts_.back().kind == ContextKind::Wait;
}

bool Dispatcher::TickAllowed(int panel) {
    if (ticksSuspended_) {
        return false;
    }
    // A depth above 0 means the stack holds at least one Callback, so back() is reached only on a
    // non-empty stack.
    if (callbackDepth_ == 0 || contexts_.back().kind == ContextKind::Question) {
        return true;
    }
    // Inside a callback only a dialog's own timers tick, and only while it waits for events.
    const int popup = registry_.TopPopup();
    return popup != 0 && contexts_.back().kind == ContextKind::Wait &&
           registry_.TopLevelOf(panel) == popup;
}

bool Dispatcher::BlockedByPopup(int panel) {
    const int popup = registry_.TopPopup();
    return popup != 0 && registry_.TopLevelOf(panel) != popup;
}

void Dispatcher::PostCommit(int panel, int control) {
    Commit commit{panel, control};
    if (const Control *found = FindListControl(panel, control)) {
        // Read now, while the widget still shows the item the user acted on; Deliver compares
        // against it later.
        commit.listItem = found->type->Items()->Current(*found->widget);
    }
    pending_.push_back(commit);
    Drain();
}

const Control *Dispatcher::FindListControl(int panel, int control) {
    Panel *found = registry_.Find(panel);
    if (found == nullptr) {
        return nullptr;
    }
    const auto at = found->controls.find(control);
    if (at == found->controls.end() || !at->second.widget || at->second.type == nullptr ||
        at->second.type->Items() == nullptr) {
        return nullptr;
    }
    return &at->second;
}

void Dispatcher::PostEvent(int panel, int control, int event, int eventData1, int eventData2) {
    pending_.push_back({panel, control, event, eventData1, eventData2});
    Drain();
}

void Dispatcher::PostClose(int panel) {
    const Panel *found = registry_.Find(panel);
    if (found != nullptr && found->closeControl != 0) {
        if (refuseQuestion_) {
            // Runs a copy, because refuseQuestion_ may be reassigned when the question ends, and a
            // std::function must not be replaced while it is running.
            const std::function<void()> refuse = refuseQuestion_;
            refuse();
        }
        // If the question is still on the stack here, the commit stays queued until that context
        // is popped.
        PostCommit(panel, found->closeControl);
    }
}

void Dispatcher::Drain() {
    while (!pending_.empty() && UserEventsDeliverable()) {
        // A GetUserEvent hands back one event per call; the rest wait for the next call.
        if (!contexts_.empty() && contexts_.back().waiter->done) {
            return;
        }
        // Copied and popped before delivery: the callback may enter GetUserEvent, whose own Drain
        // must start with the next entry, not this one again.
        const Commit commit = pending_.front();
        pending_.pop_front();
        Deliver(commit);
    }
}

void Dispatcher::Deliver(const Commit &commit) {
    Panel *panel = registry_.Find(commit.panel);
    if (panel == nullptr || BlockedByPopup(commit.panel)) {
        return;
    }
    const auto found = panel->controls.find(commit.control);
    if (found == panel->controls.end() || !found->second.widget) {
        return;
    }
    // Say item 2 and then item 5 are clicked while a callback runs. The first commit carries 2 but
    // the list shows 5, so 2 is set again for its callback; the second commit then puts back 5.
    // Signals are blocked so that this is not announced as a new change.
    if (commit.listItem >= 0) {
        const ItemList *list = found->second.type->Items();
        QWidget &widget = *found->second.widget;
        if (list != nullptr && commit.listItem < list->Count(widget) &&
            list->Current(widget) != commit.listItem) {
            const QSignalBlocker quiet(&widget);
            list->SetCurrent(widget, commit.listItem);
        }
    }
    // Once the callback has run, only the commit and this waiter are used, not panel or found, as
    // the callback may have removed the control.
    Waiter *waiter = contexts_.empty() ? nullptr : contexts_.back().waiter;
    if (found->second.callback != nullptr) {
        RunCallback(found->second.callback, commit.panel, commit.control, commit.event,
                    commit.eventData1, commit.eventData2);
    }
    if (commit.event != EVENT_COMMIT) {
        return;
    }
    if (waiter != nullptr && !waiter->done) {
        waiter->done = true;
        waiter->panel = commit.panel;
        waiter->control = commit.control;
        // The loop is null while GetUserEvent is still draining or polling; the done flag alone
        // then keeps it from blocking.
        if (waiter->loop != nullptr) {
            waiter->loop->quit();
        }
    }
}

void Dispatcher::RunCallback(int (*callback)(int, int, int, void *, int, int), int panel,
                             int control, int event, int eventData1, int eventData2) {
    const ContextGuard running(*this, {ContextKind::Callback, nullptr});
    callback(panel, control, event, nullptr, eventData1, eventData2);
}

int Dispatcher::Tick(int panel, int control) {
    Panel *found = registry_.Find(panel);
    if (found == nullptr || !TickAllowed(panel)) {
        return 0;
    }
    const auto timer = found->controls.find(control);
    if (timer == found->controls.end() || timer->second.callback == nullptr) {
        return 0;
    }
    RunCallback(timer->second.callback, panel, control, EVENT_TIMER_TICK);
    return 1;
}

void Dispatcher::ContextPopped() {
    if (!pending_.empty()) {
        // Scheduled, not drained here: this runs before Deliver has marked its waiter, so with
        // commits A and B queued, B would be delivered first and reported by GetUserEvent in place
        // of A.
        ScheduleDrain();
    }
    if (UserEventsDeliverable()) {
        // Sockets that became readable while a callback ran are watched again; a socket still
        // readable fires once more from the event loop.
        for (const int fd : deferredSockets_) {
            const auto found = sockets_.find(fd);
            if (found != sockets_.end()) {
                found->second->setEnabled(true);
            }
        }
        deferredSockets_.clear();
    }
}

void Dispatcher::ScheduleDrain() {
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before draining, so that a context popped during a long or nested delivery can
        // schedule the next drain.
        drainScheduled_ = false;
        Drain();
    });
}

int Dispatcher::GetUserEvent(int wait, int *panel, int *control) {
    Waiter waiter;
    {
        const ContextGuard waiting(*this, {ContextKind::Wait, &waiter});
        // At most one action runs per call, and only the front one is looked at: while polling, a
        // front action without whenPolling holds back those behind it.
        if (!actions_.empty() && (wait != 0 || actions_.front().whenPolling)) {
            const Action action = std::move(actions_.front());
            actions_.pop_front();
            action.run();
        }
        if (wait == 0) {
            // Looking, not waiting: take what the window system and the timers have now. Loops
            // that look after every line of a large file call this hundreds of thousands of
            // times; asking the window system at most once a millisecond keeps them fast while
            // a click still arrives within a millisecond.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastLook_ >= std::chrono::milliseconds(1)) {
                lastLook_ = now;
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
        }
        Drain();
        // A commit already delivered by the action, the poll or Drain skips the loop, which
        // nothing would then quit.
        if (wait != 0 && !waiter.done) {
            QEventLoop loop;
            waiter.loop = &loop;
            loop.exec();
            waiter.loop = nullptr;
        }
    }
    if (!waiter.done) {
        return EVENT_NONE;
    }
    if (panel != nullptr) {
        *panel = waiter.panel;
    }
    if (control != nullptr) {
        *control = waiter.control;
    }
    return EVENT_COMMIT;
}

int Dispatcher::Run() {
    // Quit(3) before any Run is remembered, so the next Run returns 3 at once without starting a
    // loop.
    if (quitPending_) {
        quitPending_ = false;
        return quitCode_;
    }
    QEventLoop loop;
    runLoops_.push_back(&loop);
    ScheduleDrain();
    const int code = loop.exec();
    runLoops_.pop_back();
    return code;
}

void Dispatcher::Quit(int code) {
    if (runLoops_.empty()) {
        quitPending_ = true;
        quitCode_ = code;
        return;
    }
    // Ends the innermost Run only; an outer one keeps going.
    runLoops_.back()->exit(code);
}

void Dispatcher::ProcessFor(double seconds) {
    QEventLoop loop;
    // Rounded to milliseconds, so 0.25 gives 250, and a negative time becomes 0. The timer starts
    // before Drain, so time spent in delivery counts. No context is pushed: called from a
    // callback, this leaves commits queued.
    QTimer::singleShot(std::max(0, static_cast<int>(std::lround(seconds * 1000.0))), &loop,
                       &QEventLoop::quit);
    Drain();
    loop.exec();
}

void Dispatcher::WatchTcpSocket(int fd, bool open) {
    // Forgets any deferral of the old watch, since the same descriptor number may come back for a
    // new connection.
    deferredSockets_.erase(fd);
    const auto found = sockets_.find(fd);
    if (found != sockets_.end()) {
        // The notifier may be the one whose signal is running: let it go back to the loop.
        found->second->setEnabled(false);
        found->second.release()->deleteLater();
        sockets_.erase(found);
    }
    if (!open) {
        return;
    }
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this,
            [this, fd] { OnSocketReadable(fd); });
    sockets_[fd] = std::move(notifier);
}

void Dispatcher::OnSocketReadable(int fd) {
    if (!UserEventsDeliverable()) {
        // Not inside a running callback: the socket waits, unwatched so it does not spin.
        const auto found = sockets_.find(fd);
        if (found != sockets_.end()) {
            // The notifier would otherwise fire again on every pass of the loop while unread data
            // remains; ContextPopped enables it again.
            found->second->setEnabled(false);
            deferredSockets_.insert(fd);
        }
        return;
    }
    // Counts as a callback, so commits and other sockets wait until the handler returns or itself
    // calls GetUserEvent.
    const ContextGuard running(*this, {ContextKind::Callback, nullptr});
    detail::DispatchTcpSocket(fd);
}

void Dispatcher::AskQuestion(const std::function<void()> &ask, std::function<void()> refuse) {
    // The outer question's refusal is kept and put back afterwards, so questions can nest and a
    // close refuses the innermost one.
    std::function<void()> outer = std::exchange(refuseQuestion_, std::move(refuse));
    {
        const ContextGuard asking(*this, {ContextKind::Question, nullptr});
        ask();
    }
    refuseQuestion_ = std::move(outer);
}

void Dispatcher::PushAction(std::function<void()> action, bool whenPolling) {
    actions_.push_back({std::move(action), whenPolling});
}

}  // namespace platform::ui
