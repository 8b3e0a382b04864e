// The dispatch of commits, timer ticks, TCP events and window closes: which callback runs, with
// which panel, control and event, and when.

#include "ui_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "platform/unique_fd.h"

namespace uitest {
namespace {

class DispatchTest : public UiTest {};

TEST_F(DispatchTest, EveryUserActionReachesItsCallbackAsACommit) {
    const int panel = Load(1);
    InsertListItem(panel, TP_DEVICES, -1, "first", 10);
    InsertListItem(panel, TP_DEVICES, -1, "second", 11);
    struct Case {
        const char *what;
        int control;
        std::function<int()> act;
    };
    const Case cases[] = {
        {"integer typed", TP_ADDRESS, [&] { return SimulateValue(panel, TP_ADDRESS, 5.0); }},
        {"real typed", TP_AVERAGE, [&] { return SimulateValue(panel, TP_AVERAGE, "12.5"); }},
        {"text typed", TP_NAME, [&] { return SimulateValue(panel, TP_NAME, "Boiler"); }},
        {"switch flipped", TP_TIMESOURCE, [&] { return SimulateValue(panel, TP_TIMESOURCE, 1.0); }},
        {"button pressed", TP_START, [&] { return SimulateCommit(panel, TP_START); }},
        {"item checked", TP_DEVICES, [&] { return SimulateListCheck(panel, TP_DEVICES, 1, 1); }},
        {"ring chosen", TP_DIALMODE, [&] { return SimulateValue(panel, TP_DIALMODE, 1.0); }},
        {"box ticked", TP_RECORDALL, [&] { return SimulateValue(panel, TP_RECORDALL, 1.0); }},
    };
    for (const Case &c : cases) {
        Record().calls.clear();
        ASSERT_EQ(c.act(), 0) << c.what;
        EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, c.control, EVENT_COMMIT}})) << c.what;
    }
    int value = 0;
    GetCtrlVal(panel, TP_DEVICES, &value);
    EXPECT_EQ(value, 11) << "the checked item became the current one";
    int checked = 0;
    IsListItemChecked(panel, TP_DEVICES, 1, &checked);
    EXPECT_EQ(checked, 1);

    Record().calls.clear();
    EXPECT_EQ(SimulateCommit(panel, TP_PLAIN), 0);
    EXPECT_EQ(SimulateValue(panel, TP_GAS, "N2O"), UI_WRONG_CONTROL_KIND) << "an indicator";
    EXPECT_EQ(SimulateCommit(panel, 77), UI_BAD_CONTROL);
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(DispatchTest, RealWidgetSignalsCommitAndProgramChangesDoNot) {
    const int panel = Load(1);
    DisplayPanel(panel);
    InsertListItem(panel, TP_DEVICES, -1, "first", 10);
    SetCtrlIndex(panel, TP_DEVICES, 0);
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->property("gkmPanelHandle").toInt() == panel) window = w;
    }
    ASSERT_NE(window, nullptr);
    window->findChild<QPushButton *>(QStringLiteral("start"))->click();
    // The space bar on a list with check marks flips the current item's mark, then commits.
    QWidget *list = window->findChild<QWidget *>(QStringLiteral("devices"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(list, &space);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_START, EVENT_COMMIT},
                                                 {panel, TP_DEVICES, EVENT_COMMIT}}));
    int checked = 0;
    IsListItemChecked(panel, TP_DEVICES, 0, &checked);
    EXPECT_EQ(checked, 1);
}

TEST_F(DispatchTest, TimerTicksReachTheTimerCallback) {
    const int panel = Load(1);
    EXPECT_EQ(SimulateTimerTick(panel, TP_TIMER), 1);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_TIMER, EVENT_TIMER_TICK}}));
    EXPECT_EQ(SimulateTimerTick(panel, TP_START), UI_WRONG_CONTROL_KIND);

    // The real timer, enabled: it ticks while the loop runs (a generous wait, at least one).
    Record().calls.clear();
    SetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, 0.02);
    SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 1);
    ProcessEventsFor(0.3);
    SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 0);
    ASSERT_FALSE(Record().calls.empty());
    for (const Call &call : Record().calls) {
        EXPECT_EQ(call, (Call{panel, TP_TIMER, EVENT_TIMER_TICK}));
    }
}

