// modem-sim: a Hayes-style telephone modem on a serial line, so the modem driver and its dialogs
// run and are tested without a modem. See --help.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "core/hayes_modem.h"
#include "core/serve_line.h"
#include "options.h"
#include "platform/raw_line.h"
#include "platform/unique_fd.h"

namespace {

int gStopPipe[2] = {-1, -1};

void RequestStop(int) {
    const int saved = errno;
    const char stop = 's';
    (void)!::write(gStopPipe[1], &stop, 1);
    errno = saved;
}

struct Line {
    platform::detail::UniqueFd fd;
    platform::detail::UniqueFd
        heldSlave;  // keeps a pseudo-terminal up while the program reopens its port
    std::string name;
};

bool OpenLine(const Options &options, Line &line, std::string &error) {
    termios raw = platform::detail::RawLineSettings();
    if (options.devicePath.empty()) {
        std::array<char, 256> name{};
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, name.data(), &raw, nullptr) != 0) {
            error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        line.fd.reset(master);
        line.heldSlave.reset(slave);
        line.name = name.data();
    } else {
        line.fd.reset(::open(options.devicePath.c_str(), O_RDWR | O_NOCTTY));
        if (!line.fd || !platform::detail::MakeRawLine(line.fd.get())) {
            error = options.devicePath + ": " + std::strerror(errno);
            return false;
        }
        line.name = options.devicePath;
    }
    ::fcntl(line.fd.get(), F_SETFL, ::fcntl(line.fd.get(), F_GETFL) | O_NONBLOCK);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options)) return *exitCode;
    std::string error;

    Line line;
    if (!OpenLine(options, line, error)) {
        std::fprintf(stderr, "modem-sim: %s\n", error.c_str());
        return 1;
    }
    if (!options.linkPath.empty()) {
        ::unlink(options.linkPath.c_str());
        if (::symlink(line.name.c_str(), options.linkPath.c_str()) != 0) {
            std::fprintf(stderr, "modem-sim: cannot link %s: %s\n", options.linkPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    if (::pipe(gStopPipe) != 0) {
        std::fprintf(stderr, "modem-sim: %s\n", std::strerror(errno));
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = RequestStop;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGALRM})
        ::sigaction(signal, &stop, nullptr);
    if (options.duration > 0.0) ::alarm(static_cast<unsigned>(std::ceil(options.duration)));

    std::printf("%s\n", line.name.c_str());
    std::fflush(stdout);

    modemsim::HayesModem modem(options.modem);
    std::mutex guard;
    std::size_t logged = 0;
    const auto logCommands = [&] {
        if (options.quiet) return;
        const std::lock_guard lock(guard);
        for (; logged < modem.Commands().size(); ++logged)
            std::fprintf(stderr, "modem-sim: %s\n", modem.Commands()[logged].c_str());
    };
    modemsim::ServeLine(line.fd.get(), gStopPipe[0], modem, guard, logCommands);

    if (!options.linkPath.empty()) ::unlink(options.linkPath.c_str());
    return 0;
}
