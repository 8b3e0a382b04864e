// A file descriptor that closes itself: the serial ports and TCP connections of the run-time
// layer, the tools' lines and sockets and the test harness hold theirs in one of these, so that
// no error path can leak one. Header-only, with nothing but POSIX behind it, so that the tools
// that do without the platform library can use it too. Its members are named as those of
// std::unique_ptr, which it stands in for.
#pragma once

#include <unistd.h>

#include <utility>

namespace platform::detail {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }

    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace platform::detail
