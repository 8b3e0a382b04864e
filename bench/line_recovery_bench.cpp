// Line recovery: gkm72 --headless polls gkm724-sim through kvnet-relay and records every meter;
// the relay is killed and started again on its port, as a relay restarted by its machine. The
// coordinator keeps its queue meanwhile. Measured: the time from the relay's return (listening
// again) to the first record written after it, for a short and a long outage (a connection
// refused at once is tried again every second; only attempts that wait back off to 5 s, so the
// long outage shows that the back-off does not hold a returning relay up), and the
// records lost per outage: produced by the coordinator, never delivered, and not waiting in
// its queue at the end.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/figures.h"
#include "support/timing.h"
#include "tests/support/program_under_test.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramUnderTest;
using testsupport::RelayProcess;
using testsupport::ScratchFolder;
using testsupport::SimulatorProcess;

constexpr double kFirstRecordTarget = 2.0;  // seconds from the line's return
const std::vector<double> kOutages = {2.0, 10.0};
// How long a process may take to end on SIGTERM before it is killed, and to come up.
constexpr std::chrono::seconds kStopPatience{10};
constexpr std::chrono::seconds kStartPatience{20};
const std::vector<std::string> kCoordinator = {"--meters", "5", "--rate", "2"};

// Bytes of every data file so far: they grow by a record's lines at each record written.
std::uintmax_t DataBytes(const ScratchFolder &scratch) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(scratch.DriveC("GKM72 data"), error)) {
        bytes += entry.file_size(error);
    }
    return bytes;
}

// Seconds until the data files grow past `bytes`, or -1 after `patience`.
double SecondsUntilGrowth(const ScratchFolder &scratch, std::uintmax_t bytes, double patience) {
    const double start = bench::Now();
    while (bench::Now() - start < patience) {
        if (DataBytes(scratch) > bytes) return bench::Now() - start;
        bench::Sleep(0.005);
    }
    return -1.0;
}

// A scratch folder whose program records every meter into "C:\GKM72 data", polling every 0.2 s.
void PrepareRecording(const ScratchFolder &scratch) {
    fs::create_directories(scratch.DriveC("GKM72 data"));
    scratch.WriteLinkConfig();
    scratch.WriteProgramConfig("# PollingInterval 0.2\n"
                               "# OutputDataFileLastName \"C:\\GKM72 data\\bench.txt\"\n");
}

bool StartCoordinator(const ScratchFolder &scratch, SimulatorProcess &simulator) {
    return simulator.StartSimulator({.arguments = kCoordinator,
                                     .link = scratch.Path("coordinator").string(),
                                     .log = scratch.Path("coordinator.log").string()});
}

struct Run {
    std::vector<double> firstRecord;  // one a outage, -1 when none came
    long long lost = -1;              // records lost over all outages
    std::string failure;
};

Run Measure() {
    Run run;
    ScratchFolder scratch("gkm72-bench");
    SimulatorProcess simulator;
    auto relay = std::make_unique<RelayProcess>();
    ProgramUnderTest program(scratch);
    const std::string relayLog = scratch.Path("relay.log").string();
    if (!scratch.Ok()) {
        run.failure = "no scratch folder";
        return run;
    }
    PrepareRecording(scratch);
    if (!StartCoordinator(scratch, simulator) ||
        relay->StartRelay(simulator.Line(), {.log = relayLog}) == 0) {
        run.failure = "the simulator or the relay did not start";
        return run;
    }
    // gkm72 --headless through the relay, as its link configuration says (no port word).
    scratch.WriteRelayLinkConfig(relay->Port());
    if (!program.StartProgram({.arguments = {"--headless"}, .showAndRecordAfter = 1}) ||
        program.SecondsUntilRunning(kStartPatience) < 0) {
        run.failure = "the program did not start";
        return run;
    }
    const std::string address = relay->Address();
    if (SecondsUntilGrowth(scratch, 0, 10.0) < 0) {
        run.failure = "nothing was recorded before the first outage";
        return run;
    }
    for (const double outage : kOutages) {
        relay->Signal(SIGKILL);
        relay->WaitForExit();
        bench::Sleep(outage);
        relay = std::make_unique<RelayProcess>();
        if (relay->StartRelay(simulator.Line(), {.listen = address, .log = relayLog}) == 0) {
            run.failure = "the relay could not listen on its port again";
            return run;
        }
        // The relay listens again: from here to the first record written after it.
        const std::uintmax_t before = DataBytes(scratch);
        run.firstRecord.push_back(SecondsUntilGrowth(scratch, before, 20.0));
        bench::Sleep(1.0);
    }
    program.Stop(kStopPatience);
    relay->Stop(kStopPatience);
    const std::optional<testsupport::SimulatorRecords> records = simulator.StopAndReadRecords();
    if (!records) {
        run.failure = "the simulator's summary is missing";
        return run;
    }
    run.lost = records->produced - records->delivered - records->waiting;
    return run;
}

// The same on a direct line whose device vanishes and comes back on its path after an outage
// of 10 s (the simulator ended and started again; its queue goes with it, so only the time is
// measured). The program sees the device back at its path and tries at once.
double MeasureSerial(std::string &failure) {
    constexpr int kPort = 3;
    ScratchFolder scratch("gkm72-bench");
    auto simulator = std::make_unique<SimulatorProcess>();
    ProgramUnderTest program(scratch);
    if (!scratch.Ok()) {
        failure = "no scratch folder";
        return -1.0;
    }
    PrepareRecording(scratch);
    if (!StartCoordinator(scratch, *simulator) ||
        !program.StartProgram({.arguments = {"port:" + std::to_string(kPort)},
                               .ports = {{kPort, simulator->Line()}},
                               .showAndRecordAfter = 1}) ||
        program.SecondsUntilRunning(kStartPatience) < 0 ||
        SecondsUntilGrowth(scratch, 0, 10.0) < 0) {
        failure = "the simulator or the program did not start";
        return -1.0;
    }
    simulator->Stop(kStopPatience);
    bench::Sleep(10.0);
    simulator = std::make_unique<SimulatorProcess>();
    if (!StartCoordinator(scratch, *simulator)) {
        failure = "the simulator did not start again";
        return -1.0;
    }
    const double seconds = SecondsUntilGrowth(scratch, DataBytes(scratch), 20.0);
    program.Stop(kStopPatience);
    simulator->Stop(kStopPatience);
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
             bench::Text("refused connections tried every 1 s; polling interval 0.2 s"),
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
