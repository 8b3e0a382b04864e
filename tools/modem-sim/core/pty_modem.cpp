#include "core/pty_modem.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "core/serve_line.h"

namespace modemsim {

PtyModem::PtyModem(ModemConfig config) : modem_(std::move(config)) {
    termios raw{};
    cfmakeraw(&raw);
    std::array<char, 256> name{};
    if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    if (::pipe(stop_pipe_) != 0) {
        ::close(master_);
        ::close(slave_);
        master_ = slave_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_name_ = name.data();
    thread_ = std::thread([this] {
        serve_line(master_, stop_pipe_[0], modem_, mutex_, [this] { activity_.notify_all(); });
    });
}

PtyModem::~PtyModem() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stop_pipe_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : {master_, slave_, stop_pipe_[0], stop_pipe_[1]})
        if (fd >= 0) ::close(fd);
}

std::vector<std::string> PtyModem::commands() {
    return with([](HayesModem &modem) { return modem.commands(); });
}

std::string PtyModem::received() {
    return with([](HayesModem &modem) { return modem.received(); });
}

bool PtyModem::wait_for_commands(std::size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    return activity_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [&] { return modem_.commands().size() >= count; });
}

}  // namespace modemsim
