// Line recovery: gkm72 --headless polls gkm724-sim through kvnet-relay and records every meter;
// the relay is killed and started again on its port, as a relay restarted by its machine. The
// coordinator keeps its queue meanwhile. Measured: the time from the relay's return (listening
// again) to the first record written after it, for a short and a long outage (the program
// retries after 1 s, then 2, 4 and every 5 s, so the long one shows the back-off), and the
// records lost per outage: produced by the coordinator, never delivered, and not waiting in
// its queue at the end.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/figures.h"
#include "support/program_runs.h"
#include "support/stats.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFirstRecordTarget = 2.0;  // seconds from the line's return
const std::vector<double> kOutages = {2.0, 10.0};

// Bytes of every data file so far: they grow by a record's lines at each record written.
std::uintmax_t DataBytes(const bench::Scratch &scratch) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(scratch.Path("drives/c/GKM72 data"), error)) {
        bytes += entry.file_size(error);
    }
    return bytes;
}

// Seconds until the data files grow past `bytes`, or -1 after `patience`.
double SecondsUntilGrowth(const bench::Scratch &scratch, std::uintmax_t bytes, double patience) {
    const double start = bench::Now();
    while (bench::Now() - start < patience) {
        if (DataBytes(scratch) > bytes) return bench::Now() - start;
        bench::Sleep(0.005);
    }
    return -1.0;
}

struct Run {
    std::vector<double> firstRecord;  // one a outage, -1 when none came
    long long lost = -1;              // records lost over all outages
    std::string failure;
};

Run Measure() {
    Run run;
    bench::Scratch scratch;
    fs::create_directories(scratch.Path("drives/c/GKM72 data"));
    bench::Simulator simulator;
    auto relay = std::make_unique<bench::Relay>();
    bench::Program program;
    if (!scratch.Ok() ||
        !scratch.WriteProgramConfig("# PollingInterval 0.2\n"
                                    "# OutputDataFileLastName \"C:\\GKM72 data\\bench.txt\"\n") ||
        !simulator.Start(scratch, {"--meters", "5", "--rate", "2"}) ||
        !relay->Start(scratch, simulator.Line()) ||
        !program.StartOnRelay(scratch, relay->Port(), {{"GKM72_TEST_SHOW_AND_RECORD", "1"}}) ||
        program.WaitUntilRunning(20.0) < 0) {
        run.failure = "the simulator, the relay or the program did not start";
        return run;
    }
    const int port = relay->Port();
    if (SecondsUntilGrowth(scratch, 0, 10.0) < 0) {
        run.failure = "nothing was recorded before the first outage";
        return run;
    }
    for (const double outage : kOutages) {
        relay->Process().Signal(SIGKILL);
        relay->Process().WaitForExit();
        bench::Sleep(outage);
        relay = std::make_unique<bench::Relay>();
        if (!relay->Start(scratch, simulator.Line(), port)) {
            run.failure = "the relay could not listen on its port again";
            return run;
        }
        // The relay listens again: from here to the first record written after it.
        const std::uintmax_t before = DataBytes(scratch);
        run.firstRecord.push_back(SecondsUntilGrowth(scratch, before, 20.0));
        bench::Sleep(1.0);
    }
    program.Process().Stop(bench::kStopPatience);
    relay->Process().Stop(bench::kStopPatience);
    simulator.Process().Stop(bench::kStopPatience);
    const std::string log = bench::ReadFile(simulator.LogPath());
    const std::size_t at = log.rfind("gkm724-sim: records: ");
    unsigned long long produced = 0, delivered = 0, overflowed = 0, waiting = 0;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at,
                    "gkm724-sim: records: %llu produced, %llu delivered, %llu lost to a full "
                    "queue, %llu waiting",
                    &produced, &delivered, &overflowed, &waiting) != 4) {
        run.failure = "the simulator's summary is missing";
        return run;
    }
    run.lost = static_cast<long long>(produced - delivered - waiting);
    return run;
}

// The same on a direct line whose device vanishes and comes back on its path after an outage
// of 10 s (the simulator ended and started again; its queue goes with it, so only the time is
// measured). The program sees the device back at its path and tries at once.
double MeasureSerial(std::string &failure) {
    bench::Scratch scratch;
    fs::create_directories(scratch.Path("drives/c/GKM72 data"));
    auto simulator = std::make_unique<bench::Simulator>();
    bench::Program program;
    if (!scratch.Ok() ||
        !scratch.WriteProgramConfig("# PollingInterval 0.2\n"
                                    "# OutputDataFileLastName \"C:\\GKM72 data\\bench.txt\"\n") ||
        !simulator->Start(scratch, {"--meters", "5", "--rate", "2"}) ||
        !program.Start(scratch, 3, simulator->Line(), {{"GKM72_TEST_SHOW_AND_RECORD", "1"}}) ||
        program.WaitUntilRunning(20.0) < 0 || SecondsUntilGrowth(scratch, 0, 10.0) < 0) {
        failure = "the simulator or the program did not start";
        return -1.0;
    }
    simulator->Process().Stop(bench::kStopPatience);
    bench::Sleep(10.0);
    simulator = std::make_unique<bench::Simulator>();
    if (!simulator->Start(scratch, {"--meters", "5", "--rate", "2"})) {
        failure = "the simulator did not start again";
        return -1.0;
    }
    const double seconds = SecondsUntilGrowth(scratch, DataBytes(scratch), 20.0);
    program.Process().Stop(bench::kStopPatience);
    simulator->Process().Stop(bench::kStopPatience);
    return seconds;
}

}  // namespace

int main() {
    const Run run = Measure();
    const char *whatFirst = "relay restarted: its return to the first record written";
    const char *whatLost = "records lost per relay outage, the coordinator keeping its queue";
    if (!run.failure.empty()) {
        bench::ReportFigure({"10a", whatFirst, "-", run.failure, "", bench::Verdict::NotMeasured});
        bench::ReportFigure({"10d", whatLost, "-", run.failure, "", bench::Verdict::NotMeasured});
        return 1;
    }
    for (std::size_t i = 0; i < kOutages.size(); ++i) {
        const double seconds = run.firstRecord[i];
        bench::ReportFigure(
            {i == 0 ? "10a" : "10b", bench::Text("%s (outage %.0f s)", whatFirst, kOutages[i]),
             seconds < 0 ? "none in 20 s" : bench::Text("%.2f s", seconds),
             bench::Text("retries 1, 2, 4, 5 s after the loss; polling interval 0.2 s"),
             bench::Text("under %.0f s", kFirstRecordTarget),
             bench::VerdictOf(seconds >= 0 && seconds < kFirstRecordTarget)});
    }
    std::string serialFailure;
    const double serial = MeasureSerial(serialFailure);
    bench::ReportFigure(
        {"10c",
         "serial device back on its path: its return to the first record written "
         "(outage 10 s)",
         serial < 0 ? "-" : bench::Text("%.2f s", serial),
         serialFailure.empty() ? "a device missing from its path is tried again once it is back"
                               : serialFailure,
         bench::Text("under %.0f s", kFirstRecordTarget),
         serialFailure.empty() ? bench::VerdictOf(serial >= 0 && serial < kFirstRecordTarget)
                               : bench::Verdict::NotMeasured});
    const double perOutage = static_cast<double>(run.lost) / static_cast<double>(kOutages.size());
    bench::ReportFigure({"10d", whatLost, bench::Text("%.1f", perOutage),
                         bench::Text("%lld over %zu outages (5 meters, 2 records/s each)", run.lost,
                                     kOutages.size()),
                         "0", bench::VerdictOf(run.lost == 0)});
    return 0;
}
