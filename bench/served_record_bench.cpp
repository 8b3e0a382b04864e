// The cost of a served record: gkm72 offscreen with 20 meters, every preview shown and the
// overview open (the program's own test seam checks every list item after its first tick and
// opens the overview), polling every 0.2 s a simulated coordinator.
//
// - Unpaced: the coordinator's queue always holds records and the line is not paced, so the
//   program serves records as fast as it can and 100,000 of them take a minute or two rather
//   than hours; the CPU time of the process divided by the records served is the same either
//   way. The times come from the records (time source "module"): a meter's records are a second
//   apart at least, so each meter's hour-wide chart is full after 3,600 of its records (72,000
//   in all), and the records after that show whether a full chart costs more than a filling one.
//   The same run is made with a baseline program when $GKM72_BASELINE_BIN names a folder holding
//   one (gkm72 beside its panels; bench/run builds it), so the two figures come from the same
//   machine at the same time.
// - Paced: 50 and 100 records a second (20 meters at 2.5 and 5 records a second each), for a
//   window of a minute: the CPU a second is a fixed cost of the ticks plus a cost a record.
//
// Records are counted by what the simulator has written to the line, and the unpaced ones checked
// against the simulator's own count at the end. The seam also presses the start button; in the
// runs the figures come from, the program has no data file name, so recording does not start; a
// shorter run with a data file name shows what recording adds (eight lines a record).
#include <cstdlib>
#include <filesystem>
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
constexpr double kPollingInterval = 0.2;
// What the simulator writes to the line: a record's reply (162 bytes), and each tick the
// identification and queue-length replies (18 bytes each), which a tick of 256 records shares.
constexpr double kRecordBytes = 162.0;
constexpr double kTickBytes = 18.0 + 18.0;
constexpr double kUnpacedLineBytesPerRecord = kRecordBytes + kTickBytes / 256.0;
constexpr double kLongestRunSeconds = 600.0;
constexpr double kCpuTargetMicroseconds = 25.0;
constexpr const char *kCpuTarget = "<= 25 us a record";
// Each meter's hour-wide chart is full after 3,600 of its records.
constexpr long kChartsFullAfter = 3600L * kMeters;

struct Checkpoint {
    long records = 0;
    double seconds = 0.0;     // since the event loop started
    double cpuSeconds = 0.0;  // the scheduler's count, since the event loop started
    testsupport::ProcessSample program;
};

// How a run is made, and when it is sampled: after so many records (unpaced) or so many seconds
// (paced).
struct RunPlan {
    std::string executable{};  // empty: this build's gkm72
    bool withDataFiles = false;
    bool showPreviews = true;   // false: no preview shown, no overview (the line and record path)
    double ratePerMeter = 0.0;  // 0: queue always full, line unpaced
    std::vector<long> atRecords{};
    std::vector<double> atSeconds{};

    std::size_t Checkpoints() const {
        return ratePerMeter > 0.0 ? atSeconds.size() : atRecords.size();
    }
};

struct ServedRun {
    std::string failure;
    std::vector<Checkpoint> checkpoints;
    long long delivered = -1;  // the simulator's count at its end
    int previewsShown = 0;
    int meters = 0;

    bool Complete(const RunPlan &plan) const { return checkpoints.size() == plan.Checkpoints(); }
    // CPU seconds a record from the start of the event loop to checkpoint `index`.
    double PerRecord(std::size_t index) const {
        return checkpoints[index].cpuSeconds / static_cast<double>(checkpoints[index].records);
    }
    // CPU seconds a record between two checkpoints.
    double PerRecordBetween(std::size_t from, std::size_t to) const {
        return (checkpoints[to].cpuSeconds - checkpoints[from].cpuSeconds) /
               static_cast<double>(checkpoints[to].records - checkpoints[from].records);
    }
    // CPU seconds a second between two checkpoints.
    double CpuShareBetween(std::size_t from, std::size_t to) const {
        return (checkpoints[to].cpuSeconds - checkpoints[from].cpuSeconds) /
               (checkpoints[to].seconds - checkpoints[from].seconds);
    }
    bool AllPreviewsShown() const { return meters == kMeters && previewsShown == kMeters; }
};

