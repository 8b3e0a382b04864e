// The cost of a served record: gkm72 offscreen with 20 meters and every preview shown (the
// program's own test seam checks every list item after its first tick), polling every 0.2 s a
// simulated coordinator whose queue always holds records. The line is not paced, so the program
// serves records as fast as it can and 100,000 of them take a minute or two rather than hours;
// the CPU time of the process divided by the records served is the same either way. The records
// are counted by what the simulator has written to the line, and checked against the
// simulator's own count at the end.
//
// The seam also presses the start button. In the run the figures come from, the program has no
// data file name, so recording does not start; a second, shorter run with a data file name
// shows what recording adds (eight lines a record).
#include <filesystem>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/figures.h"
#include "support/timing.h"
#include "tests/support/process_sample.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/text_files.h"

namespace {

constexpr int kPort = 3;
constexpr int kMeters = 20;
// What the simulator writes to the line a record: the record's reply (162 bytes) and its share
// of the identification and queue-length replies (18 bytes each) of a tick of 256 records.
constexpr double kLineBytesPerRecord = 162.0 + (18.0 + 18.0) / 256.0;
constexpr double kLongestRunSeconds = 600.0;
constexpr const char *kCpuTarget = "<= 100 us a record";

struct Checkpoint {
    long records = 0;
    double seconds = 0.0;  // since the event loop started
    testsupport::ProcessSample program;
};

struct ServedRun {
    std::string failure;
    std::vector<Checkpoint> checkpoints;
    testsupport::ProcessSample atStart;
    long long delivered = -1;  // the simulator's count at its end
    int previewsShown = 0;
    int meters = 0;

