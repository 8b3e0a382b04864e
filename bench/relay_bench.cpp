// Relay exchange rate: GKM724_GetRecord through kvnet-relay on loopback to gkm724-sim on a
// pseudo-terminal, beside the same exchanges on the simulator's line directly. The simulator
// is not paced, so the figures are what the software costs, not the line.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"
#include "support/figures.h"
#include "support/library_links.h"
#include "support/stats.h"
#include "support/timing.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"

namespace {

constexpr int kDirectPort = 5;
constexpr unsigned char kCoordinatorId = 40;
constexpr int kExchangesPerRound = 200;
constexpr int kRounds = 11;

struct Rates {
    std::vector<double> perRound;
    std::string failure;
};
Rates direct, relayed;

// How long a tool may take to end on SIGTERM before it is killed.
constexpr std::chrono::seconds kStopPatience{10};

std::unique_ptr<testsupport::ScratchFolder> scratch;
std::unique_ptr<testsupport::SimulatorProcess> simulator;

bool SimulatorUp() {
    if (!simulator) {
        scratch = std::make_unique<testsupport::ScratchFolder>("gkm72-bench");
        simulator = std::make_unique<testsupport::SimulatorProcess>();
        if (!scratch->Ok() ||
            !simulator->StartSimulator({.arguments = {"--always-full", "--meters", "20", "--quiet"},
                                        .link = scratch->Path("coordinator").string(),
                                        .log = scratch->Path("coordinator.log").string()})) {
            simulator->Stop(kStopPatience);
            return false;
        }
    }
    return simulator->Running();
}

// Rounds of record exchanges on the open link; false when one failed.
bool Exchange(benchmark::State &state, Rates &rates) {
    std::array<char, GKM724_DlRekordu + 1> record{};
    for (auto _ : state) {
        const double start = bench::Now();
        for (int i = 0; i < kExchangesPerRound; ++i) {
            if (GKM724_GetRecord(kCoordinatorId, record.data()) != KVNet20_CmdDone) {
                rates.failure = "a record exchange failed";
                rates.perRound.clear();
                return false;
            }
        }
        const double seconds = bench::Now() - start;
        rates.perRound.push_back(kExchangesPerRound / seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["exchanges/s"] = bench::Median(rates.perRound);
    return true;
}

void BM_DirectOnThePty(benchmark::State &state) {
    if (!SimulatorUp()) {
        direct.failure = "the simulator did not start";
        state.SkipWithError(direct.failure.c_str());
        return;
    }
    testsupport::MapSerialPort(kDirectPort, simulator->Line());
    if (!bench::OpenDirectLink(kDirectPort, 0.1)) {
        direct.failure = "the direct link does not open";
        state.SkipWithError(direct.failure.c_str());
        return;
    }
    if (!Exchange(state, direct)) state.SkipWithError(direct.failure.c_str());
    KVNet20_ZamZlacze();
}
BENCHMARK(BM_DirectOnThePty)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ThroughTheRelay(benchmark::State &state) {
    testsupport::RelayProcess relay;
    if (!SimulatorUp() ||
        relay.StartRelay(simulator->Line(), {.log = scratch->Path("relay.log").string()}) == 0) {
        relayed.failure = "the relay did not start";
        state.SkipWithError(relayed.failure.c_str());
        return;
    }
    if (!bench::OpenRelayLink(relay.Port(), 1000.0)) {
        relayed.failure = "no connection to the relay";
        state.SkipWithError(relayed.failure.c_str());
        return;
    }
    if (!Exchange(state, relayed)) state.SkipWithError(relayed.failure.c_str());
    KVNet20_ZamZlacze();
    relay.Stop(kStopPatience);
}
BENCHMARK(BM_ThroughTheRelay)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

void ReportRelayRate() {
    const char *what = "GKM724_GetRecord exchanges/s through kvnet-relay on loopback (sim unpaced)";
    if (relayed.perRound.empty() || direct.perRound.empty()) {
        const std::string why = !relayed.failure.empty() ? relayed.failure : direct.failure;
        bench::ReportFigure(
            {"5", what, "-", why.empty() ? "did not run" : why, "", bench::Verdict::NotMeasured});
        return;
    }
    const double viaRelay = bench::Median(relayed.perRound);
    const double onPty = bench::Median(direct.perRound);
    bench::ReportFigure(
        {"5", what, bench::Text("%.0f/s (%.0f us each)", viaRelay, 1e6 / viaRelay),
         bench::Text("the same on the pty directly %.0f/s (%.0f us each): ratio %.2f, the relay "
                     "adds %.0f us an exchange (medians of %d rounds of %d)",
                     onPty, 1e6 / onPty, viaRelay / onPty, 1e6 / viaRelay - 1e6 / onPty, kRounds,
                     kExchangesPerRound),
         "", bench::Verdict::NoTarget});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportRelayRate();
    if (simulator) simulator->Stop(kStopPatience);
    simulator.reset();
    scratch.reset();
    return 0;
}
