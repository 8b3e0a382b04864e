#include "core/serve_line.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>

namespace modemsim {
namespace {

void WriteAll(int fd, const std::string &bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the line is gone: nobody to answer
        }
    }
}

// Milliseconds until `when`, for poll(): rounded up, -1 for "no deadline".
int WaitMs(std::optional<double> when) {
    if (!when) return -1;
    const double left = *when - SteadySeconds();
    return left <= 0.0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

}  // namespace

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ServeLine(int lineFd, int stopFd, HayesModem &modem, std::mutex &guard,
               const std::function<void()> &onActivity) {
    std::array<char, 1024> chunk{};
    for (;;) {
        std::optional<double> next;
        {
            const std::lock_guard lock(guard);
            next = modem.NextDue();
        }
        std::array<pollfd, 2> watched = {{{lineFd, POLLIN, 0}, {stopFd, POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), WaitMs(next));
        if (ready < 0 && errno != EINTR) return;
        if (watched[1].revents != 0) return;
        std::string answer;
        if (watched[0].revents & POLLIN) {
            const ssize_t got = ::read(lineFd, chunk.data(), chunk.size());
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) return;
            const std::lock_guard lock(guard);
            answer = modem.Receive(std::string_view(chunk.data(), static_cast<std::size_t>(got)),
                                   SteadySeconds());
        } else if (watched[0].revents & (POLLHUP | POLLERR)) {
            return;  // the pair broke: nothing more will come
        }
        {
            const std::lock_guard lock(guard);
            answer += modem.Due(SteadySeconds());
        }
        WriteAll(lineFd, answer);
        if (onActivity) onActivity();
    }
}

}  // namespace modemsim
