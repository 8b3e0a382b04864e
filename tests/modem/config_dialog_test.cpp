// The configuration dialog offscreen against the simulated modem: what it sends and shows at
// opening, what each control sends, its failure popups, and the state it keeps between uses.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "modem_test_support.h"

namespace {

// Shared by the failure popups of this dialog. The prompt for a new telephone number has a title
// of its own.
constexpr const char *kFailureTitle = "Wystąpił błąd.";

using Step = std::function<int(int panel)>;

// The dialog call returns only once the dialog is closed, so a test cannot act on it from outside.
// It queues its actions and checks beforehand as steps, which receive the panel's handle while the
// dialog runs.
class ConfigDialogTest : public ModemDialogTest {
protected:
    // Runs the dialog with `steps`, each run in one wait of the dialog and ending in a commit
    // (the last one is followed by the close button), and returns the dialog's result.
    char RunDialog(std::vector<Step> steps) {
        // The list must not be empty, since back() needs an element. The last step is wrapped: it
        // runs first, and only when it returns 0 does the wrapper press the close button. Any
        // other outcome is handed back as it is, without closing.
        Step last = std::move(steps.back());
        steps.back() = [last = std::move(last)](int panel) {
            const int outcome = last(panel);
            return outcome != 0 ? outcome : SimulateCommit(panel, EkrKonfModemu_Zamknij);
        };
        QueueSteps(std::move(steps), EkrKonfModemu_Zamknij);
        return KVNet20_KonfiguracjaModemu(kModemPort);
    }
    std::vector<std::string> CommandsSince(std::size_t mark) {
        const std::vector<std::string> all = Commands();
        // The clamp keeps the iterator inside the log. With three commands logged and a mark of 5,
        // the range starts at the end and the result is empty.
        return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
    }
    static std::string ItemLabel(int panel, int index) {
        // Zeroed beforehand, so a read that stores nothing yields an empty label instead of
        // leftover characters.
        std::array<char, 64> label{};
        GetLabelFromIndex(panel, EkrKonfModemu_Numery, index, label.data(),
                          static_cast<int>(label.size()));
        return label.data();
    }
};

TEST_F(ConfigDialogTest, OpeningSendsTheRecalledSettingsThenShowsWhatTheModemHolds) {
    modemsim::ModemConfig config;
    config.echo = false;
    config.numbers = {"123", "456", "0221234567", "999"};
    // Slot 1 does hold a number, but the modem refuses to tell it. The list then shows the same
    // "brak numeru" text that a user would take for an empty slot.
    config.refused = {"AT&Z1?"};
    // The 140 in S10 is in tenths of a second and shows as 14.0. As it is not 255, the value that
    // means switched off, the disturbance check counts as on and its field is not dimmed.
    config.registers = {{0, 3}, {2, '#'}, {7, 45}, {8, 4}, {10, 140}};
    config.productType = "Test Modem 1";
    StartModem(config);
    // Chosen to differ from the 0.2 that the dialog works with, so that the check inside the step
    // and the one after closing can tell the change and the restoring apart.
    ModemCzasOczekiwania = 0.7;
    const std::size_t mark = Commands().size();

    EXPECT_EQ(RunDialog({
                  [&](int panel) {
                      EXPECT_EQ(ModemCzasOczekiwania, 0.2);
                      EXPECT_EQ(ItemLabel(panel, 0), "123");
                      EXPECT_EQ(ItemLabel(panel, 1), "brak numeru");
                      EXPECT_EQ(ItemLabel(panel, 2), "0221234567");
                      EXPECT_EQ(ItemLabel(panel, 3), "999");
                      EXPECT_EQ(ControlInt(panel, EkrKonfModemu_Sygnaly), 3);
                      EXPECT_EQ(ControlText(panel, EkrKonfModemu_ZnakKonca), "#");
                      // Reading S2 also updates the driver's own copy of the escape character, not
                      // just the field on the panel.
                      EXPECT_EQ(ModemZnakKoncaTransmisji, '#');
                      EXPECT_EQ(ControlInt(panel, EkrKonfModemu_CzasNaPolaczenie), 45);
                      EXPECT_EQ(ControlInt(panel, EkrKonfModemu_CzasPauzy), 4);
                      EXPECT_DOUBLE_EQ(ControlReal(panel, EkrKonfModemu_MaxCzasZaklocen), 14.0);
                      EXPECT_FALSE(Dimmed(panel, EkrKonfModemu_MaxCzasZaklocen));
                      EXPECT_EQ(ControlInt(panel, EkrKonfModemu_KontrolaZaklocen), 1);
                      EXPECT_EQ(ControlText(panel, EkrKonfModemu_Typ), "Test Modem 1");
                      EXPECT_FALSE(Dimmed(panel, EkrKonfModemu_Typ));
                      return 0;
                  },
              }),
              0);
    // The settings as the panel left them (here the panel file's own values), the fixed
    // settings after the two echoes, then the queries.
    EXPECT_EQ(CommandsSince(mark),
              (std::vector<std::string>{"ATE0", "ATF1", "ATQ0", "ATV1", "ATX4", "ATY0", "AT&B0",
                                        "AT&N0", "AT&U0", "AT&Z0?", "AT&Z1?", "AT&Z2?", "AT&Z3?",
                                        "ATS0?", "ATS2?", "ATS7?", "ATS8?", "ATS10?", "ATI3"}));
    // One query was refused, yet no popup appeared. Failures while the dialog opens stay silent,
    // unlike those that follow a change by the user.
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(ActivePopupPanel(), 0);
    EXPECT_DOUBLE_EQ(ModemCzasOczekiwania, 0.7);
    EXPECT_TRUE(std::filesystem::exists(Scratch() / "KVNet20.Gkp"));
}

TEST_F(ConfigDialogTest, TheDisturbanceCheckSwitchesBothWaysAndRefusesAnInvalidTime) {
    modemsim::ModemConfig config;
    config.echo = false;
    // 255 tenths, or 25.5 s, is the value that stands for a disabled disturbance check.
    config.registers = {{10, 255}};
    StartModem(config);
    // Declared outside the steps because one step sets it and the next one reads it.
    std::size_t mark = 0;
    // Relies on a non-empty log. The commands sent at opening have filled it before the first step
    // runs.
    const auto lastCommand = [&] { return Commands().back(); };

    RunDialog({
        [&](int panel) {
            // Read as switched off: the switch is off and the time field dimmed.
            EXPECT_EQ(ControlInt(panel, EkrKonfModemu_KontrolaZaklocen), 0);
            EXPECT_TRUE(Dimmed(panel, EkrKonfModemu_MaxCzasZaklocen));
            // The time is put in the field while the check is still off. It goes to the modem only
            // with the switch: turning the check on sends 2.5 s as ATS10=025.
            EXPECT_EQ(SetCtrlVal(panel, EkrKonfModemu_MaxCzasZaklocen, 2.5), 0);
            return SimulateValue(panel, EkrKonfModemu_KontrolaZaklocen, 1.0);
        },
        [&](int panel) {
            // The switch was moved at the end of the step before. Its handler runs between two
            // steps, so what it sent can only be checked here.
            EXPECT_EQ(lastCommand(), "ATS10=025");
            EXPECT_FALSE(Dimmed(panel, EkrKonfModemu_MaxCzasZaklocen));
            return SimulateValue(panel, EkrKonfModemu_KontrolaZaklocen, 0.0);
        },
        [&](int panel) {
            EXPECT_EQ(lastCommand(), "ATS10=255");
            EXPECT_TRUE(Dimmed(panel, EkrKonfModemu_MaxCzasZaklocen));
            EXPECT_TRUE(Popups().empty());
            mark = Commands().size();
            // 25.3 s falls in the gap between 25.0 and 25.5, so the driver refuses it as an
            // argument. The dialog still reports it with the text for a failed write, although the
            // modem was not asked.
            return SimulateValue(panel, EkrKonfModemu_MaxCzasZaklocen, 25.3);
        },
        [&](int) {
            EXPECT_EQ(Commands().size(), mark) << "25.3 s must not reach the modem";
            return 0;
        },
    });
    // Stops the test when the log is empty, since the lines below index its first entry. The count
    // also shows that the valid changes before it raised no popup.
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].title, kFailureTitle);
    EXPECT_EQ(Popups()[0].text,
              "Rozkaz zapisu maksymalnego czasu trwania zakłóceń na łączu wykonany niepoprawnie.");
}

