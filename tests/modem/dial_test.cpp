// Dialling, the connect dialog and hanging up, offscreen against the simulated modem.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "modem_test_support.h"

namespace {

constexpr const char *kDialFailureTitle = "Wystąpił błąd podczas wybierania numeru połaczenia.";
constexpr const char *kConnectedTitle = "Połączenie nawiązane.";

// Prepares the modem and the wait panel for calling the dial function directly. The tests that
// open the connect dialog queue steps instead, because that call returns only when the dialog has
// ended.
class DialTest : public ModemDialogTest {
protected:
    void SetUp() override {
        // Runs first, so that nothing it sets can replace the time-out given below.
        ModemDialogTest::SetUp();
        // The dialogs' own time-out, which dialling runs with.
        ModemCzasOczekiwania = 0.2;
    }
    // A modem that answers a dial with `outcome` after `delay` seconds.
    void StartDialModem(const std::string &outcome, double delay = 0.2, bool echo = false) {
        modemsim::ModemConfig config;
        config.echo = echo;
        config.dialOutcome = outcome;
        config.dialDelaySeconds = delay;
        // S7 is how long the modem waits for a connection. The driver asks for it before dialling
        // and uses it as the range of the wait panel's gauge.
        config.registers[7] = 45;
        StartModem(config);
    }
    // The wait panel shown as the connection attempt shows it.
    int ShowWaitPanel() {
        const int panel = LoadModemPanel(EkrWybNr);
        // A function that returns a value cannot use the ASSERT macros, so a failure here is
        // recorded and the test goes on with the handle it got.
        EXPECT_GT(panel, 0);
        EXPECT_EQ(InstallPopup(panel), 0);
        return panel;
    }
    std::vector<std::string> CommandsSince(std::size_t mark) {
        const std::vector<std::string> all = Commands();
        // A mark beyond the end of the log gives an empty list instead of an invalid iterator.
        return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
    }
    // The modem serves its line on a thread of its own: waits (bounded) until it has logged at
    // least `count` commands since `mark`, so a test never races the modem's reading.
    std::vector<std::string> AwaitCommandsSince(std::size_t mark, std::size_t count) {
        // A steady clock keeps the five seconds true even if the system time is changed. When they
        // run out, the commands seen so far are returned, so the caller has to check what it got.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<std::string> since = CommandsSince(mark);
        while (since.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            since = CommandsSince(mark);
        }
        return since;
    }
};

struct AnswerCase {
    const char *outcome;  // what the modem answers the dial with ('|' between lines)
    char mode;
    bool echo;  // the modem echoes, and the driver expects it to
    // The rate known before the dial. A CONNECT without a number leaves it in place, and the popup
    // then shows it, as the 2400 case does.
    int previousRate;
    char result;
    const char *title;  // nullptr: no popup
    const char *text;
    int rateAfter;
};

TEST_F(DialTest, TheModemsAnswerDecidesTheResultAndThePopup) {
    // The rate is the number after CONNECT, read up to the first other character: 28800/ARQ gives
    // 28800. The word is recognised in lower case too, as "busy" shows, and the failures leave the
    // rate at its old value.
    const AnswerCase cases[] = {
        {"CONNECT 9600", 0, false, 0, 0, kConnectedTitle,
         "Nawiązano połączenie z prędkością transmisji 9600bps.", 9600},
        {"CONNECT 28800/ARQ", 1, true, 0, 0, kConnectedTitle,
         "Nawiązano połączenie z prędkością transmisji 28800bps.", 28800},
        {"CONNECT", 0, false, 2400, 0, kConnectedTitle,
         "Nawiązano połączenie z prędkością transmisji 2400bps.", 2400},
        {"busy", 0, false, 0, 3, kDialFailureTitle, "Połączenie o podanym numerze jest zajęte.", 0},
        {"NO DIAL TONE", 0, false, 0, 3, kDialFailureTitle, "Brak sygnału na lini telefonicznej.",
         0},
        {"NO CARRIER", 1, false, 0, 3, kDialFailureTitle,
         "Brak odpowiedzi ze strony modemu o podanym numerze połączenia.", 0},
        // A word after the first line does not count.
        {"RING|NO CARRIER", 0, false, 0, 0, nullptr, nullptr, 0},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.outcome);
        // A fresh modem for each case, because a CONNECT leaves the one before it in data mode,
        // where it would not take the next dial as a command.
        StartDialModem(c.outcome, 0.2, c.echo);
        // Flag and modem have to agree. If the driver expected an echo that did not come, the dial
        // would give 3 before the answer was read.
        ModemEchoLokalne = c.echo ? 1 : 0;
        ModemPredkoscPolaczenia = c.previousRate;
        ClearPopupLog();
        const int panel = ShowWaitPanel();
        EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, "5551234", c.mode, panel), c.result);
        // Mode 0 dials with tones (T), mode 1 with pulses (P).
        EXPECT_EQ(Commands().back(), c.mode == 0 ? "ATDT5551234" : "ATDP5551234");
        EXPECT_EQ(ModemPredkoscPolaczenia, c.rateAfter);
        if (c.title == nullptr) {
            EXPECT_TRUE(Popups().empty());
        } else {
            ASSERT_EQ(Popups().size(), 1u);
            EXPECT_EQ(Popups()[0].title, c.title);
            EXPECT_EQ(Popups()[0].text, c.text);
        }
        // Starts at a value that is neither on nor off, so a failed read cannot pass for a stopped
        // timer. The timer has to be off after each of these outcomes.
        int timerOn = -1;
        GetCtrlAttribute(panel, EkrWybNr_Czas, ATTR_ENABLED, &timerOn);
        EXPECT_EQ(timerOn, 0);
        // The panel was handed in by the caller, so it is the caller's to remove before the next
        // case shows its own.
        RemovePopup(panel);
    }
}

