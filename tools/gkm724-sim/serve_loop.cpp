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

timespec to_timespec(Clock::duration wait) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(wait, Clock::duration::zero()));
    return timespec{static_cast<time_t>(nanoseconds.count() / 1'000'000'000),
                    static_cast<long>(nanoseconds.count() % 1'000'000'000)};
}

// Tells on stderr when the PC switches a meter on or off.
class PowerLog {
public:
    explicit PowerLog(const gkm724sim::Coordinator &coordinator) : coordinator_(coordinator) {
        for (const auto &meter : coordinator.meters())
            measuring_.push_back(meter.measuring());
    }

    void report_changes() {
        const auto &meters = coordinator_.meters();
        for (std::size_t i = 0; i < meters.size(); ++i) {
            if (meters[i].measuring() == measuring_[i]) continue;
            measuring_[i] = meters[i].measuring();
            std::fprintf(stderr, "gkm724-sim: meter %04X switched %s\n",
                         meters[i].identity().short_address, measuring_[i] ? "on" : "off");
        }
    }

private:
    const gkm724sim::Coordinator &coordinator_;
    std::vector<bool> measuring_;
};

}  // namespace

int serve_line(int line_fd, gkm724sim::Responder &responder, const Options &options,
               const sigset_t &wait_mask, const volatile std::sig_atomic_t &stop_requested) {
    const Clock::time_point start = Clock::now();
    auto seconds_at = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - start).count();
    };
    auto time_at = [&](double seconds) {
        return start +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    // Without a duration the run ends on a stop signal only.
    const Clock::time_point end =
        options.duration > 0 ? time_at(options.duration) : Clock::time_point::max();

    gkm724sim::PacedOutput output(options.baud);
    PowerLog power_log(responder.coordinator());
    std::array<char, 4096> buffer{};
    bool hung_up = false;

    while (!stop_requested) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        responder.advance_to(seconds_at(now));
        if (const std::string late = responder.take_delayed(seconds_at(now)); !late.empty())
            output.queue(late, now);
        output.release_due(now);

        std::string &ready = output.ready();
        if (!hung_up && !ready.empty()) {
            const ssize_t written = ::write(line_fd, ready.data(), ready.size());
            if (written > 0)
                ready.erase(0, static_cast<std::size_t>(written));
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                hung_up = true;
        }
        if (hung_up) ready.clear();  // nobody there to hear it, as on a real line

        Clock::time_point wake = now + kLongestSleep;
        if (const double due = responder.next_record_due(); std::isfinite(due))
            wake = std::min(wake, time_at(due));
        if (const double due = responder.next_delayed_due(); std::isfinite(due))
            wake = std::min(wake, time_at(due));
        if (const auto deadline = output.next_deadline()) wake = std::min(wake, *deadline);
        wake = std::min(wake, end);
        if (hung_up) wake = std::min(wake, now + kHangUpRecheck);

        pollfd line{hung_up ? -1 : line_fd,
                    static_cast<short>(POLLIN | (ready.empty() ? 0 : POLLOUT)), 0};
        const timespec timeout = to_timespec(wake - now);
        if (::ppoll(&line, 1, &timeout, &wait_mask) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "gkm724-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (hung_up) {
            hung_up = false;  // look at the line again
            continue;
        }
        if (line.revents & POLLIN) {
            const ssize_t got = ::read(line_fd, buffer.data(), buffer.size());
            if (got > 0) {
                const Clock::time_point arrived = Clock::now();
                const std::string reply = responder.receive(
                    std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                    seconds_at(arrived));
                output.queue(reply, arrived);
                if (!options.quiet) power_log.report_changes();
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                hung_up = true;
            }
        } else if (line.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hung_up = true;
        }
    }
    return 0;
}
