/*
 * Carries bytes both ways between a pseudo-terminal and a second terminal opened by path, on one
 * background thread that waits in poll. The constructor makes the terminal pair and a stop pipe,
 * then starts the thread. Attach and Detach change the far end under the mutex while the thread
 * runs, so the thread looks that descriptor up anew in each round. Bytes 0x01 from the program are
 * counted as requests and may set off a burst of random bytes back to it. One byte in the stop
 * pipe ends the thread, which is joined before the pseudo-terminal is closed.
 */
#include "line_forwarder.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace reliability {
namespace {

// write may take only part of the bytes, hence the loop. On an error the rest is dropped, which
// includes a full buffer on the simulator's side, as Attach opens that one non-blocking.
void WriteAll(int fd, const char *bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(fd, bytes, count);
        if (put <= 0) return;
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
}

}  // namespace

LineForwarder::LineForwarder() {
    termios raw{};
    // Raw mode keeps the terminal from echoing bytes or translating control characters and line
    // ends.
    cfmakeraw(&raw);
    std::array<char, 256> name{};
    // If either call fails, no thread starts and ProgramSide() stays empty.
    if (::openpty(&programMaster_, &programSlave_, name.data(), &raw, nullptr) == 0 &&
        ::pipe2(stopPipe_, O_CLOEXEC) == 0) {
        ::fcntl(programMaster_, F_SETFD, FD_CLOEXEC);
        ::fcntl(programSlave_, F_SETFD, FD_CLOEXEC);
        programSideName_ = name.data();
        thread_ = std::thread([this] { Serve(); });
    }
}

LineForwarder::~LineForwarder() {
    // Not joinable when the constructor failed or HangUp has already joined the thread.
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    Detach();
    for (const int fd : {programMaster_, programSlave_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

bool LineForwarder::Attach(const std::string &path) {
    // O_NONBLOCK makes a read without data return EAGAIN, which Serve passes over, instead of
    // stalling the thread. O_NOCTTY keeps the line from becoming the test's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    termios raw{};
    cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    const std::lock_guard lock(mutex_);
    if (simulatorSide_ >= 0) ::close(simulatorSide_);
    simulatorSide_ = fd;
    return true;
}

void LineForwarder::Detach() {
    const std::lock_guard lock(mutex_);
    if (simulatorSide_ >= 0) ::close(simulatorSide_);
    simulatorSide_ = -1;
}

void LineForwarder::HangUp() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    // Closed only after the join, because Serve uses programMaster_ without the lock. The -1 keeps
    // the destructor from closing the same numbers again.
    for (int *fd : {&programMaster_, &programSlave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LineForwarder::SetNoise(double share) {
    const std::lock_guard lock(mutex_);
    noiseShare_ = share;
}

void LineForwarder::Serve() {
    std::array<char, 4096> chunk{};
    for (;;) {
        int simulator = -1;
        {
            // Copied so that the mutex is not held during poll, where it would block Attach and
            // Detach.
            const std::lock_guard lock(mutex_);
            simulator = simulatorSide_;
        }
        std::vector<pollfd> watched = {{stopPipe_[0], POLLIN, 0}, {programMaster_, POLLIN, 0}};
        if (simulator >= 0) watched.push_back({simulator, POLLIN, 0});
        // A short wait, so that a line attached meanwhile is watched soon.
        if (::poll(watched.data(), watched.size(), 20) < 0) continue;
        if (watched[0].revents != 0) return;
        if ((watched[1].revents & POLLIN) != 0) {
            const ssize_t got = ::read(programMaster_, chunk.data(), chunk.size());
            if (got > 0) {
                const std::lock_guard lock(mutex_);
                if (simulatorSide_ >= 0)
                    WriteAll(simulatorSide_, chunk.data(), static_cast<std::size_t>(got));
                // The chunk has already gone out, so noise follows the request that set it off.
                // Two end bytes in one chunk count as two requests, each with its own draw.
                for (ssize_t i = 0; i < got; ++i) {
                    if (chunk[static_cast<std::size_t>(i)] != 0x01) continue;
                    ++requests_;
                    // The draw lies in [0, 1), so a share of 0 gives no noise at all.
                    if (std::uniform_real_distribution<double>(0, 1)(random_) < noiseShare_) {
                        std::array<char, 16> noise{};
                        const int count = std::uniform_int_distribution<int>(1, 16)(random_);
                        for (int n = 0; n < count; ++n) {
                            noise[static_cast<std::size_t>(n)] = static_cast<char>(
                                std::uniform_int_distribution<int>(0, 255)(random_));
                        }
                        WriteAll(programMaster_, noise.data(), static_cast<std::size_t>(count));
                        ++noiseBursts_;
                    }
                }
            }
        }
        // The third entry exists only if a simulator was attached when the round began. Any event
        // counts, not just POLLIN: after a hang-up it is the read that shows the line is gone.
        if (watched.size() > 2 && watched[2].revents != 0) {
            const ssize_t got = ::read(simulator, chunk.data(), chunk.size());
            if (got > 0) {
                WriteAll(programMaster_, chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The simulator's line is gone (its process ended): stop listening to it.
                const std::lock_guard lock(mutex_);
                // Attach may have put a new line in place since the copy was taken; that one must
                // stay open.
                if (simulatorSide_ == simulator) {
                    ::close(simulatorSide_);
                    simulatorSide_ = -1;
                }
            }
        }
    }
}

}  // namespace reliability
