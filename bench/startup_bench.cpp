// Start-up: gkm72 from exec to its main panel shown (the test report says the event loop is
// about to run, which is after the panel is shown and filled, the coordinator's serial number
// included), with a simulated coordinator that answers at once. Each run is a fresh process.
#include <algorithm>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/figures.h"
#include "support/stats.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"

namespace {

constexpr int kPort = 3;
constexpr int kRuns = 11;
// How long the program or the simulator may take to end on SIGTERM before it is killed.
constexpr std::chrono::seconds kStopPatience{10};

std::vector<double> startUps;
std::string failure;

void BM_StartUpToMainPanel(benchmark::State &state) {
    startUps.clear();
    testsupport::ScratchFolder scratch("gkm72-bench");
    std::filesystem::create_directories(scratch.DataFolder());
    scratch.WriteLinkConfig();
    testsupport::SimulatorProcess simulator;
    if (!scratch.Ok() ||
        !simulator.StartSimulator({.arguments = {"--quiet"},
                                   .link = scratch.Path("coordinator").string(),
                                   .log = scratch.Path("coordinator.log").string()})) {
        failure = "the simulator did not start";
        state.SkipWithError(failure.c_str());
        return;
    }
    int run = 0;
    for (auto _ : state) {
        // A folder of its own for each run's report and log; the drives are shared.
        testsupport::ProgramUnderTest program(scratch.Path("run" + std::to_string(++run)),
                                              scratch.Drives());
        if (!program.StartProgram({.arguments = {"port:" + std::to_string(kPort)},
                                   .ports = {{kPort, simulator.Line()}}})) {
            failure = "gkm72 did not start";
            break;
        }
        const double seconds = program.SecondsUntilRunning(std::chrono::seconds(30));
        program.Stop(kStopPatience);
        if (seconds < 0) {
            failure = "gkm72 did not reach its event loop: " + program.Log();
            break;
        }
        startUps.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    simulator.Stop(kStopPatience);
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