TEST_F(DispatchTest, NoTickWhileACallbackRuns) {
    const int panel = Load(1);
    int tickResult = -1;
    Record().onCommit = [&](const Call &) { tickResult = SimulateTimerTick(panel, TP_TIMER); };
    SimulateCommit(panel, TP_START);
    EXPECT_EQ(tickResult, 0);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_START, EVENT_COMMIT}}));
}

// A callback opens a dialog and waits in it, as the library dialogs do, while both the main
// panel's timer and the dialog's own timer run for real: only the dialog's timer ticks.
TEST_F(DispatchTest, InsideADialogOnlyTheDialogsTimerTicks) {
    const int panel = Load(1);
    const int dialog = Load(2);
    SetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, 0.02);
    SetCtrlAttribute(dialog, DLG_TIMER, ATTR_INTERVAL, 0.02);
    int returnedControl = 0;
    Record().onCommit = [&](const Call &call) {
        if (call.control != TP_START) return;
        InstallPopup(dialog);
        SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 1);
        SetCtrlAttribute(dialog, DLG_TIMER, ATTR_ENABLED, 1);
        QTimer::singleShot(300, [&] { SimulateCommit(dialog, DLG_OK); });
        int eventPanel = 0;
        GetUserEvent(1, &eventPanel, &returnedControl);
        SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 0);
        SetCtrlAttribute(dialog, DLG_TIMER, ATTR_ENABLED, 0);
        RemovePopup(dialog);
    };
    SimulateCommit(panel, TP_START);
    EXPECT_EQ(returnedControl, DLG_OK);
    int dialogTicks = 0;
    for (const Call &call : Record().calls) {
        if (call.event == EVENT_TIMER_TICK) {
            EXPECT_EQ(call.panel, dialog) << "the main timer ticked into the dialog";
            ++dialogTicks;
        }
    }
    EXPECT_GT(dialogTicks, 0);
}

TEST_F(DispatchTest, AModalPopupTakesAllUserEvents) {
    const int panel = Load(1);
    const int dialog = Load(2);
    ASSERT_EQ(InstallPopup(dialog), 0);
    EXPECT_EQ(ActivePopupPanel(), dialog);
    EXPECT_EQ(SimulateCommit(panel, TP_START), UI_BLOCKED);
    EXPECT_EQ(SimulateClosePanel(panel), UI_BLOCKED);
    int eventPanel = 0, control = 0;
    EXPECT_EQ(GetUserEvent(0, &eventPanel, &control), EVENT_NONE);

    // A commit on the popup's control with a callback: the callback runs and the event returns.
    PushUserAction([&] { SimulateCommit(dialog, DLG_HELP); }, true);
    EXPECT_EQ(GetUserEvent(0, &eventPanel, &control), EVENT_COMMIT);
    EXPECT_EQ(eventPanel, dialog);
    EXPECT_EQ(control, DLG_HELP);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{dialog, DLG_HELP, EVENT_COMMIT}}));

    EXPECT_EQ(RemovePopup(0), 0);
    EXPECT_EQ(ActivePopupPanel(), 0);
    EXPECT_EQ(SimulateCommit(panel, TP_START), 0);
    EXPECT_EQ(Record().calls.back(), (Call{panel, TP_START, EVENT_COMMIT}));
}

// The shape of a library dialog: load, install, loop on GetUserEvent(1) until OK or cancel.
int CountDialog(int *count) {
    const int dialog = LoadPanel(0, PanelFile().c_str(), 2);
    if (dialog <= 0) return dialog;
    InstallPopup(dialog);
    int result = -1;
    int events = 0;
    while (result < 0) {
        int panel = 0, control = 0;
        GetUserEvent(1, &panel, &control);
        ++events;
        if (control == DLG_OK) {
            GetCtrlVal(dialog, DLG_COUNT, count);
            result = 0;
        } else if (control == DLG_CANCEL) {
            result = 4;
        }
    }
    RemovePopup(dialog);
    DiscardPanel(dialog);
    return result * 100 + events;
}