    bool Complete(std::size_t wanted) const { return checkpoints.size() == wanted; }
    // CPU seconds a record from the start of the event loop to checkpoint `index`.
    double PerRecord(std::size_t index) const {
        return (checkpoints[index].program.cpuSeconds - atStart.cpuSeconds) /
               checkpoints[index].records;
    }
};
ServedRun previewsOnly, recording;

const std::vector<long> kPreviewCheckpoints = {25000, 50000, 100000};
const std::vector<long> kRecordingCheckpoints = {25000};

// The test report's list of meters: "meter <label> <checked> <points> <dimmed>" a line.
void CountShownPreviews(const std::string &metersReport, ServedRun &run) {
    std::size_t at = 0;
    while ((at = metersReport.find("meter\t", at)) != std::string::npos) {
        const std::size_t end = metersReport.find('\n', at);
        const std::string line = metersReport.substr(at, end - at);
        const std::size_t checked = line.find('\t', line.find('\t') + 1);
        ++run.meters;
        run.previewsShown += checked != std::string::npos && line.compare(checked + 1, 1, "1") == 0;
        at = end == std::string::npos ? metersReport.size() : end;
    }
}

void Run(bool withDataFiles, const std::vector<long> &checkpoints, ServedRun &run) {
    run = {};
    testsupport::ScratchFolder scratch("gkm72-bench");
    std::string config = "# PollingInterval 0.2\n";
    if (withDataFiles) {
        std::filesystem::create_directories(scratch.DriveC("Gas data"));
        config += "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n";
    }
    scratch.WriteLinkConfig();
    scratch.WriteProgramConfig(config);
    // Not quiet: its summary at the end gives the records it sent.
    testsupport::SimulatorProcess simulator;
    if (!scratch.Ok() || !simulator.StartSimulator(
                             {.arguments = {"--always-full", "--meters", std::to_string(kMeters)},
                              .link = scratch.Path("coordinator").string(),
                              .log = scratch.Path("coordinator.log").string()})) {
        run.failure = "the simulator did not start";
        return;
    }
    // The program's seam checks every meter (and presses the start button) after its first poll.
    testsupport::ProgramUnderTest program(scratch);
    if (!program.StartProgram({.arguments = {"port:" + std::to_string(kPort)},
                               .ports = {{kPort, simulator.Line()}},
                               .showAndRecordAfter = 1}) ||
        program.SecondsUntilRunning(std::chrono::seconds(30)) < 0) {
        run.failure = "gkm72 did not reach its event loop";
        return;
    }
    const double start = bench::Now();
    testsupport::ProcessSample line;
    if (!testsupport::SampleProcess(program.Pid(), run.atStart) ||
        !testsupport::SampleProcess(simulator.Pid(), line)) {
        run.failure = "the processes cannot be observed in /proc";
        return;
    }
    const unsigned long long lineAtStart = line.writtenBytes;
    for (const long target : checkpoints) {
        for (;;) {
            if (!program.Running() || bench::Now() - start > kLongestRunSeconds) {
                run.failure =
                    bench::Text("gkm72 ended or stalled after %.0f s", bench::Now() - start);
                return;
            }
            testsupport::ProcessSample sample;
            testsupport::SampleProcess(simulator.Pid(), line);
            const auto records =
                static_cast<long>((line.writtenBytes - lineAtStart) / kLineBytesPerRecord);
            if (records >= target && testsupport::SampleProcess(program.Pid(), sample)) {
                run.checkpoints.push_back({records, bench::Now() - start, sample});
                break;
            }
            bench::Sleep(0.05);
        }
    }
    program.Stop(std::chrono::seconds(60));
    run.delivered = simulator.StopAndCountDelivered();
    CountShownPreviews(testsupport::ReadBytes(program.ReportPath().string() + ".meters"), run);
}

void Measure(benchmark::State &state, bool withDataFiles, const std::vector<long> &checkpoints,
             ServedRun &run) {
    for (auto _ : state) {
        Run(withDataFiles, checkpoints, run);
        if (run.Complete(checkpoints.size()))
            state.SetIterationTime(run.checkpoints.back().seconds);
    }
    if (!run.Complete(checkpoints.size())) {
        state.SkipWithError(run.failure.c_str());
        return;
    }
    state.counters["records"] = static_cast<double>(run.checkpoints.back().records);
    state.counters["us/record"] = run.PerRecord(checkpoints.size() - 1) * 1e6;
    state.counters["peak_MiB"] = run.checkpoints.back().program.peakRssKiB / 1024.0;
}

void BM_ServedRecordsPreviewsShown(benchmark::State &state) {
    Measure(state, false, kPreviewCheckpoints, previewsOnly);
}
BENCHMARK(BM_ServedRecordsPreviewsShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ServedRecordsPreviewsShownAndRecording(benchmark::State &state) {
    Measure(state, true, kRecordingCheckpoints, recording);
}
BENCHMARK(BM_ServedRecordsPreviewsShownAndRecording)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void Report() {
    const char *cpuWhat =
        "gkm72 CPU per record served: 20 meters, all previews shown, interval 0.2 s, queue "
        "always full (line unpaced)";
    const char *memoryWhat = "gkm72 peak resident memory after 100,000 records";
    const ServedRun &run = previewsOnly;
    if (!run.Complete(kPreviewCheckpoints.size())) {
        bench::ReportFigure(
            {"3", cpuWhat, "-", run.failure, kCpuTarget, bench::Verdict::NotMeasured});
        bench::ReportFigure(
            {"3", memoryWhat, "-", run.failure, "stops growing", bench::Verdict::NotMeasured});
        return;
    }
    const Checkpoint &half = run.checkpoints[1];
    const Checkpoint &last = run.checkpoints[2];
    const double perRecord = run.PerRecord(2);
    const double steady =
        (last.program.cpuSeconds - half.program.cpuSeconds) / (last.records - half.records);
    const std::string withRecording =
        recording.Complete(kRecordingCheckpoints.size())
            ? bench::Text("%.1f us (first %ld records)", recording.PerRecord(0) * 1e6,
                          recording.checkpoints[0].records)
            : "not measured: " + recording.failure;
    const bool previewsAllShown = run.meters == kMeters && run.previewsShown == kMeters;
    bench::ReportFigure(
        {"3", cpuWhat,
         bench::Text("%.1f us a record (%ld records in %.0f s, %.0f/s)", perRecord * 1e6,
                     last.records, last.seconds, last.records / last.seconds),
         bench::Text("last %ld records alone %.1f us; with recording on as well (8 data-file "
                     "lines a record) %s; %d of %d previews shown; simulator delivered %lld "
                     "records in all",
                     last.records - half.records, steady * 1e6, withRecording.c_str(),
                     run.previewsShown, run.meters, run.delivered),
         kCpuTarget,
         previewsAllShown ? bench::VerdictOf(perRecord <= 100e-6) : bench::Verdict::NotMeasured});
    // The previews' charts are full after 14,400 points a meter: 1,800 records each.
    const long growthKiB = last.program.peakRssKiB - half.program.peakRssKiB;
    bench::ReportFigure(
        {"3", memoryWhat, bench::Text("%.1f MiB", last.program.peakRssKiB / 1024.0),
         bench::Text("after 25,000 / 50,000 records %.1f / %.1f MiB; growth over the last "
                     "50,000: %ld KiB (resident now %.1f MiB)",
                     run.checkpoints[0].program.peakRssKiB / 1024.0,
                     half.program.peakRssKiB / 1024.0, growthKiB, last.program.rssKiB / 1024.0),
         "stops growing once the charts are full (< 1 MiB over the last 50,000)",
         bench::VerdictOf(growthKiB < 1024)});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report();
    return 0;
}
