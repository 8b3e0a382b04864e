// Line-rate efficiency: gkm72 polling a simulated coordinator whose line runs at 38400 bit/s
// (10 bits a byte) and whose queue always holds records. The records fetched a second are set
// against the most the line could carry for the same exchanges (identifications, queue lengths
// and records, request and reply bytes as the simulator logged them, preambles included). The
// simulator paces only its own output: on a pseudo-terminal the program's requests arrive at
// once, which a real line would not do, so the figure against the replies alone is given too.
#include <vector>

#include <benchmark/benchmark.h>

#include "support/figures.h"
#include "support/sim_log.h"
#include "support/timing.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"

namespace {

constexpr int kPort = 3;
constexpr double kBitsPerSecond = 38400.0;
constexpr double kBitsPerByte = 10.0;
constexpr double kPollingSeconds = 40.0;
constexpr int kRecordCommand = 0x82;
constexpr int kQueueLengthCommand = 0x81;
constexpr int kIdentifyCommand = 0x03;
// How long the program or the simulator may take to end on SIGTERM before it is killed.
constexpr std::chrono::seconds kStopPatience{10};

struct LineFigures {
    bool measured = false;
    std::string failure;
    long records = 0, identifications = 0, queueLengths = 0;
    double seconds = 0.0;       // from the first record request to the last
    double lineSeconds = 0.0;   // the same exchanges at the line's speed, both directions
    double replySeconds = 0.0;  // their replies alone
} figures;

void Measure(const std::vector<bench::LoggedExchange> &exchanges) {
    std::size_t first = exchanges.size(), last = exchanges.size();
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        if (exchanges[i].command != kRecordCommand || exchanges[i].replyBytes == 0) continue;
        if (first == exchanges.size()) first = i;
        last = i;
    }
    if (first == exchanges.size() || last <= first) {
        figures.failure = "no records were fetched";
        return;
    }
    // The exchanges from the first record request up to the last one (not included), with the
    // identifications and queue lengths of the ticks in between.
    for (std::size_t i = first; i < last; ++i) {
        const bench::LoggedExchange &exchange = exchanges[i];
        if (exchange.replyBytes == 0) continue;
        figures.records += exchange.command == kRecordCommand;
        figures.identifications += exchange.command == kIdentifyCommand;
        figures.queueLengths += exchange.command == kQueueLengthCommand;
        figures.lineSeconds +=
            (exchange.requestBytes + exchange.replyBytes) * kBitsPerByte / kBitsPerSecond;
        figures.replySeconds += exchange.replyBytes * kBitsPerByte / kBitsPerSecond;
    }
    figures.seconds = exchanges[last].time - exchanges[first].time;
    figures.measured = figures.seconds > 0;
}

void BM_PollingAtLineRate(benchmark::State &state) {
    for (auto _ : state) {
        testsupport::ScratchFolder scratch("gkm72-bench");
        scratch.WriteLinkConfig();
        scratch.WriteProgramConfig("# PollingInterval 0.2\n");
        const std::string log = scratch.Path("coordinator.log").string();
        testsupport::SimulatorProcess simulator;
        if (!scratch.Ok() ||
            !simulator.StartSimulator(
                {.arguments = {"--baud", "38400", "--always-full", "--meters", "20", "--verbose"},
                 .link = scratch.Path("coordinator").string(),
                 .log = log})) {
            figures.failure = "the simulator did not start";
            break;
        }
        testsupport::ProgramUnderTest program(scratch);
        if (!program.StartProgram({.arguments = {"port:" + std::to_string(kPort)},
                                   .ports = {{kPort, simulator.Line()}}}) ||
            program.SecondsUntilRunning(std::chrono::seconds(30)) < 0) {
            figures.failure = "gkm72 did not reach its event loop";
            break;
        }
        bench::Sleep(kPollingSeconds);
        program.Stop(kStopPatience);
        simulator.Stop(kStopPatience);
        Measure(bench::ReadLoggedExchanges(log));
        state.SetIterationTime(kPollingSeconds);
    }
    if (!figures.measured) {
        state.SkipWithError(figures.failure.empty() ? "no measurement" : figures.failure.c_str());
        return;
    }
    state.counters["records/s"] = figures.records / figures.seconds;
    state.counters["line_max/s"] = figures.records / figures.lineSeconds;
    state.counters["ratio"] = figures.lineSeconds / figures.seconds;
}
BENCHMARK(BM_PollingAtLineRate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ReportLineRate() {
    const char *what = "gkm72 records fetched/s, gkm724-sim --baud 38400, queue always full";
    const char *target = ">= 0.95 x line maximum";
    if (!figures.measured) {
        bench::ReportFigure({"2", what, "-", figures.failure, target, bench::Verdict::NotMeasured});
        return;
    }
    const double rate = figures.records / figures.seconds;
    const double ratio = figures.lineSeconds / figures.seconds;
    bench::ReportFigure(
        {"2", what,
         bench::Text("%.2f records/s (%ld in %.1f s)", rate, figures.records, figures.seconds),
         bench::Text("line maximum for the same exchanges (%ld records, %ld identifications, %ld "
                     "queue lengths; request + reply bytes at 38400 bit/s) %.2f/s: ratio %.3f. "
                     "The pty carries requests at once; against the replies alone (what the "
                     "simulator paces) %.3f",
                     figures.records, figures.identifications, figures.queueLengths,
                     figures.records / figures.lineSeconds, ratio,
                     figures.replySeconds / figures.seconds),
         target, bench::VerdictOf(ratio >= 0.95)});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportLineRate();
    return 0;
}
