#include "core/pty_modem.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "core/serve_line.h"
#include "platform/raw_line.h"

namespace modemsim {

PtyModem::PtyModem(ModemConfig config) : modem_(std::move(config)) {
    termios raw = platform::detail::RawLineSettings();
    std::array<char, 256> name{};
    int master = -1;
    int slave = -1;
    int stopPipe[2] = {-1, -1};
    if (::openpty(&master, &slave, name.data(), &raw, nullptr) != 0) return;
    platform::detail::UniqueFd line(master);
    platform::detail::UniqueFd heldSlave(slave);
    if (::pipe(stopPipe) != 0) return;
    stopRead_.reset(stopPipe[0]);
    stopWrite_.reset(stopPipe[1]);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = std::move(line);
    slave_ = std::move(heldSlave);
    slaveName_ = name.data();
    thread_ = std::thread([this] {
        ServeLine(master_.get(), stopRead_.get(), modem_, mutex_,
                  [this] { activity_.notify_all(); });
    });
}

PtyModem::~PtyModem() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stopWrite_.get(), &stop, 1);
        thread_.join();
    }
}

std::vector<std::string> PtyModem::Commands() {
    return With([](HayesModem &modem) { return modem.Commands(); });
}

std::string PtyModem::Received() {
    return With([](HayesModem &modem) { return modem.Received(); });
}

bool PtyModem::WaitForCommands(std::size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    return activity_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [&] { return modem_.Commands().size() >= count; });
}

}  // namespace modemsim
