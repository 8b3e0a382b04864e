#include "support/silent_line.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace bench {

SilentLine::SilentLine() {
    termios raw{};
    cfmakeraw(&raw);
    std::array<char, 256> name{};
    if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0 || ::pipe(stopPipe_) != 0) {
        master_ = -1;
        return;
    }
    name_ = name.data();
    drain_ = std::thread([this] {
        std::array<pollfd, 2> watched = {{{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        std::array<char, 1024> discarded{};
        while (::poll(watched.data(), watched.size(), -1) >= 0 && watched[1].revents == 0) {
            if ((watched[0].revents & POLLIN) == 0 ||
                ::read(master_, discarded.data(), discarded.size()) <= 0) {
                return;
            }
        }
    });
}

SilentLine::~SilentLine() {
    if (drain_.joinable()) {
        const char stop = 's';
        (void)!::write(stopPipe_[1], &stop, 1);
        drain_.join();
    }
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace bench