// Unpaced: indexes into kUnpacedCheckpoints.
const std::vector<long> kUnpacedCheckpoints = {10000, 30000, 50000, 80000, 100000};
constexpr std::size_t kFillingFrom = 0, kFillingTo = 1, kHalf = 2, kFullFrom = 3, kLast = 4;
// Paced: a window of a minute after the first ten seconds.
const std::vector<double> kPacedCheckpoints = {10.0, 70.0};

ServedRun current, baseline, recording, nothingShown, paced50, paced100;

std::string BaselineFolder() {
    const char *folder = std::getenv("GKM72_BASELINE_BIN");
    return folder != nullptr ? folder : "";
}

std::string BaselineName() {
    const char *name = std::getenv("GKM72_BASELINE_NAME");
    return name != nullptr && *name != '\0' ? name : "baseline";
}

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

// Records served so far, from the bytes the simulator wrote since the loop started.
long RecordsServed(const RunPlan &plan, unsigned long long lineBytes, double seconds) {
    if (plan.ratePerMeter <= 0.0) {
        return static_cast<long>(static_cast<double>(lineBytes) / kUnpacedLineBytesPerRecord);
    }
    const double tickBytes = kTickBytes * seconds / kPollingInterval;
    return std::max(0L,
                    static_cast<long>((static_cast<double>(lineBytes) - tickBytes) / kRecordBytes));
}

bool Reached(const RunPlan &plan, std::size_t next, long records, double seconds) {
    return plan.ratePerMeter > 0.0 ? seconds >= plan.atSeconds[next]
                                   : records >= plan.atRecords[next];
}

void Run(const RunPlan &plan, ServedRun &run) {
    run = {};
    testsupport::ScratchFolder scratch("gkm72-bench");
    std::string config = "# PollingInterval 0.2\n# TimeSource module\n";
    if (plan.withDataFiles) {
        std::filesystem::create_directories(scratch.DriveC("Gas data"));
        config += "# OutputDataFileLastName \"C:\\Gas data\\run.txt\"\n";
    }
    scratch.WriteLinkConfig();
    scratch.WriteProgramConfig(config);
    std::vector<std::string> simulatorArguments = {"--meters", std::to_string(kMeters)};
    if (plan.ratePerMeter > 0.0) {
        simulatorArguments.insert(simulatorArguments.end(),
                                  {"--rate", bench::Text("%g", plan.ratePerMeter)});
    } else {
        simulatorArguments.push_back("--always-full");
    }
    // Not quiet: its summary at the end gives the records it sent.
    testsupport::SimulatorProcess simulator;
    if (!scratch.Ok() ||
        !simulator.StartSimulator({.arguments = simulatorArguments,
                                   .link = scratch.Path("coordinator").string(),
                                   .log = scratch.Path("coordinator.log").string()})) {
        run.failure = "the simulator did not start";
        return;
    }
    // The program's seam checks every meter (and presses the start button) after its first poll.
    testsupport::ProgramUnderTest program(scratch);
    if (!program.StartProgram({.arguments = {"port:" + std::to_string(kPort)},
                               .ports = {{kPort, simulator.Line()}},
                               .showAndRecordAfter = plan.showPreviews ? 1 : 0,
                               .executable = plan.executable}) ||
        program.SecondsUntilRunning(std::chrono::seconds(30)) < 0) {
        run.failure = "gkm72 did not reach its event loop";
        return;
    }
    const double start = bench::Now();
    const double cpuAtStart = testsupport::ScheduledCpuSeconds(program.Pid());
    testsupport::ProcessSample line;
    if (cpuAtStart < 0.0 || !testsupport::SampleProcess(simulator.Pid(), line)) {
        run.failure = "the processes cannot be observed in /proc";
        return;
    }
    const unsigned long long lineAtStart = line.writtenBytes;
    for (std::size_t next = 0; next < plan.Checkpoints(); ++next) {
        for (;;) {
            const double seconds = bench::Now() - start;
            if (!program.Running() || seconds > kLongestRunSeconds) {
                run.failure = bench::Text("gkm72 ended or stalled after %.0f s", seconds);
                return;
            }
            testsupport::SampleProcess(simulator.Pid(), line);
            const long records = RecordsServed(plan, line.writtenBytes - lineAtStart, seconds);
            if (Reached(plan, next, records, seconds)) {
                Checkpoint checkpoint{records,
                                      seconds,
                                      testsupport::ScheduledCpuSeconds(program.Pid()) - cpuAtStart,
                                      {}};
                if (testsupport::SampleProcess(program.Pid(), checkpoint.program)) {
                    run.checkpoints.push_back(checkpoint);
                    break;
                }
            }
            bench::Sleep(0.05);
        }
    }
    program.Stop(std::chrono::seconds(60));
    run.delivered = simulator.StopAndCountDelivered();
    CountShownPreviews(testsupport::ReadBytes(program.ReportPath().string() + ".meters"), run);
}

