/*
 * Gives each dialog test a fresh scratch folder and link state, and plays the user while a dialog
 * blocks. A test first calls OpenDirectLink if it needs a line, then QueueSteps, and last the
 * dialog itself, whose waits take the queued steps. KVNet20_StanLacza is the state shared with the
 * library, so SetUp and TearDown both reset it.
 */
#include "dialog_test_support.h"

#include "tests/support/pseudo_terminal.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace {

std::filesystem::path SourcePanelFile() {
    return std::filesystem::path(GKM72_TEST_DATA_DIR) / ".." / ".." / "panels" / "KVNet20G.Uir";
}

}  // namespace

void DialogTest::SetUp() {
    // A static local, so the user interface starts once per process and later tests reuse the
    // result.
    static const bool started = [] {
        char name[] = "net20_dialog_tests";
        char *argv[] = {name, nullptr};
        return InitUserInterface(1, argv) == 0;
    }();
    ASSERT_TRUE(started) << "the user interface does not start (QT_QPA_PLATFORM=offscreen?)";
    ScriptPopups(true);
    ClearPopupLog();
    ClearUserActions();
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};

    previousDirectory_ = std::filesystem::current_path();
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = std::filesystem::temp_directory_path() /
               ("net20_dialogs_" + std::to_string(::getpid()) + "_" + test->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_ / "drives" / "c");
    std::filesystem::copy_file(SourcePanelFile(), PanelFile());
    std::filesystem::current_path(scratch_);
    setenv("KVNET_DRIVES", (scratch_ / "drives").c_str(), 1);
    // The dialogs that take the configured panel file find it there.
    const std::string panelFile = PanelFile().string();
    // Must come after the reset above, which would wipe the name; copy adds no terminating NUL and
    // relies on the cleared buffer.
    panelFile.copy(KVNet20_StanLacza.NazwaZbioruZGrafika, KVNet20_DlNazwyZbioruZGrafika);
}

void DialogTest::TearDown() {
    while (ActivePopupPanel() != 0)
        RemovePopup(0);
    ClearUserActions();
    ProcessEventsFor(0);
    for (int port = 1; port <= 4; ++port)
        CloseCom(port);
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    // Leaves the scratch folder before deleting it.
    std::filesystem::current_path(previousDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

void DialogTest::QueueSteps(std::vector<Step> steps, int closeControl) {
    for (auto &step : steps) {
        PushUserAction([step = std::move(step), closeControl] {
            // Looked up when the step runs, as the dialog is not open yet when steps are queued.
            const int panel = ActivePopupPanel();
            const int outcome = step(panel);
            if (outcome != 0) {
                ADD_FAILURE() << "a step of the dialog could not act: " << outcome;
                SimulateCommit(panel, closeControl);
            }
        });
    }
}

void DialogTest::OpenDirectLink(int port, const std::string &device, double timeOutSeconds) {
    // Comes before the opening below, which passes an empty device name and so depends on this
    // mapping.
    testsupport::MapSerialPort(port, device);
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    link.TypLacza = PolaczenieBezposrednieRS;
    link.NrZlaczaRS = port;
    link.NrIdProg = 0x71;
    link.CzasOczekiwaniaRS = timeOutSeconds;
    ASSERT_EQ(OpenComConfig(port, "", 38400, PARITY_NONE, 8, 1, 1024, 1024), 0);
    ASSERT_EQ(SetComTime(port, timeOutSeconds), 0);
}