TEST_F(DialTest, BreakingOffHangsUpWithoutAPopup) {
    StartDialModem("");  // the modem never answers the dial
    const int panel = ShowWaitPanel();
    // Taken before the dial, so the two commands awaited below are the S7 query and the dial
    // itself.
    const std::size_t mark = Commands().size();
    // At the first look at the user's events while the modem dials, the user breaks off.
    PushUserAction(
        [this, panel, mark] {
            EXPECT_EQ(ControlText(panel, EkrWybNr_Status), "oczekuję na połączenie");
            // The range comes from the modem's S7, set to 45 above, and the gauge starts at zero.
            double range = 0.0;
            GetCtrlAttribute(panel, EkrWybNr_Postep, ATTR_MAX_VALUE, &range);
            EXPECT_DOUBLE_EQ(range, 45.0);
            EXPECT_DOUBLE_EQ(ControlReal(panel, EkrWybNr_Postep), 0.0);
            int timerOn = -1;
            GetCtrlAttribute(panel, EkrWybNr_Czas, ATTR_ENABLED, &timerOn);
            EXPECT_EQ(timerOn, 1);
            // Break off once the modem has the dial command, as a user would.
            EXPECT_EQ(AwaitCommandsSince(mark, 2).size(), 2u);
            SimulateCommit(panel, EkrWybNr_Przerwij);
        },
        true);
    // 4 tells a break by the user from 3, a dial that failed.
    EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, "5551234", 0, panel), 4);
    // The modem logs on its own thread, so the call may return before ATH0 has been logged.
    // Waiting for the third command avoids that race.
    EXPECT_EQ(AwaitCommandsSince(mark, 3),
              (std::vector<std::string>{"ATS7?", "ATDT5551234", "ATH0"}));
    EXPECT_EQ(ControlText(panel, EkrWybNr_Status), "rozłączam modem od lini telefonicznej");
    EXPECT_TRUE(Popups().empty());
    // The checks above sit inside the queued action. Had it not run, they would have been skipped
    // without a failure.
    EXPECT_EQ(PendingUserActions(), 0);
}

