#include "serve_loop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim_core/paced_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// With the reader's side closed (a tty that hung up) the line reports a hang-up at once on every
// poll; we look again after this pause instead of spinning.
constexpr auto kHangUpRecheck = 20ms;
// Longest sleep when nothing is due: only bounds how stale a wake-up can get.
constexpr auto kLongestSleep = 1s;

timespec ToTimespec(Clock::duration wait) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(wait, Clock::duration::zero()));
    return timespec{static_cast<time_t>(nanoseconds.count() / 1'000'000'000),
                    static_cast<long>(nanoseconds.count() % 1'000'000'000)};
}

// Tells on stderr when the PC switches a meter on or off.
class PowerLog {
public:
    explicit PowerLog(const gkm724sim::Coordinator &coordinator) : coordinator_(coordinator) {
        for (const auto &meter : coordinator.Meters())
            measuring_.push_back(meter.Measuring());
    }

    void ReportChanges() {
        const auto &meters = coordinator_.Meters();
        for (std::size_t i = 0; i < meters.size(); ++i) {
            if (meters[i].Measuring() == measuring_[i]) continue;
            measuring_[i] = meters[i].Measuring();
            std::fprintf(stderr, "gkm724-sim: meter %04X switched %s\n",
                         meters[i].Identity().shortAddress, measuring_[i] ? "on" : "off");
        }
    }

private:
    const gkm724sim::Coordinator &coordinator_;
    std::vector<bool> measuring_;
};

}  // namespace

int ServeLine(int lineFd, gkm724sim::Responder &responder, const Options &options,
              const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested) {
    const Clock::time_point start = Clock::now();
    auto secondsAt = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - start).count();
    };
    auto timeAt = [&](double seconds) {
        return start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    // Without a duration the run ends on a stop signal only.
    const Clock::time_point end =
        options.duration > 0 ? timeAt(options.duration) : Clock::time_point::max();

    gkm724sim::PacedOutput output(options.baud);
    PowerLog powerLog(responder.GetCoordinator());
    std::array<char, 4096> buffer{};
    bool hungUp = false;

    while (!stopRequested) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        responder.AdvanceTo(secondsAt(now));
        if (const std::string late = responder.TakeDelayed(secondsAt(now)); !late.empty())
            output.Queue(late, now);
        output.ReleaseDue(now);

        std::string &ready = output.Ready();
        if (!hungUp && !ready.empty()) {
            const ssize_t written = ::write(lineFd, ready.data(), ready.size());
            if (written > 0)
                ready.erase(0, static_cast<std::size_t>(written));
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                hungUp = true;
        }
        if (hungUp) ready.clear();  // nobody there to hear it, as on a real line

        Clock::time_point wake = now + kLongestSleep;
        if (const double due = responder.NextRecordDue(); std::isfinite(due))
            wake = std::min(wake, timeAt(due));
        if (const double due = responder.NextDelayedDue(); std::isfinite(due))
            wake = std::min(wake, timeAt(due));
        if (const auto deadline = output.NextDeadline()) wake = std::min(wake, *deadline);
        wake = std::min(wake, end);
        if (hungUp) wake = std::min(wake, now + kHangUpRecheck);

        pollfd line{hungUp ? -1 : lineFd,
                    static_cast<short>(POLLIN | (ready.empty() ? 0 : POLLOUT)), 0};
        const timespec timeout = ToTimespec(wake - now);
        if (::ppoll(&line, 1, &timeout, &waitMask) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "gkm724-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (hungUp) {
            hungUp = false;  // look at the line again
            continue;
        }
        if (line.revents & POLLIN) {
            const ssize_t got = ::read(lineFd, buffer.data(), buffer.size());
            if (got > 0) {
                const Clock::time_point arrived = Clock::now();
                const std::string reply = responder.Receive(
                    std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                    secondsAt(arrived));
                output.Queue(reply, arrived);
                if (!options.quiet) powerLog.ReportChanges();
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                hungUp = true;
            }
        } else if (line.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp = true;
        }
    }
    return 0;
}
