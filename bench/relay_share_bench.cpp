// A station's exchange times through kvnet-relay while other clients try to take the line from
// it: two that send frames to an instrument that is not there (each worth a whole reply
// time-out of line), and eight that connect, send half a message and wait (connecting again
// whenever the relay sends them away). The station polls as gkm72 does, through the library's
// relay link: every 250 ms who is there, how many records wait, and three records, on a line
// paced at 38400 bit/s like the real one. Compared, in the same run, with the station alone.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"
#include "support/figures.h"
#include "support/library_links.h"
#include "support/stats.h"
#include "support/timing.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_peer.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"

namespace {

constexpr unsigned char kCoordinatorId = 40;
constexpr unsigned char kAbsentId = 41;  // nothing on the line answers it
constexpr int kTypeCodeCommand = 3;
constexpr int kPolls = 80;
constexpr double kPollInterval = 0.25;
constexpr int kRecordsAPoll = 3;
constexpr int kSilentClients = 2;
constexpr int kStalledClients = 8;
// Places enough for all of them: the figure is about the line, not about places.
const std::vector<std::string> kRelayArguments = {"--max-clients", "16"};
constexpr std::chrono::seconds kStopPatience{10};
// The attackers' hold is in place before the station comes: each silent client has had a frame
// go unanswered, each stalled one has its half message in.
constexpr double kAttackHead = 2.5;

struct StationRun {
    std::vector<double> seconds;  // each exchange's time
    int failed = 0;
    std::string failure;  // why the run could not be made
};
StationRun alone, attacked;
std::atomic<long> silentReplies{0};

std::unique_ptr<testsupport::ScratchFolder> scratch;
std::unique_ptr<testsupport::SimulatorProcess> simulator;

bool SimulatorUp() {
    if (!simulator) {
        scratch = std::make_unique<testsupport::ScratchFolder>("gkm72-bench-share");
        simulator = std::make_unique<testsupport::SimulatorProcess>();
        if (!scratch->Ok() ||
            !simulator->StartSimulator(
                {.arguments = {"--always-full", "--meters", "20", "--baud", "38400", "--quiet"},
                 .link = scratch->Path("coordinator").string(),
                 .log = scratch->Path("coordinator.log").string()})) {
            simulator->Stop(kStopPatience);
            return false;
        }
    }
    return simulator->Running();
}

// The content of a command frame from the program to `address`, with its checksum.
std::string CommandFrame(unsigned char address, int command) {
    char fields[9];
    std::snprintf(fields, sizeof fields, "%02X%02X%02X%02X", address, bench::kProgramId, 0x35,
                  command);
    unsigned checksum = 0;
    for (const char c : std::string(fields))
        checksum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", checksum);
    return std::string(fields) + digits;
}

// Asks who is at an address that nothing answers, again and again, as fast as the relay answers.
void SendSilentFrames(int port, std::string from, const std::atomic<bool> &stop) {
    const std::string message =
        testsupport::RelayPacket('b', CommandFrame(kAbsentId, kTypeCodeCommand));
    while (!stop) {
        testsupport::RawRelayClient client(port, from.c_str());
        while (!stop && client.Connected()) {
            client.Send(message);
            if (client.Reply(std::chrono::milliseconds(3000)).empty()) break;
            ++silentReplies;
        }
        if (!stop) bench::Sleep(0.05);
    }
}

// Connects, sends half a message and waits; again once the relay has sent it away.
void HoldAPlace(int port, std::string from, const std::atomic<bool> &stop) {
    while (!stop) {
        testsupport::RawRelayClient client(port, from.c_str());
        if (client.Connected()) {
            client.Send("b00");
            while (!stop && !client.ClosedByRelay(std::chrono::milliseconds(100))) {
            }
        } else {
            bench::Sleep(0.05);
        }
    }
}

// One timed exchange; a failed one counts as such, with its time.
template <typename Exchange>
void Timed(StationRun &run, Exchange exchange) {
    const double start = bench::Now();
    const bool done = exchange();
    run.seconds.push_back(bench::Now() - start);
    if (!done) ++run.failed;
}

void Poll(StationRun &run) {
    std::array<char, GKM724_DlRekordu + 1> record{};
    for (int poll = 0; poll < kPolls; ++poll) {
        const double start = bench::Now();
        Timed(run, [] {
            int typeCode = 0;
            return KVNet20_PrzedstawSie(kCoordinatorId, &typeCode) == KVNet20_CmdDone;
        });
        Timed(run, [] {
            int waiting = 0;
            return GKM724_GetSizeOfFIFO(kCoordinatorId, &waiting) == KVNet20_CmdDone;
        });
        for (int i = 0; i < kRecordsAPoll; ++i) {
            Timed(run, [&record] {
                return GKM724_GetRecord(kCoordinatorId, record.data()) == KVNet20_CmdDone;
            });
        }
        bench::Sleep(start + kPollInterval - bench::Now());
    }
}

// The station's polls through a relay of its own on the simulator's line, with `attackers`
// at work meanwhile when true.
void RunStation(benchmark::State &state, StationRun &run, bool attackers) {
    testsupport::RelayProcess relay;
    if (!SimulatorUp()) {
        run.failure = "the simulator did not start";
        state.SkipWithError(run.failure.c_str());
        return;
    }
    if (relay.StartRelay(
            simulator->Line(),
            {.arguments = kRelayArguments,
             .log = scratch->Path(attackers ? "relay-attacked.log" : "relay.log").string()}) == 0) {
        run.failure = "the relay did not start";
        state.SkipWithError(run.failure.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    if (attackers) {
        for (int i = 0; i < kSilentClients; ++i) {
            threads.emplace_back(SendSilentFrames, relay.Port(),
                                 "127.0.0." + std::to_string(10 + i), std::cref(stop));
        }
        for (int i = 0; i < kStalledClients; ++i) {
            threads.emplace_back(HoldAPlace, relay.Port(), "127.0.0." + std::to_string(20 + i),
                                 std::cref(stop));
        }
        bench::Sleep(kAttackHead);
    }
    for (auto _ : state) {
        if (!bench::OpenRelayLink(relay.Port(), 1000.0)) {
            run.failure = "no connection to the relay";
            state.SkipWithError(run.failure.c_str());
            break;
        }
        const double start = bench::Now();
        Poll(run);
        state.SetIterationTime(bench::Now() - start);
        KVNet20_ZamZlacze();
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    relay.Stop(kStopPatience);
    if (run.failure.empty() && !run.seconds.empty()) {
        state.counters["p99 ms"] = bench::Percentile(run.seconds, 0.99) * 1e3;
        state.counters["failed"] = run.failed;
    }
}

void BM_StationAlone(benchmark::State &state) {
    RunStation(state, alone, false);
}
BENCHMARK(BM_StationAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StationAmongSilentAndStalledClients(benchmark::State &state) {
    RunStation(state, attacked, true);
}
BENCHMARK(BM_StationAmongSilentAndStalledClients)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void ReportShare() {
    const char *what = "a station's 99th-percentile exchange time through kvnet-relay with 2 "
                       "clients sending unanswered frames and 8 holding half a message";
    const char *target = "< 1 s, none failed";
    if (attacked.seconds.empty() || alone.seconds.empty()) {
        const std::string why = !attacked.failure.empty() ? attacked.failure : alone.failure;
        bench::ReportFigure({"5b", what, "-", why.empty() ? "did not run" : why, target,
                             bench::Verdict::NotMeasured});
        return;
    }
    const double p99 = bench::Percentile(attacked.seconds, 0.99);
    const double p99Alone = bench::Percentile(alone.seconds, 0.99);
    bench::ReportFigure(
        {"5b", what,
         bench::Text("%.0f ms (median %.0f ms, %d of %zu failed)", p99 * 1e3,
                     bench::Median(attacked.seconds) * 1e3, attacked.failed,
                     attacked.seconds.size()),
         bench::Text("the station alone: %.0f ms (median %.0f ms, %d failed): ratio %.2f; the "
                     "silent clients had %ld replies (%d polls of %d exchanges every %.0f ms, "
                     "line paced at 38400 bit/s, relay with --max-clients 16)",
                     p99Alone * 1e3, bench::Median(alone.seconds) * 1e3, alone.failed,
                     p99 / p99Alone, silentReplies.load(), kPolls, 2 + kRecordsAPoll,
                     kPollInterval * 1e3),
         target, bench::VerdictOf(p99 < 1.0 && attacked.failed == 0)});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportShare();
    if (simulator) simulator->Stop(kStopPatience);
    simulator.reset();
    scratch.reset();
    return 0;
}