TEST_F(DispatchTest, ScriptedActionsDriveADialogThatRunsItsOwnLoop) {
    PushUserAction([] { SimulateValue(ActivePopupPanel(), DLG_COUNT, 7.0); });
    PushUserAction([] { SimulateCommit(ActivePopupPanel(), DLG_HELP); });
    PushUserAction([] { SimulateCommit(ActivePopupPanel(), DLG_OK); });
    int count = 0;
    EXPECT_EQ(CountDialog(&count), 0 * 100 + 3) << "three events, ended by OK";
    EXPECT_EQ(count, 7);
    EXPECT_EQ(PendingUserActions(), 0);
    ASSERT_EQ(Record().calls.size(), 1u) << "the help button's callback ran on the way";
    EXPECT_EQ(Record().calls[0].control, DLG_HELP);

    PushUserAction([] { SimulateCommit(ActivePopupPanel(), DLG_CANCEL); });
    EXPECT_EQ(CountDialog(&count), 4 * 100 + 1);
    EXPECT_EQ(ActivePopupPanel(), 0);
}

TEST_F(DispatchTest, CommitsDuringACallbackWaitUntilItReturns) {
    const int panel = Load(1);
    bool startRunning = false;
    bool nested = false;
    Record().onCommit = [&](const Call &call) {
        if (call.control == TP_START) {
            startRunning = true;
            EXPECT_EQ(SimulateCommit(panel, TP_RECORDALL), 0);
            ProcessEventsFor(0.02);  // even a loop run inside the callback does not deliver it
            startRunning = false;
        } else if (startRunning) {
            nested = true;
        }
    };
    SimulateCommit(panel, TP_START);
    ProcessEventsFor(0.02);
    EXPECT_FALSE(nested);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_START, EVENT_COMMIT},
                                                 {panel, TP_RECORDALL, EVENT_COMMIT}}));
}

// Items checked one after the other while a callback runs: each commit, delivered later, finds
// the item it was made for as the current one (a callback that takes the current item would
// otherwise act on the last one checked, as many times as there were checks).
TEST_F(DispatchTest, AListCommitThatWaitedFindsItsOwnItemCurrent) {
    const int panel = Load(1);
    for (const char *label : {"first", "second", "third"}) {
        InsertListItem(panel, TP_DEVICES, -1, label, 0);
    }
    std::vector<int> currentSeen;
    Record().onCommit = [&](const Call &call) {
        if (call.control == TP_START) {
            for (int item = 0; item < 3; ++item) {
                EXPECT_EQ(SimulateListCheck(panel, TP_DEVICES, item, 1), 0);
            }
        } else if (call.control == TP_DEVICES) {
            int current = -1;
            GetCtrlIndex(panel, TP_DEVICES, &current);
            currentSeen.push_back(current);
        }
    };
    SimulateCommit(panel, TP_START);
    ProcessEventsFor(0.02);
    EXPECT_EQ(currentSeen, (std::vector<int>{0, 1, 2}));
}

TEST_F(DispatchTest, ClosingAWindowSendsTheCloseControlsCommit) {
    const int panel = Load(1);
    const int dialog = Load(2);  // no close control
    DisplayPanel(panel);
    DisplayPanel(dialog);
    EXPECT_EQ(SimulateClosePanel(panel), 0);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_CLOSE, EVENT_COMMIT}}));
    int visible = 0;
    EXPECT_EQ(SimulateClosePanel(dialog), 0);
    EXPECT_EQ(Record().calls.size(), 1u);
    // Both stay up: what a close means is the program's to decide.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const int handle = w->property("gkmPanelHandle").toInt();
        if ((handle == panel || handle == dialog) && w->isVisible()) ++visible;
    }
    EXPECT_EQ(visible, 2);
}

TEST_F(DispatchTest, ACallbackMayDiscardItsOwnPanel) {
    const int panel = Load(3);
    DisplayPanel(panel);
    Record().onCommit = [](const Call &call) { EXPECT_EQ(DiscardPanel(call.panel), 0); };
    EXPECT_EQ(SimulateClosePanel(panel), 0);  // the preview's hide control
    ProcessEventsFor(0.01);
    EXPECT_EQ(SetCtrlVal(panel, PV_POWER, 1), UI_BAD_PANEL_HANDLE);
    EXPECT_EQ(SimulateCommit(panel, PV_HIDE), UI_BAD_PANEL_HANDLE);
}