TEST_F(DialTest, TheGaugeCountsTimerTicksInSeconds) {
    const int panel = ShowWaitPanel();
    // A start other than zero shows that a tick adds one to the gauge instead of setting it to a
    // fixed value.
    SetCtrlVal(panel, EkrWybNr_Postep, 3.0);
    EXPECT_EQ(SimulateTimerTick(panel, EkrWybNr_Czas), 1);
    EXPECT_DOUBLE_EQ(ControlReal(panel, EkrWybNr_Postep), 4.0);
    EXPECT_EQ(SimulateTimerTick(panel, EkrWybNr_Czas), 1);
    EXPECT_DOUBLE_EQ(ControlReal(panel, EkrWybNr_Postep), 5.0);
    // Only the tick counts.
    EXPECT_EQ(ObsEkrWybNr_Czas(panel, EkrWybNr_Czas, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_DOUBLE_EQ(ControlReal(panel, EkrWybNr_Postep), 5.0);
}

TEST_F(DialTest, WaitingForTheAnswerSleepsAndStillAdvancesTheGauge) {
    // The modem takes three seconds to connect; the gauge's timer ticks every second meanwhile,
    // and the thread that waits stays all but idle.
    constexpr double kConnectDelay = 3.0;
    StartDialModem("CONNECT 14400", kConnectDelay);
    const int panel = ShowWaitPanel();
    // RUSAGE_THREAD, a Linux extension, counts only the calling thread, so the work of the
    // simulated modem's thread does not enter the figure.
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_THREAD, &before);
    const double started = Timer();
    EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, "5551234", 0, panel), 0);
    const double wall = Timer() - started;
    getrusage(RUSAGE_THREAD, &after);
    const auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    // User and system time together, because a loop that polls through system calls would spend
    // much of its time in the kernel.
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) +
                       seconds(after.ru_stime) - seconds(before.ru_stime);
    std::printf("dial wait: %.2f s wall, %.3f s CPU (%.1f %% of one core)\n", wall, cpu,
                100.0 * cpu / wall);
    RecordProperty("dial_wait_cpu_percent", std::to_string(100.0 * cpu / wall));

    EXPECT_GE(wall, kConnectDelay);
    // A loose lower bound: about two or three ticks fit in the three seconds, but their exact
    // number depends on scheduling.
    EXPECT_GE(ControlReal(panel, EkrWybNr_Postep), 1.0);
    // A loop that polled without pause would keep a core busy the whole time.
    EXPECT_LT(cpu, 0.25 * wall);
}

TEST_F(DialTest, WithTheEchoFlagOnAModemThatDoesNotEchoFailsRightAfterTheDial) {
    // The long delay makes the two outcomes easy to tell apart: a driver that waited for the
    // answer would not return while the modem is still dialling.
    StartDialModem("CONNECT 9600", 30.0, false);
    ModemEchoLokalne = 1;
    const int panel = ShowWaitPanel();
    EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, "5551234", 0, panel), 3);
    EXPECT_TRUE(Popups().empty());
    // Still dialling, so the 3 came from the missing echo and not from an answer of the modem. The
    // driver does not hang up in this case.
    EXPECT_TRUE(Modem().With([](modemsim::HayesModem &m) { return m.Dialling(); }));
}

