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

void write_all(int fd, const std::string &bytes) {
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
int wait_ms(std::optional<double> when) {
    if (!when) return -1;
    const double left = *when - steady_seconds();
    return left <= 0.0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

}  // namespace

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void serve_line(int line_fd, int stop_fd, HayesModem &modem, std::mutex &guard,
                const std::function<void()> &on_activity) {
    std::array<char, 1024> chunk{};
    for (;;) {
        std::optional<double> next;
        {
            const std::lock_guard lock(guard);
            next = modem.next_due();
        }
        std::array<pollfd, 2> watched = {{{line_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}}};
        const int ready = ::poll(watched.data(), watched.size(), wait_ms(next));
        if (ready < 0 && errno != EINTR) return;
        if (watched[1].revents != 0) return;
        std::string answer;
        if (watched[0].revents & POLLIN) {
            const ssize_t got = ::read(line_fd, chunk.data(), chunk.size());
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) return;
            const std::lock_guard lock(guard);
            answer = modem.receive(std::string_view(chunk.data(), static_cast<std::size_t>(got)),
                                   steady_seconds());
        } else if (watched[0].revents & (POLLHUP | POLLERR)) {
            return;  // the pair broke: nothing more will come
        }
        {
            const std::lock_guard lock(guard);
            answer += modem.due(steady_seconds());
        }
        write_all(line_fd, answer);
        if (on_activity) on_activity();
    }
}

}  // namespace modemsim
