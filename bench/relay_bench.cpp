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
#include "support/program_runs.h"
#include "support/stats.h"

namespace {

constexpr int kDirectPort = 5;
constexpr unsigned char kCoordinatorId = 40;
constexpr unsigned char kProgramId = 113;
constexpr int kExchangesPerRound = 200;
constexpr int kRounds = 11;

struct Rates {
    std::vector<double> perRound;
    std::string failure;
};
Rates direct, relayed;

std::unique_ptr<bench::Scratch> scratch;
std::unique_ptr<bench::Simulator> simulator;

bool SimulatorUp() {
    if (!simulator) {
        scratch = std::make_unique<bench::Scratch>();
        simulator = std::make_unique<bench::Simulator>();
        if (!scratch->Ok() ||
            !simulator->Start(*scratch, {"--always-full", "--meters", "20", "--quiet"})) {
            simulator->Process().Stop(bench::kStopPatience);
            return false;
        }
    }
    return simulator->Process().Running();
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
    ::setenv(("KVNET_COM" + std::to_string(kDirectPort)).c_str(), simulator->Line().c_str(), 1);
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kDirectPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.1;
    KVNet20_StanLacza.NrIdProg = kProgramId;
    if (KVNet20_IniZlacze(0) != 0) {
        direct.failure = "the direct link does not open";
        state.SkipWithError(direct.failure.c_str());
        return;
    }
    if (!Exchange(state, direct)) state.SkipWithError(direct.failure.c_str());
    KVNet20_ZamZlacze();
}
BENCHMARK(BM_DirectOnThePty)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ThroughTheRelay(benchmark::State &state) {
    bench::Relay relay;
    if (!SimulatorUp() || !relay.Start(*scratch, simulator->Line())) {
        relayed.failure = "the relay did not start";
        state.SkipWithError(relayed.failure.c_str());
        return;
    }
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezKVNetTCP;
    KVNet20_StanLacza.NrPortuTCP = relay.Port();
    std::snprintf(KVNet20_StanLacza.NazwaServeraKVNetTCP,
                  sizeof KVNet20_StanLacza.NazwaServeraKVNetTCP, "127.0.0.1");
    KVNet20_StanLacza.TCPIP_TimeOut = 1000.0;
    KVNet20_StanLacza.NrIdProg = kProgramId;
    if (KVNet20_IniZlacze(0) != 0) {
        relayed.failure = "no connection to the relay";
        state.SkipWithError(relayed.failure.c_str());
        return;
    }
    if (!Exchange(state, relayed)) state.SkipWithError(relayed.failure.c_str());
    KVNet20_ZamZlacze();
    relay.Process().Stop(bench::kStopPatience);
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
    if (simulator) simulator->Process().Stop(bench::kStopPatience);
    simulator.reset();
    scratch.reset();
    return 0;
}