void Measure(benchmark::State &state, const RunPlan &plan, ServedRun &run) {
    for (auto _ : state) {
        Run(plan, run);
        if (run.Complete(plan)) state.SetIterationTime(run.checkpoints.back().seconds);
    }
    if (!run.Complete(plan)) {
        state.SkipWithError(run.failure.c_str());
        return;
    }
    state.counters["records"] = static_cast<double>(run.checkpoints.back().records);
    state.counters["us/record"] = run.PerRecord(plan.Checkpoints() - 1) * 1e6;
    state.counters["peak_MiB"] = run.checkpoints.back().program.peakRssKiB / 1024.0;
}

RunPlan Unpaced(std::string executable) {
    return {.executable = std::move(executable), .atRecords = kUnpacedCheckpoints};
}

RunPlan Paced(double ratePerMeter) {
    return {.ratePerMeter = ratePerMeter, .atSeconds = kPacedCheckpoints};
}

void BM_ServedRecordsPreviewsShown(benchmark::State &state) {
    Measure(state, Unpaced(""), current);
}
BENCHMARK(BM_ServedRecordsPreviewsShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ServedRecordsPreviewsShownBaseline(benchmark::State &state) {
    if (BaselineFolder().empty()) {
        state.SkipWithError("no baseline: $GKM72_BASELINE_BIN is not set");
        baseline.failure = "no baseline program ($GKM72_BASELINE_BIN not set)";
        return;
    }
    Measure(state, Unpaced((std::filesystem::path(BaselineFolder()) / "gkm72").string()), baseline);
}
BENCHMARK(BM_ServedRecordsPreviewsShownBaseline)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ServedRecordsPreviewsShownAndRecording(benchmark::State &state) {
    Measure(state, {.withDataFiles = true, .atRecords = {25000}}, recording);
}
BENCHMARK(BM_ServedRecordsPreviewsShownAndRecording)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The same records with no preview and no overview shown: what the line, the decoding and the
// main panel cost, so that what is left of the first figure is the display's share.
const RunPlan kNothingShown = {.showPreviews = false, .atRecords = {25000}};

void BM_ServedRecordsNothingShown(benchmark::State &state) {
    Measure(state, kNothingShown, nothingShown);
}
BENCHMARK(BM_ServedRecordsNothingShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PacedRecords50PerSecond(benchmark::State &state) {
    Measure(state, Paced(2.5), paced50);
}
BENCHMARK(BM_PacedRecords50PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PacedRecords100PerSecond(benchmark::State &state) {
    Measure(state, Paced(5.0), paced100);
}
BENCHMARK(BM_PacedRecords100PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ReportServed() {
    const char *cpuWhat =
        "gkm72 CPU per record served: 20 meters, all previews shown and the overview open, "
        "interval 0.2 s, queue always full (line unpaced)";
    const char *memoryWhat = "gkm72 peak resident memory after 100,000 records";
    const ServedRun &run = current;
    if (!run.Complete(Unpaced(""))) {
        bench::ReportFigure(
            {"3", cpuWhat, "-", run.failure, kCpuTarget, bench::Verdict::NotMeasured});
        bench::ReportFigure(
            {"3", memoryWhat, "-", run.failure, "stops growing", bench::Verdict::NotMeasured});
        return;
    }
    const Checkpoint &half = run.checkpoints[kHalf];
    const Checkpoint &last = run.checkpoints[kLast];
    const double perRecord = run.PerRecord(kLast);
    std::string versus;
    if (baseline.Complete(Unpaced(""))) {
        const double before = baseline.PerRecord(kLast);
        versus = bench::Text("%s %.1f us a record (%ld records, %d of %d previews shown); new / "
                             "%s = %.2f",
                             BaselineName().c_str(), before * 1e6,
                             baseline.checkpoints[kLast].records, baseline.previewsShown,
                             baseline.meters, BaselineName().c_str(), perRecord / before);
    } else {
        versus = BaselineName() + " not measured: " + baseline.failure;
    }
    const std::string withRecording =
        recording.Complete({.atRecords = {25000}})
            ? bench::Text("%.1f us (first %ld records)", recording.PerRecord(0) * 1e6,
                          recording.checkpoints[0].records)
            : "not measured: " + recording.failure;
    bench::ReportFigure(
        {"3", cpuWhat,
         bench::Text("%.1f us a record (%ld records in %.0f s, %.0f/s)", perRecord * 1e6,
                     last.records, last.seconds, last.records / last.seconds),
         bench::Text("%s; with recording on as well (8 data-file lines a record) %s; %d of %d "
                     "previews shown; simulator delivered %lld records in all",
                     versus.c_str(), withRecording.c_str(), run.previewsShown, run.meters,
                     run.delivered),
         kCpuTarget,
         run.AllPreviewsShown() ? bench::VerdictOf(perRecord * 1e6 <= kCpuTargetMicroseconds)
                                : bench::Verdict::NotMeasured});

    // What the previews and the overview add to a record, against what the baseline's add (its
    // figure less the same line and record path; the path is the same code in both programs).
    if (nothingShown.Complete(kNothingShown)) {
        const double path = nothingShown.PerRecord(0);
        const std::string baselineShare =
            baseline.Complete(Unpaced(""))
                ? bench::Text("%s: %.1f us a record; new / %s = %.2f", BaselineName().c_str(),
                              (baseline.PerRecord(kLast) - path) * 1e6, BaselineName().c_str(),
                              (perRecord - path) / (baseline.PerRecord(kLast) - path))
                : BaselineName() + " not measured";
        bench::ReportFigure(
            {"3",
             "gkm72 CPU per record for the display: the first figure less the same records with "
             "nothing shown (line, decoding, main panel)",
             bench::Text("%.1f us a record", (perRecord - path) * 1e6),
             bench::Text("nothing shown: %.1f us a record (%ld records); %s", path * 1e6,
                         nothingShown.checkpoints[0].records, baselineShare.c_str()),
             "-", bench::Verdict::NoTarget});
    } else {
        bench::ReportFigure({"3", "gkm72 CPU per record for the display", "-", nothingShown.failure,
                             "-", bench::Verdict::NotMeasured});
    }

    // Records 10,000 to 30,000 reach a meter's 1 h chart while it is a seventh to under half
    // full; records from 80,000 on, once every one is full.
    const double filling = run.PerRecordBetween(kFillingFrom, kFillingTo);
    const double full = run.PerRecordBetween(kFullFrom, kLast);
    bench::ReportFigure(
        {"3", "gkm72 CPU per record once the 1 h charts are full, against while they fill",
         bench::Text("%.1f us a record (records %ld to %ld)", full * 1e6,
                     run.checkpoints[kFullFrom].records, last.records),
         bench::Text("records %ld to %ld (charts filling): %.1f us; full / filling = %.2f",
                     run.checkpoints[kFillingFrom].records, run.checkpoints[kFillingTo].records,
                     filling * 1e6, full / filling),
         "full <= 1.25 x filling (no cost that grows with the history kept)",
         run.checkpoints[kFullFrom].records >= kChartsFullAfter
             ? bench::VerdictOf(full <= 1.25 * filling)
             : bench::Verdict::NotMeasured});

    // Every 1 h chart is full after 72,000 records: from 80,000 on nothing should grow.
    const Checkpoint &full80 = run.checkpoints[kFullFrom];
    const long growthKiB = last.program.peakRssKiB - full80.program.peakRssKiB;
    bench::ReportFigure(
        {"3", memoryWhat, bench::Text("%.1f MiB", last.program.peakRssKiB / 1024.0),
         bench::Text("after 10,000 / 50,000 / %ld records %.1f / %.1f / %.1f MiB; growth over "
                     "the last %ld, with every chart full: %ld KiB (resident now %.1f MiB)",
                     full80.records, run.checkpoints[kFillingFrom].program.peakRssKiB / 1024.0,
                     half.program.peakRssKiB / 1024.0, full80.program.peakRssKiB / 1024.0,
                     last.records - full80.records, growthKiB, last.program.rssKiB / 1024.0),
         "stops growing once the charts are full (< 1 MiB from 80,000 records on)",
         bench::VerdictOf(growthKiB < 1024)});
}

void ReportPaced() {
    const char *what50 =
        "gkm72 CPU at 50 records/s: 20 meters at 2.5 records/s, previews and overview shown";
    const char *what100 =
        "gkm72 CPU at 100 records/s: 20 meters at 5 records/s, previews and overview shown";
    const RunPlan plan = Paced(1.0);
    const auto figure = [](const ServedRun &run) {
        return bench::Text("%.1f ms CPU a second, %.1f us a record (%ld records in %.0f s)",
                           run.CpuShareBetween(0, 1) * 1e3, run.PerRecordBetween(0, 1) * 1e6,
                           run.checkpoints[1].records - run.checkpoints[0].records,
                           run.checkpoints[1].seconds - run.checkpoints[0].seconds);
    };
    if (!paced50.Complete(plan) || !paced100.Complete(plan)) {
        const std::string failure = !paced50.Complete(plan) ? paced50.failure : paced100.failure;
        bench::ReportFigure({"3", what50, "-", failure, "-", bench::Verdict::NotMeasured});
        bench::ReportFigure({"3", what100, "-", failure, "linear", bench::Verdict::NotMeasured});
        return;
    }
    bench::ReportFigure(
        {"3", what50, figure(paced50),
         bench::Text("%d of %d previews shown", paced50.previewsShown, paced50.meters), "-",
         bench::Verdict::NoTarget});
    // The CPU a second is the ticks' own share plus a share a record: the 50 records a second
    // more cost what each costs, and no more.
    const double share50 = paced50.CpuShareBetween(0, 1);
    const double share100 = paced100.CpuShareBetween(0, 1);
    const double rate50 = (paced50.checkpoints[1].records - paced50.checkpoints[0].records) /
                          (paced50.checkpoints[1].seconds - paced50.checkpoints[0].seconds);
    const double rate100 = (paced100.checkpoints[1].records - paced100.checkpoints[0].records) /
                           (paced100.checkpoints[1].seconds - paced100.checkpoints[0].seconds);
    const double added = (share100 - share50) / (rate100 - rate50);
    const double fixed = share50 - added * rate50;
    bench::ReportFigure(
        {"3", what100, figure(paced100),
         bench::Text("the records added from 50/s cost %.1f us each (at 50/s %.1f us a record "
                     "with the ticks' share); as a line: %.1f ms a second + %.1f us a record; "
                     "%d of %d previews shown",
                     added * 1e6, paced50.PerRecordBetween(0, 1) * 1e6, fixed * 1e3, added * 1e6,
                     paced100.previewsShown, paced100.meters),
         "linear: CPU at 100/s <= 2 x at 50/s",
         paced50.AllPreviewsShown() && paced100.AllPreviewsShown()
             ? bench::VerdictOf(share100 <= 2.0 * share50)
             : bench::Verdict::NotMeasured});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportServed();
    ReportPaced();
    return 0;
}