// One user action and the single popup text that it has to cause.
struct FailureCase {
    const char *text;
    Step act;
};

TEST_F(ConfigDialogTest, EveryCommandTheModemDoesNotConfirmIsReportedWithItsOwnText) {
    // A modem that answers nothing: at opening that goes unreported, afterwards every change
    // gets its popup.
    modemsim::ModemConfig config;
    config.echo = false;
    // The entry matches by the beginning of a command, so two letters are enough to silence the
    // commands this dialog sends.
    config.ignored = {"AT"};
    StartModem(config);
    // The order matters: the popups are compared as one list at the end, in the order in which
    // these actions ran. The disturbance check appears twice because switching it off and on have
    // different texts.
    const FailureCase cases[] = {
        {"Zapis aktywności echa lokalnego niepoprawny.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_Echo, 1.0); }},
        {"Zapis aktywności echa lokalnego danych niepoprawny.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_EchoDanych, 1.0); }},
        {"Zapis konfiguracji startowej niepoprawny.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_KonfStartowa, 2.0); }},
        {"Zapis trybu ustanawiania prędkości na łączu RS wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_TrybPredkosciRS, 1.0); }},
        {"Zapis minimalnej prędkości połączenia wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_MinPredkosc, 5.0); }},
        {"Zapis maksymalnej prędkości połączenia wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_MaxPredkosc, 6.0); }},
        {"Rozkaz resetowania wykonany niepoprawnie.",
         [](int p) { return SimulateCommit(p, EkrKonfModemu_Resetuj); }},
        {"Rozkaz testowania wykonany niepoprawnie.",
         [](int p) { return SimulateCommit(p, EkrKonfModemu_Testuj); }},
        {"Zapis ustawień do konfiguracji użytkownika nr0 wykonany niepoprawnie.",
         [](int p) { return SimulateCommit(p, EkrKonfModemu_ZapiszKonf0); }},
        {"Zapis ustawień do konfiguracji użytkownika nr1 wykonany niepoprawnie.",
         [](int p) { return SimulateCommit(p, EkrKonfModemu_ZapiszKonf1); }},
        {"Rozkaz zapisu ilości sygnałów przy odbieraniu połączenia wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_Sygnaly, 7.0); }},
        {"Rozkaz zapisu znaku końca transmisji danych wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_ZnakKonca, "*"); }},
        {"Rozkaz zapisu czasu oczekiwania na połączenie wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_CzasNaPolaczenie, 30.0); }},
        {"Rozkaz zapisu czasu trwania pauzy wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_CzasPauzy, 3.0); }},
        {"Rozkaz zapisu maksymalnego czasu trwania zakłóceń na łączu wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_MaxCzasZaklocen, 10.0); }},
        {"Rozkaz zablokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_KontrolaZaklocen, 0.0); }},
        {"Rozkaz odblokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie.",
         [](int p) { return SimulateValue(p, EkrKonfModemu_KontrolaZaklocen, 1.0); }},
    };
    std::vector<Step> steps;
    std::vector<std::string> expected;
    for (const FailureCase &c : cases) {
        steps.push_back(c.act);
        expected.push_back(c.text);
    }
    // The capture copies the original step before the slot is overwritten. Capturing the list by
    // reference instead would make the new step call itself without end.
    steps.front() = [act = steps.front()](int panel) {
        EXPECT_TRUE(PopupLog().empty()) << "failures at opening are not reported";
        // The type query went unanswered too, so the panel falls back to its text for an unknown
        // modem.
        EXPECT_EQ(ControlText(panel, EkrKonfModemu_Typ), "nie dostępny");
        return act(panel);
    };

    // The result is 0 although no command was confirmed: it tells how the dialog ended, not how
    // the commands fared.
    EXPECT_EQ(RunDialog(steps), 0);
    std::vector<std::string> shown;
    for (const PopupRecord &popup : Popups()) {
        EXPECT_EQ(popup.title, kFailureTitle);
        shown.push_back(popup.text);
    }
    // Comparing the whole list catches a missing popup, a second one for the same action and a
    // wrong order in one check.
    EXPECT_EQ(shown, expected);
}

TEST_F(ConfigDialogTest, ANewNumberReplacesItsItemEvenWhenTheModemRefusesIt) {
    modemsim::ModemConfig config;
    config.echo = false;
    config.numbers = {"100", "101", "102", "103"};
    // The equals sign limits the refusal to writing slot 2. The query AT&Z2? still works, so the
    // list starts out with 102.
    config.refused = {"AT&Z2="};
    StartModem(config);
    const auto pressItem = [](int panel, int index) {
        // The commit names only the control, not the item, so the item has to be selected first.
        SetCtrlIndex(panel, EkrKonfModemu_Numery, index);
        return SimulateCommit(panel, EkrKonfModemu_Numery);
    };
    RunDialog({
        [&](int panel) {
            // The answer is queued before the press because the prompt opens while the commit is
            // being handled, when no step can run.
            PushPopupAnswer(0, "555");
            return pressItem(panel, 2);
        },
        [&](int panel) {
            // The item takes the new text even though the modem refused it.
            EXPECT_EQ(ItemLabel(panel, 2), "555");
            PushPopupAnswer(0, "0221234567");
            return pressItem(panel, 0);
        },
        [&](int panel) {
            EXPECT_EQ(ItemLabel(panel, 0), "0221234567");
            PushPopupAnswer(-1);  // the prompt cancelled
            return pressItem(panel, 1);
        },
        [&](int panel) {
            EXPECT_EQ(ItemLabel(panel, 1), "101");
            return 0;
        },
    });
    const auto numbers = Modem().With([](modemsim::HayesModem &m) {
        return std::array<std::string, 3>{m.Number(0), m.Number(1), m.Number(2)};
    });
    EXPECT_EQ(numbers[0], "0221234567");
    EXPECT_EQ(numbers[1], "101");
    // Panel and modem now differ for this slot: the item reads 555 while the modem still holds
    // 102.
    EXPECT_EQ(numbers[2], "102");

    const std::vector<PopupRecord> popups = Popups();
    // A prompt and a failure for slot 2, then one prompt each for slots 0 and 1. Neither a stored
    // number nor a cancelled prompt adds a popup.
    ASSERT_EQ(popups.size(), 4u);
    EXPECT_EQ(popups[0].title, "Podaj nowy numer telefonu.");
    EXPECT_EQ(popups[0].text, "Wpisz");
    EXPECT_EQ(popups[1].title, kFailureTitle);
    EXPECT_EQ(popups[1].text, "Nowy numer telefonu nie został zapisany w pamięci modemu.");
    EXPECT_EQ(popups[2].title, "Podaj nowy numer telefonu.");
    EXPECT_EQ(popups[3].title, "Podaj nowy numer telefonu.");
}

TEST_F(ConfigDialogTest, ChangesReachTheModemAndAreSentAgainAtTheNextOpening) {
    modemsim::ModemConfig config;
    config.echo = false;
    StartModem(config);
    // Positions and values are translated on their way: 14 goes out as 17, 21 as 16, 7 rings as
    // 007, and an empty escape text as character code 0.
    const std::vector<std::pair<Step, std::string>> changes = {
        {[](int p) { return SimulateValue(p, EkrKonfModemu_Echo, 1.0); }, "ATE1"},
        {[](int p) { return SimulateValue(p, EkrKonfModemu_MinPredkosc, 14.0); }, "AT&N17"},
        {[](int p) { return SimulateValue(p, EkrKonfModemu_MaxPredkosc, 21.0); }, "AT&U16"},
        {[](int p) { return SimulateValue(p, EkrKonfModemu_Sygnaly, 7.0); }, "ATS0=007"},
        {[](int p) { return SimulateValue(p, EkrKonfModemu_ZnakKonca, ""); }, "ATS2=000"},
        {[](int p) { return SimulateValue(p, EkrKonfModemu_CzasNaPolaczenie, 30.0); }, "ATS7=030"},
        {[](int p) {
             // The button carries no value of its own, so the field has to be set before it is
             // pressed. Index 2 is then sent as test 3.
             SetCtrlVal(p, EkrKonfModemu_Test, 2);
             return SimulateCommit(p, EkrKonfModemu_Testuj);
         },
         "AT&T3"},
        {[](int p) {
             SetCtrlVal(p, EkrKonfModemu_Profil, 5);
             return SimulateCommit(p, EkrKonfModemu_Resetuj);
         },
         "ATZ5"},
    };
    // Each step checks what the change before it sent (its handler has run by then), then
    // makes the next change.
    std::size_t mark = 0;
    // Empty until the first change is made, which is how the first step knows that it has nothing
    // to check yet.
    std::string expected;
    const auto checkPrevious = [&] {
        if (!expected.empty()) {
            EXPECT_EQ(CommandsSince(mark), std::vector<std::string>{expected});
        }
    };
    std::vector<Step> steps;
    for (const auto &[act, command] : changes) {
        // The action and its command are copied into the step, because the loop's names are gone
        // by the time the dialog runs it. The mark and the expected text are shared by reference,
        // since they carry a result from one step to the next.
        steps.push_back([&, act = act, command = command](int panel) {
            checkPrevious();
            mark = Commands().size();
            expected = command;
            return act(panel);
        });
    }
    // Without this extra step, what the last change sent would go unchecked.
    steps.push_back([&](int) {
        checkPrevious();
        return 0;
    });
    EXPECT_EQ(RunDialog(steps), 0);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(ModemEchoLokalne, 1);
    EXPECT_EQ(ModemZnakKoncaTransmisji, '\0');

    // Opened again, the dialog sends what the user left: the echo on, the new link rates.
    mark = Commands().size();
    // The rings, the escape character and the times are not among the settings sent again: the
    // opening reads those from the modem.
    EXPECT_EQ(RunDialog({[](int panel) {
                  EXPECT_EQ(ControlInt(panel, EkrKonfModemu_MinPredkosc), 14);
                  return 0;
              }}),
              0);
    const std::vector<std::string> opening = CommandsSince(mark);
    // Guards the iterator arithmetic below, which needs nine entries. They end with the maximum
    // link rate; the queries that follow are not compared here.
    ASSERT_GE(opening.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(opening.begin(), opening.begin() + 9),
              (std::vector<std::string>{"ATE1", "ATF1", "ATQ0", "ATV1", "ATX4", "ATY0", "AT&B0",
                                        "AT&N17", "AT&U16"}));
}

}  // namespace
