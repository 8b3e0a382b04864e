// Waiting costs nothing: the CPU used while the system waits for something that does not come
// or comes late.
//   4a  gkm72 with no device on its port: every tick (0.2 s) makes five identification attempts
//       that each wait out the link's 0.1 s time-out. CPU time of the whole process.
//   4b  a relay exchange waiting for a relay server that accepts the connection and never
//       answers: the exchange waits its 2 s. CPU time of the waiting thread.
//   4c  a modem dial waiting 3 s for the modem's CONNECT with the wait panel up. CPU time of
//       the waiting thread (the simulated modem has its own).
#include <time.h>

#include <array>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "NET20/KVNet20.h"
#include "NET20/modem/KVNet20Modem.h"
#include "coordinator/GKM724.h"
#include "core/pty_modem.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "support/figures.h"
#include "support/library_links.h"
#include "support/timing.h"
#include "tests/support/process_sample.h"
#include "tests/support/program_under_test.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/pty_peer.h"
#include "tests/support/relay_peer.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tool_process.h"

namespace {

constexpr const char *kTarget = "< 1% of a core";
constexpr double kProgramWindowSeconds = 20.0;
constexpr int kRelayExchanges = 3;
constexpr double kDialDelaySeconds = 3.0;
constexpr int kModemPort = 4;

struct Share {
    double cpuSeconds = -1.0;
    double wallSeconds = 0.0;
    std::string failure;
    std::string detail;
    bool Measured() const { return cpuSeconds >= 0.0 && wallSeconds > 0.0; }
    double Percent() const { return 100.0 * cpuSeconds / wallSeconds; }
};
Share program, relay, dial;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_ProgramWithNoDevice(benchmark::State &state) {
    for (auto _ : state) {
        testsupport::ScratchFolder scratch("gkm72-bench");
        scratch.WriteLinkConfig();
        scratch.WriteProgramConfig("# PollingInterval 0.2\n");
        testsupport::SilentLine line;
        testsupport::ProgramUnderTest gkm72(scratch);
        if (!scratch.Ok() || !line.Ok() ||
            !gkm72.StartProgram({.arguments = {"port:2"}, .ports = {{2, line.Path()}}}) ||
            gkm72.SecondsUntilRunning(std::chrono::seconds(30)) < 0) {
            program.failure = "gkm72 did not reach its event loop";
            break;
        }
        bench::Sleep(1.0);  // the first tick under way
        testsupport::ProcessSample before, after;
        const double start = bench::Now();
        testsupport::SampleProcess(gkm72.Pid(), before);
        bench::Sleep(kProgramWindowSeconds);
        testsupport::SampleProcess(gkm72.Pid(), after);
        program.wallSeconds = bench::Now() - start;
        program.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
        gkm72.Stop(std::chrono::seconds(30));
        state.SetIterationTime(program.wallSeconds);
    }
    if (!program.Measured())
        state.SkipWithError(program.failure.c_str());
    else
        state.counters["cpu_percent"] = program.Percent();
}
BENCHMARK(BM_ProgramWithNoDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RelayExchangeWithSilentServer(benchmark::State &state) {
    // A relay server that takes every message and never answers.
    const testsupport::RelayPeer server(testsupport::RelayPeer::Silent());
    if (server.Port() == 0 || !bench::OpenRelayLink(server.Port(), 1000.0)) {
        relay.failure = "no connection to the silent server";
        state.SkipWithError(relay.failure.c_str());
        return;
    }
    int results = 0;
    for (auto _ : state) {
        const double cpuStart = ThreadCpuSeconds();
        const double start = bench::Now();
        std::array<char, GKM724_DlRekordu + 1> record{};
        for (int i = 0; i < kRelayExchanges; ++i) {
            results += GKM724_GetRecord(40, record.data()) == KVNet20_CmdSendFailed;
        }
        relay.wallSeconds = bench::Now() - start;
        relay.cpuSeconds = ThreadCpuSeconds() - cpuStart;
        state.SetIterationTime(relay.wallSeconds);
    }
    KVNet20_ZamZlacze();
    relay.detail = bench::Text("%d exchanges of %.2f s each, %d ended as sending failed (no reply)",
                               kRelayExchanges, relay.wallSeconds / kRelayExchanges, results);
    state.counters["cpu_percent"] = relay.Percent();
}
BENCHMARK(BM_RelayExchangeWithSilentServer)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One dial on a fresh modem with its own link; the result of KVNet20_WybierzNumer, or -1 when
// the modem, the link or the wait panel is not there.
int DialOnce(double connectDelaySeconds, Share *measured) {
    modemsim::ModemConfig config;
    config.echo = false;
    config.dialOutcome = "CONNECT 9600";
    config.dialDelaySeconds = connectDelaySeconds;
    modemsim::PtyModem modem(config);
    testsupport::MapSerialPort(kModemPort, modem.SlaveName());
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kModemPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.2;
    ModemCzasOczekiwania = 0.2;  // the dialogs' own time-out
    ModemEchoLokalne = 0;
    const std::string panelFile = testsupport::BinDir() + "/KVNet20G.Uir";
    const int panel = LoadPanel(0, panelFile.c_str(), EkrWybNr);
    int result = -1;
    if (modem.Ok() && KVNet20_IniZlacze(0) == 0 && panel > 0 && InstallPopup(panel) == 0) {
        const double cpuStart = ThreadCpuSeconds();
        const double start = bench::Now();
        result = KVNet20_WybierzNumer(kModemPort, "5551234", 0, panel);
        if (measured != nullptr) {
            measured->wallSeconds = bench::Now() - start;
            measured->cpuSeconds = ThreadCpuSeconds() - cpuStart;
        }
        RemovePopup(panel);
    }
    if (panel > 0) DiscardPanel(panel);
    KVNet20_ZamZlacze();
    return result;
}

void BM_ModemDialWaitingForConnect(benchmark::State &state) {
    // A first dial runs every code path once, so that the one measured pays no first-use costs
    // (lazy symbol binding, the first popup, the first panel) that a program pays only once.
    if (DialOnce(0.2, nullptr) != 0) {
        dial.failure = "the modem, its link or the wait panel is not there";
        state.SkipWithError(dial.failure.c_str());
        return;
    }
    int result = -1;
    for (auto _ : state) {
        result = DialOnce(kDialDelaySeconds, &dial);
        state.SetIterationTime(dial.wallSeconds);
    }
    dial.detail = bench::Text("dial answered after %.1f s, result %d (0: connected); measured "
                              "on a second dial, after one that ran every path once",
                              dial.wallSeconds, result);
    state.counters["cpu_percent"] = dial.Percent();
}
BENCHMARK(BM_ModemDialWaitingForConnect)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ReportShare(const char *item, const char *what, const Share &share,
                 const std::string &comparison) {
    if (!share.Measured()) {
        bench::ReportFigure({item, what, "-", share.failure.empty() ? "did not run" : share.failure,
                             kTarget, bench::Verdict::NotMeasured});
        return;
    }
    bench::ReportFigure({item, what,
                         bench::Text("%.3f%% of a core (%.3f s CPU in %.1f s)", share.Percent(),
                                     share.cpuSeconds, share.wallSeconds),
                         comparison, kTarget, bench::VerdictOf(share.Percent() < 1.0)});
}

}  // namespace

int main(int argc, char **argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitUserInterface(argc, argv);
    ScriptPopups(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportShare(
        "4a", "gkm72 CPU with no device on its port (interval 0.2 s: waiting all the time)",
        program,
        "process CPU (/proc utime+stime) over the window; a spinning wait would show ~100%");
    ReportShare("4b", "relay exchange waiting for a silent relay server", relay, relay.detail);
    ReportShare("4c", "modem dial waiting for CONNECT, wait panel up", dial, dial.detail);
    return 0;
}