TEST_F(DispatchTest, RunUntilQuit) {
    const int panel = Load(1);
    Record().onCommit = [](const Call &) { QuitUserInterface(7); };
    QTimer::singleShot(0, [&] { SimulateCommit(panel, TP_START); });
    EXPECT_EQ(RunUserInterface(), 7);
    // A quit asked for before the loop runs ends the next loop at once.
    QuitUserInterface(3);
    EXPECT_EQ(RunUserInterface(), 3);
}

TEST_F(DispatchTest, TerminationSignalClosesTheMainPanel) {
    const int dialog = Load(2);  // displayed first, but it has no close control
    const int panel = Load(1);
    const int preview = Load(3);  // has one, displayed later
    DisplayPanel(dialog);
    DisplayPanel(panel);
    DisplayPanel(preview);
    std::raise(SIGTERM);
    ProcessEventsFor(0.1);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_CLOSE, EVENT_COMMIT}}));
}

void StartInChild() {
    char name[] = "platform_ui_tests";
    char *argv[] = {name, nullptr};
    InitUserInterface(1, argv);
}

void RaiseTwiceUnhandled() {
    StartInChild();
    std::raise(SIGINT);  // the loop never runs to take it up
    std::raise(SIGINT);
    std::exit(0);
}

TEST(DispatchDeathTest, ASecondSignalNotTakenUpEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RaiseTwiceUnhandled(), ::testing::KilledBySignal(SIGINT), "");
}

int gTicks = 0;
int CountTick(int, int, int, void *, int, int) {
    ++gTicks;
    return 0;
}

void SuspendAndWatch() {
    StartInChild();
    constexpr CallbackEntry kTable[] = {{"TestTick", CountTick}};
    RegisterCallbacks(kTable, 1);
    const int panel = LoadPanel(0, PanelFile().c_str(), 1);
    SetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, 0.01);
    SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 1);
    ProcessEventsFor(0.2);
    const int before = gTicks;
    SuspendTimerCallbacks();
    ProcessEventsFor(0.2);
    const int held = SimulateTimerTick(panel, TP_TIMER);
    std::exit(before > 0 && gTicks == before && held == 0 ? 0 : 1);
}

TEST(DispatchDeathTest, SuspendedTimersNeverTickAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SuspendAndWatch(), ::testing::ExitedWithCode(0), "");
}

// A TCP connection's data is dispatched by the panel loop between events, never inside a
// running callback.
TEST_F(DispatchTest, TcpDataIsDispatchedBetweenCallbacks) {
    const platform::detail::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length);
    ASSERT_EQ(::listen(listener.get(), 1), 0);

    static std::vector<int> tcpEvents;
    static bool inCommit = false;
    static bool tcpInsideCommit = false;
    tcpEvents.clear();
    TcpCallback onTcp = [](unsigned handle, int event, int, void *) {
        tcpEvents.push_back(event);
        tcpInsideCommit = tcpInsideCommit || inCommit;
        char buffer[16];
        if (event == TCP_DATAREADY) ClientTCPRead(handle, buffer, sizeof buffer, 100);
        return 0;
    };
    unsigned handle = 0;
    ASSERT_EQ(
        ConnectToTCPServer(&handle, ntohs(address.sin_port), "127.0.0.1", onTcp, nullptr, 1000), 0);
    const platform::detail::UniqueFd peer(
        ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(peer);

    ASSERT_EQ(::write(peer.get(), "a", 1), 1);
    ProcessEventsFor(0.2);
    EXPECT_EQ(tcpEvents, std::vector<int>{TCP_DATAREADY});

    const int panel = Load(1);
    Record().onCommit = [&](const Call &) {
        inCommit = true;
        EXPECT_EQ(::write(peer.get(), "b", 1), 1);
        ProcessEventsFor(0.1);
        inCommit = false;
    };
    SimulateCommit(panel, TP_START);
    ProcessEventsFor(0.2);
    EXPECT_FALSE(tcpInsideCommit);
    EXPECT_EQ(tcpEvents, (std::vector<int>{TCP_DATAREADY, TCP_DATAREADY}));

    DisconnectFromTCPServer(handle);
}

}  // namespace
}  // namespace uitest
