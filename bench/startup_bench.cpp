// Start-up: gkm72 from exec to its main panel shown (the test report says the event loop is
// about to run, which is after the panel is shown and filled, the coordinator's serial number
// included), with a simulated coordinator that answers at once. Each run is a fresh process.
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/figures.h"
#include "support/program_runs.h"
#include "support/stats.h"

namespace {

constexpr int kPort = 3;
constexpr int kRuns = 11;

std::vector<double> startUps;
std::string failure;

void BM_StartUpToMainPanel(benchmark::State &state) {
    startUps.clear();
    bench::Scratch scratch;
    bench::Simulator simulator;
    if (!scratch.Ok() || !simulator.Start(scratch, {"--quiet"})) {
        failure = "the simulator did not start";
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) {
        bench::Program program;
        if (!program.Start(scratch, kPort, simulator.Line())) {
            failure = "gkm72 did not start";
            break;
        }
        const double seconds = program.WaitUntilRunning(30.0);
        program.Process().Stop(bench::kStopPatience);
        if (seconds < 0) {
            failure = "gkm72 did not reach its event loop: " + program.Log();
            break;
        }
        startUps.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    simulator.Process().Stop(bench::kStopPatience);
    if (!failure.empty()) {
        startUps.clear();
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["median_ms"] = bench::Median(startUps) * 1e3;
}
BENCHMARK(BM_StartUpToMainPanel)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

void ReportStartUp() {
    const char *what = "gkm72 start-up, exec to main panel shown (simulator answering at once)";
    const char *target = "< 300 ms";
    if (startUps.empty()) {
        bench::ReportFigure({"6", what, "-", failure.empty() ? "did not run" : failure, target,
                             bench::Verdict::NotMeasured});
        return;
    }
    const double median = bench::Median(startUps);
    const auto [fastest, slowest] = std::minmax_element(startUps.begin(), startUps.end());
    bench::ReportFigure(
        {"6", what, bench::Text("%.0f ms (median of %zu runs)", median * 1e3, startUps.size()),
         bench::Text("fastest %.0f ms, slowest %.0f ms", *fastest * 1e3, *slowest * 1e3), target,
         bench::VerdictOf(median < 0.3)});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportStartUp();
    return 0;
}
