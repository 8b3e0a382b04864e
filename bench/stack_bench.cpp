// The cost of the protocol stack on a record exchange: GKM724_GetRecord over a pseudo-terminal
// against a coordinator that answers in-process, beside a bare loop that writes the same request
// bytes and reads the same reply bytes with plain write() and read() on the same line and the
// same responder. Both wait for the same responder thread; the difference is what the library
// (command pattern, frame, link layer, serial layer) adds to an exchange.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"
#include "support/figures.h"
#include "support/library_links.h"
#include "support/stats.h"
#include "tests/support/simulated_coordinator.h"

namespace {

constexpr int kPort = 7;
constexpr unsigned char kCoordinatorId = 40;
constexpr int kExchangesPerBatch = 300;
constexpr int kRounds = 21;
// FF FF 00, 8 fixed characters, 148 record characters, 2 checksum digits, 01.
constexpr std::size_t kRecordReplyBytes = 162;

using Clock = std::chrono::steady_clock;

// Per round: exchanges a second and CPU seconds of the calling thread an exchange.
struct Rounds {
    std::vector<double> libraryRate, bareRate, ratio, libraryCpu, bareCpu;
    std::vector<double> flushingRate, flushingRatio;
} rounds;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

// The coordinator answers at once on the peer's thread; what it received is not kept.
testsupport::SimulatedCoordinator &Coordinator() {
    static testsupport::SimulatedCoordinator coordinator(testsupport::AlwaysFullCoordinator(20),
                                                         {.line = {.keepReceived = false}});
    return coordinator;
}

bool LibraryLinkOpen() {
    static const bool open = [] {
        if (!Coordinator().Peer().Ok()) return false;
        Coordinator().BecomePort(kPort);
        return bench::OpenDirectLink(kPort, 0.1);  // the program's own time-out
    }();
    return open;
}

// The record request as the library puts it on the line, with a fixed tag.
std::string RecordRequest() {
    const std::string text = "28"
                             "71"
                             "35"
                             "82";
    unsigned char sum = 0;
    for (char c : text)
        sum ^= static_cast<unsigned char>(c);
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02X", sum);
    return std::string("\xFF\xFF\x00", 3) + text + digits.data() + "\x01";
}

bool WriteAll(int fd, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadExactly(int fd, char *buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, buffer + got, count - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Length of the reply to `request` on the bare line: everything up to the end byte that follows
// the reply's start byte.
std::size_t ReplyLength(int fd, const std::string &request) {
    if (!WriteAll(fd, request)) return 0;
    std::size_t length = 0;
    bool inFrame = false;
    char byte = 0;
    while (::read(fd, &byte, 1) == 1) {
        ++length;
        if (byte == '\0') inFrame = true;
        if (inFrame && byte == '\x01') return length;
    }
    return 0;
}

// The bare exchange with what every command of the protocol must do besides: flush both queues
// before the request, and wait for the reply with a time-out (poll on a non-blocking line, as
// the serial layer does) rather than in a read that could block for ever.
bool FlushingExchange(int fd, const std::string &request, char *reply, std::size_t count) {
    if (::tcflush(fd, TCOFLUSH) != 0 || ::tcflush(fd, TCIFLUSH) != 0 || !WriteAll(fd, request)) {
        return false;
    }
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, reply + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) return false;
    }
    return true;
}

// Each round is a batch through the library, then the same number bare (plain, then with the
// flushes and the timed wait). The rounds alternate them, so a machine that gets busier or
// quieter during the run weighs on all alike, and the figures are the medians over the rounds.
void BM_LibraryVersusBareLoop(benchmark::State &state) {
    rounds = {};
    if (!LibraryLinkOpen()) {
        state.SkipWithError("the library's link to the pseudo-terminal does not open");
        return;
    }
    const int fd = Coordinator().Peer().SlaveFd();
    const std::string request = RecordRequest();
    if (ReplyLength(fd, request) != kRecordReplyBytes) {
        state.SkipWithError("the bare request is not answered with a whole record reply");
        return;
    }
    std::array<char, GKM724_DlRekordu + 1> record{};
    std::array<char, kRecordReplyBytes> reply{};
    long failures = 0;
    bool broken = false;
    for (auto _ : state) {
        const double libraryCpuStart = ThreadCpuSeconds();
        const Clock::time_point libraryStart = Clock::now();
        for (int i = 0; i < kExchangesPerBatch; ++i) {
            failures += GKM724_GetRecord(kCoordinatorId, record.data()) != KVNet20_CmdDone;
        }
        const Clock::time_point bareStart = Clock::now();
        const double bareCpuStart = ThreadCpuSeconds();
        for (int i = 0; i < kExchangesPerBatch; ++i) {
            broken |= !WriteAll(fd, request) || !ReadExactly(fd, reply.data(), reply.size());
        }
        const Clock::time_point bareEnd = Clock::now();
        const double bareCpuEnd = ThreadCpuSeconds();
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const Clock::time_point flushingStart = Clock::now();
        for (int i = 0; i < kExchangesPerBatch; ++i) {
            broken |= !FlushingExchange(fd, request, reply.data(), reply.size());
        }
        const Clock::time_point flushingEnd = Clock::now();
        ::fcntl(fd, F_SETFL, flags);
        const double libraryRate = kExchangesPerBatch / Seconds(bareStart - libraryStart);
        const double bareRate = kExchangesPerBatch / Seconds(bareEnd - bareStart);
        rounds.libraryRate.push_back(libraryRate);
        rounds.bareRate.push_back(bareRate);
        rounds.ratio.push_back(libraryRate / bareRate);
        rounds.libraryCpu.push_back((bareCpuStart - libraryCpuStart) / kExchangesPerBatch);
        rounds.bareCpu.push_back((bareCpuEnd - bareCpuStart) / kExchangesPerBatch);
        const double flushingRate = kExchangesPerBatch / Seconds(flushingEnd - flushingStart);
        rounds.flushingRate.push_back(flushingRate);
        rounds.flushingRatio.push_back(libraryRate / flushingRate);
    }
    if (failures != 0 || broken) {
        rounds = {};
        state.SkipWithError(failures != 0 ? "record exchanges failed" : "the bare line broke");
        return;
    }
    state.counters["library/s"] = bench::Median(rounds.libraryRate);
    state.counters["bare/s"] = bench::Median(rounds.bareRate);
    state.counters["ratio"] = bench::Median(rounds.ratio);
    state.counters["flushing/s"] = bench::Median(rounds.flushingRate);
    state.counters["library_cpu_us"] = bench::Median(rounds.libraryCpu) * 1e6;
    state.counters["bare_cpu_us"] = bench::Median(rounds.bareCpu) * 1e6;
}
BENCHMARK(BM_LibraryVersusBareLoop)
    ->Iterations(kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void ReportStackOverhead() {
    const char *what = "GKM724_GetRecord exchanges/s on a pty, in-process responder";
    const char *target = ">= 0.80 x bare loop";
    if (rounds.ratio.empty()) {
        bench::ReportFigure(
            {"1", what, "-", "the exchanges did not run", target, bench::Verdict::NotMeasured});
        return;
    }
    const double library = bench::Median(rounds.libraryRate);
    const double ratio = bench::Median(rounds.ratio);
    bench::ReportFigure(
        {"1", what, bench::Text("%.0f/s (%.1f us each)", library, 1e6 / library),
         bench::Text("bare write/read loop %.0f/s; ratio %.2f (median of %d alternating rounds "
                     "of %d); CPU of the caller %.1f us vs %.1f us an exchange. A bare loop that "
                     "also flushes both queues and waits in poll(), as every command must: "
                     "%.0f/s, the library at %.2f of it",
                     bench::Median(rounds.bareRate), ratio, kRounds, kExchangesPerBatch,
                     bench::Median(rounds.libraryCpu) * 1e6, bench::Median(rounds.bareCpu) * 1e6,
                     bench::Median(rounds.flushingRate), bench::Median(rounds.flushingRatio)),
         target, bench::VerdictOf(ratio >= 0.8)});
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportStackOverhead();
    KVNet20_ZamZlacze();
    return 0;
}
