#pragma once
// A simulated modem on a new pseudo-terminal, served by a thread of its own: tests point a
// serial port at its slave side and talk to it in-process.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/hayes_modem.h"

namespace modemsim {

class PtyModem {
public:
    explicit PtyModem(ModemConfig config = {});
    ~PtyModem();
    PtyModem(const PtyModem &) = delete;
    PtyModem &operator=(const PtyModem &) = delete;

    // False when no pseudo-terminal could be made.
    bool ok() const { return master_ >= 0; }
    // The device a serial port opens to reach the modem.
    const std::string &slave_name() const { return slave_name_; }

    // Runs `look` on the modem while the line thread is kept off it.
    template <typename Look>
    auto with(Look &&look) {
        const std::lock_guard lock(mutex_);
        return std::forward<Look>(look)(modem_);
    }
    std::vector<std::string> commands();
    std::string received();
    // Waits at most `seconds` until the modem has seen `count` command lines.
    bool wait_for_commands(std::size_t count, double seconds);

private:
    HayesModem modem_;
    std::mutex mutex_;
    std::condition_variable activity_;
    int master_ = -1;
    int slave_ = -1;  // held open so that the line never hangs up between two opens
    int stop_pipe_[2] = {-1, -1};
    std::string slave_name_;
    std::thread thread_;
};

}  // namespace modemsim
