// Shared by the tests of the meters: the program as start-up leaves it (callbacks registered,
// main panel loaded, device table empty), optionally with its link open on a pseudo-terminal
// where the coordinator model answers, and helpers that read what the panels show.
#pragma once

#include "app_test_support.h"
#include "sim_core/responder.h"
#include "tests/support/simulated_coordinator.h"

#include <memory>
#include <string>
#include <vector>

namespace apptest {

// The port the program's link opens; $KVNET_COM9 points at the coordinator's pseudo-terminal.
constexpr int kCoordinatorPort = 9;

// The coordinator model behind a pseudo-terminal. Its clock stands still until the test moves
// it, so which records wait is the test's choice.
using testsupport::SimulatedCoordinator;

// A meter of known identity, measuring CO2.
using testsupport::KnownMeter;

// The program with its main panel and callbacks, no meter yet. Without a coordinator the link
// stays closed (the serial-number request then fails at once).
class ProgramTest : public ScratchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the link on a coordinator made from `config` and loads the main panel; the
    // coordinator's records are made at `config.coordinator.recordsPerSecond`.
    void StartWithCoordinator(const gkm724sim::ResponderConfig &config);
    // Loads the main panel without a link.
    void StartWithoutCoordinator();

    // One tick of the polling timer through the dispatch; true when the callback ran.
    bool Tick();
    // A click on a main-panel control (its commit through the dispatch).
    void Press(int control);
    // Serves one record text as if the tick had fetched it.
    static void Serve(const std::string &record);
    // Shows every meter's preview, as the user does by checking its list item, with what waits
    // for its widgets (a hidden preview's widgets are written only once it is shown).
    static void ShowPreviews();

    SimulatedCoordinator &Coordinator() { return *coordinator_; }

    // The device list as the user sees it: item texts in order.
    static std::vector<std::string> ListedMeters();
    static std::string Text(int panel, int control);
    static int Dimmed(int panel, int control);
    // Points of the chart on page `page` of meter `index`'s preview, oldest first.
    static std::vector<double> ChartPoints(int index, int page = 0);
    // The label shown above the device list.
    static std::string DeviceListNote();

private:
    std::unique_ptr<SimulatedCoordinator> coordinator_;
};

// The records of a data file written from a simulated meter's records: the time text of each
// group of eight lines, in order. Each group must be one whole record (sample bytes 0 to 7, as
// the simulated meters number their samples, one time text), or the test fails.
std::vector<std::string> RecordsInDataFile(const std::string &text);

// The panel resource file of the source tree.
std::string PanelFile();

}  // namespace apptest