TEST_F(DialTest, BadArgumentsSendNothing) {
    const int panel = ShowWaitPanel();
    const std::string tooLong(KVNet20_Modem_MaxDlWybieranegoNumeru + 1, '1');
    const std::size_t mark = ReceivedCount();
    EXPECT_EQ(KVNet20_WybierzNumer(0, "1", 0, panel), 1);
    EXPECT_EQ(KVNet20_WybierzNumer(5, "1", 0, panel), 1);
    EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, tooLong.c_str(), 0, panel), 1);
    EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, "1", 2, panel), 1);
    EXPECT_EQ(KVNet20_WybierzNumer(kModemPort, nullptr, 0, panel), 1);
    EXPECT_EQ(KVNet20_Polacz(5, panel), 1);
    // No steps are queued for the two dialog calls in this list, so they have to refuse the port
    // before they wait for a user.
    EXPECT_EQ(KVNet20_PolaczModem(0), 1);
    EXPECT_EQ(KVNet20_RozlaczModem(5), 1);
    EXPECT_EQ(KVNet20_Modem_ZakonczTrybTransmisjiDanych(0), 1);
    EXPECT_EQ(KVNet20_KonfiguracjaModemu(5), 1);
    EXPECT_EQ(ReceivedSince(mark), "");
}

TEST_F(DialTest, DiallingOnTheTelephoneSetSendsAnEmptyDialAfterTheUserDialled) {
    StartDialModem("CONNECT 9600");
    const int connectPanel = LoadModemPanel(EkrPolaczModem);
    ASSERT_GT(connectPanel, 0);
    SetCtrlVal(connectPanel, EkrPolaczModem_Numer, "5551234");  // not used: the user dials
    // 1 stands for dialling on the telephone set, and the 1 below for pulses, hence ATDP with no
    // digits after it.
    ModemSposobWybierania = 1;
    ModemTrybWybierania = 1;
    const std::size_t mark = ReceivedCount();
    EXPECT_EQ(KVNet20_Polacz(kModemPort, connectPanel), 0);
    // ATX1 has to come first: it tells a Hayes modem not to wait for a dial tone, which is gone
    // once the user has dialled.
    EXPECT_EQ(ReceivedSince(mark), "ATX1\r"
                                   "ATS7?\r"
                                   "ATDP\r");
    const std::vector<PopupRecord> popups = Popups();
    // The request to dial comes first and the result last, with no failure between them.
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].title, "Wykonaj.");
    EXPECT_EQ(
        popups[0].text,
        "Wybierz numer na aparacie telefonicznym podłączonym do modemu. Potem naciśnij klawisz");
    EXPECT_EQ(popups[1].title, kConnectedTitle);
    EXPECT_EQ(ActivePopupPanel(), 0) << "the wait panel is removed";
}

