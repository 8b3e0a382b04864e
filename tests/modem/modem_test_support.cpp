/*
 * Gives each modem test a fresh simulated modem, with the driver's global state set back to known
 * values before and after it. StartModem ties the two together: it creates the pseudo-terminal
 * modem, maps the driver's port to it and opens the direct link. The dialog fixture builds on
 * this, adding scripted popups and a scratch current directory, and its teardown undoes its own
 * part before the line's.
 */
#include "modem_test_support.h"

#include "tests/support/pseudo_terminal.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace {

void ResetDriverState() {
    ModemCzasOczekiwania = kTestTimeOutSeconds;
    ModemEchoLokalne = 0;
    ModemEchoLokalneDanych = 0;
    ModemZnakKoncaTransmisji = '+';
    ModemSposobWybierania = 0;
    ModemTrybWybierania = 0;
    ModemPredkoscPolaczenia = 0;
}

// The panel file as the source tree holds it.
std::filesystem::path SourcePanelFile() {
    return std::filesystem::path(GKM72_TEST_DATA_DIR) / ".." / ".." / "panels" / "KVNet20G.Uir";
}

}  // namespace

void ModemLineTest::SetUp() {
    ResetDriverState();
    StartModem({});
}

void ModemLineTest::TearDown() {
    KVNet20_ZamZlacze();
    modem_.reset();
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    ResetDriverState();
}

void ModemLineTest::StartModem(modemsim::ModemConfig config) {
    // The first call, from SetUp, has no modem and so no link to close. On later calls the link is
    // closed while the old modem still exists, since the assignment below destroys it.
    if (modem_) {
        KVNet20_ZamZlacze();
    }
    modem_ = std::make_unique<modemsim::PtyModem>(std::move(config));
    ASSERT_TRUE(modem_->Ok()) << "no pseudo-terminal for the modem";
    testsupport::MapSerialPort(kModemPort, modem_->SlaveName());
    // Only the link state starts afresh here; the echo flags and the base time-out keep what the
    // test has set.
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kModemPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.2;
    ASSERT_EQ(KVNet20_IniZlacze(0), 0) << "the direct link to the modem does not open";
}

void ModemLineTest::Reconfigure(const std::function<void(modemsim::ModemConfig &)> &change) {
    modem_->With([&](modemsim::HayesModem &modem) { change(modem.Config()); });
}

void ModemDialogTest::SetUp() {
    // Runs once per process; the result is kept, so after a failed start every later dialog test
    // stops at the assertion.
    static const bool started = [] {
        char name[] = "modem_tests";
        char *argv[] = {name, nullptr};
        return InitUserInterface(1, argv) == 0;
    }();
    ASSERT_TRUE(started) << "the user interface does not start (QT_QPA_PLATFORM=offscreen?)";
    ModemLineTest::SetUp();
    ScriptPopups(true);
    ClearPopupLog();
    ClearUserActions();

    previousDirectory_ = std::filesystem::current_path();
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep test processes running side by side apart.
    scratch_ = std::filesystem::temp_directory_path() /
               ("modem_tests_" + std::to_string(::getpid()) + "_" + test->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    std::filesystem::copy_file(SourcePanelFile(), scratch_ / "KVNet20G.Uir");
    std::filesystem::current_path(scratch_);
}

void ModemDialogTest::TearDown() {
    while (ActivePopupPanel() != 0) {
        RemovePopup(0);
    }
    for (const int panel : loaded_) {
        DiscardPanel(panel);
    }
    ClearUserActions();
    ProcessEventsFor(0);
    // The scratch folder must not be the current directory when it is removed.
    std::filesystem::current_path(previousDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
    ModemLineTest::TearDown();
}

int ModemDialogTest::LoadModemPanel(int resource) {
    const int panel = LoadPanel(0, "KVNet20G.Uir", resource);
    if (panel > 0) {
        loaded_.push_back(panel);
    }
    return panel;
}

void ModemDialogTest::QueueSteps(std::vector<std::function<int(int panel)>> steps,
                                 int closeControl) {
    for (auto &step : steps) {
        PushUserAction([step = std::move(step), closeControl] {
            // Looked up when the step runs, because the dialog is not yet open when the steps are
            // queued.
            const int panel = ActivePopupPanel();
            const int outcome = step(panel);
            if (outcome != 0) {
                ADD_FAILURE() << "a step of the dialog could not act: " << outcome;
                SimulateCommit(panel, closeControl);
            }
        });
    }
}
