// Shared by the modem tests: a simulated modem on a pseudo-terminal behind the direct link of
// port 4, a clean driver state for every test, and (for the dialogs) the user interface with
// scripted popups in a scratch folder that holds the panel file and receives the panel state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "NET20/modem/KVNet20Modem.h"
#include "core/pty_modem.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "tests/support/control_values.h"

// The port the driver is given; $KVNET_COM4 points it at the simulator.
constexpr int kModemPort = 4;
// Base time-out the tests of single functions run with.
constexpr double kTestTimeOutSeconds = 0.15;

class ModemLineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the modem (and reopens the link to the new one).
    void StartModem(modemsim::ModemConfig config);
    modemsim::PtyModem &Modem() { return *modem_; }
    std::vector<std::string> Commands() { return modem_->Commands(); }
    // Bytes the modem has received so far, and those since an earlier count.
    std::size_t ReceivedCount() { return modem_->Received().size(); }
    std::string ReceivedSince(std::size_t mark) { return modem_->Received().substr(mark); }
    // Changes how the running modem behaves.
    void Reconfigure(const std::function<void(modemsim::ModemConfig &)> &change);

private:
    std::unique_ptr<modemsim::PtyModem> modem_;
};

// The dialogs: the user interface started once, popups scripted and logged, and a scratch
// folder as the current directory with the panel file in it.
class ModemDialogTest : public ModemLineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a modem panel from the scratch folder's panel file; discarded after the test.
    int LoadModemPanel(int resource);
    // Queues what the user does while a dialog waits for events: each step runs in one wait and
    // must end in a commit (it returns the Simulate* result; a failure closes the dialog through
    // `closeControl` so a broken test cannot hang).
    void QueueSteps(std::vector<std::function<int(int panel)>> steps, int closeControl);
    std::vector<PopupRecord> Popups() { return PopupLog(); }
    const std::filesystem::path &Scratch() const { return scratch_; }

private:
    std::filesystem::path scratch_;
    std::filesystem::path previousDirectory_;
    std::vector<int> loaded_;
};

using testsupport::ControlInt;
using testsupport::ControlReal;
using testsupport::ControlText;
using testsupport::Dimmed;