TEST_F(DialTest, TheConnectDialogDialsTheNumberEnteredAndRemembersIt) {
    modemsim::ModemConfig config;
    config.echo = false;
    config.productType = "Dial Modem";
    // A character unlike the usual '+', so the check below shows that the dialog took it from the
    // modem.
    config.registers[2] = '%';
    StartModem(config);
    ModemCzasOczekiwania = 0.7;

    QueueSteps({[](int panel) {
                    EXPECT_EQ(ControlText(panel, EkrPolaczModem_Typ), "Dial Modem");
                    EXPECT_FALSE(Dimmed(panel, EkrPolaczModem_Typ));
                    EXPECT_FALSE(Dimmed(panel, EkrPolaczModem_Numer));
                    EXPECT_EQ(ModemCzasOczekiwania, 0.2);
                    return SimulateValue(panel, EkrPolaczModem_Numer, "0221234567");
                },
                [](int panel) { return SimulateValue(panel, EkrPolaczModem_Tryb, 1.0); },
                [](int panel) {
                    EXPECT_EQ(ModemTrybWybierania, 1);
                    return SimulateCommit(panel, EkrPolaczModem_Polacz);
                }},
               EkrPolaczModem_Anuluj);
    EXPECT_EQ(KVNet20_PolaczModem(kModemPort), 0);
    EXPECT_EQ(Commands().back(), "ATDP0221234567");
    EXPECT_EQ(ModemZnakKoncaTransmisji, '%');
    // The test sets no dial outcome, so this is the rate in the simulator's default answer.
    EXPECT_EQ(ModemPredkoscPolaczenia, 9600);
    EXPECT_DOUBLE_EQ(ModemCzasOczekiwania, 0.7);
    EXPECT_EQ(ActivePopupPanel(), 0);
    EXPECT_TRUE(Modem().With([](modemsim::HayesModem &m) { return m.InDataMode(); }));

    // Hung up, then opened again: the number and the mode are as the user left them; choosing
    // the telephone set dims the number; cancelling gives 4.
    EXPECT_EQ(KVNet20_RozlaczModem(kModemPort), 0);
    // The modem has to be back in command mode here, since the opening sends queries that it could
    // not answer during a connection.
    QueueSteps({[](int panel) {
                    EXPECT_EQ(ControlText(panel, EkrPolaczModem_Numer), "0221234567");
                    EXPECT_EQ(ControlInt(panel, EkrPolaczModem_Tryb), 1);
                    return SimulateValue(panel, EkrPolaczModem_Sposob, 1.0);
                },
                [](int panel) {
                    EXPECT_TRUE(Dimmed(panel, EkrPolaczModem_Numer));
                    EXPECT_EQ(ModemSposobWybierania, 1);
                    return SimulateCommit(panel, EkrPolaczModem_Anuluj);
                }},
               EkrPolaczModem_Anuluj);
    EXPECT_EQ(KVNet20_PolaczModem(kModemPort), 4);
    // The S2 query is the last thing the opening sends, so cancelling sent nothing and no dial
    // took place.
    EXPECT_EQ(Commands().back(), "ATS2?");
}

TEST_F(DialTest, HangingUpLeavesDataModeHangsUpAndRestoresTheFixedSettings) {
    StartDialModem("CONNECT 9600");
    const int panel = ShowWaitPanel();
    ASSERT_EQ(KVNet20_WybierzNumer(kModemPort, "5551234", 0, panel), 0);
    // Without data mode the escape would go unanswered and the test would take the path of the
    // next one.
    ASSERT_TRUE(Modem().With([](modemsim::HayesModem &m) { return m.InDataMode(); }));
    const std::size_t mark = Commands().size();
    EXPECT_EQ(KVNet20_RozlaczModem(kModemPort), 0);
    // The escape has to come first: until the modem leaves data mode, it would pass ATH0 on as
    // data.
    EXPECT_EQ(CommandsSince(mark),
              (std::vector<std::string>{"+++", "ATH0", "ATQ0", "ATV1", "ATX4"}));
    // Hanging up leaves the time-out at 0.5 in place of the 0.2 set at the start. The dialogs, by
    // contrast, put back the value they found.
    EXPECT_DOUBLE_EQ(ModemCzasOczekiwania, 0.5);
    // Both conditions count: a modem back in command mode can still hold the line.
    const bool onHook =
        Modem().With([](modemsim::HayesModem &m) { return !m.InDataMode() && !m.OffHook(); });
    EXPECT_TRUE(onHook);
}

TEST_F(DialTest, HangingUpGoesOnWhenTheEscapeGetsNoAnswer) {
    // A modem in command mode takes the escape characters for noise and answers nothing.
    StartDialModem("CONNECT 9600");
    const std::size_t mark = ReceivedCount();
    EXPECT_EQ(KVNet20_Modem_ZakonczTrybTransmisjiDanych(kModemPort), 3);
    EXPECT_EQ(KVNet20_RozlaczModem(kModemPort), 0);
    // The first escape belongs to the direct call, the second to the hang-up. Neither ends with a
    // carriage return, unlike the commands after them, and the missing answer does not change the
    // result 0.
    EXPECT_EQ(ReceivedSince(mark), "+++"
                                   "+++"
                                   "ATH0\r"
                                   "ATQ0\r"
                                   "ATV1\r"
                                   "ATX4\r");
}

}  // namespace
