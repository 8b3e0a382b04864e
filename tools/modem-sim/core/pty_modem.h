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
#include "platform/unique_fd.h"

namespace modemsim {

class PtyModem {
public:
    explicit PtyModem(ModemConfig config = {});
    ~PtyModem();
    PtyModem(const PtyModem &) = delete;
    PtyModem &operator=(const PtyModem &) = delete;

    // False when no pseudo-terminal could be made.
    bool Ok() const { return static_cast<bool>(master_); }
    // The device a serial port opens to reach the modem.
    const std::string &SlaveName() const { return slaveName_; }

    // Runs `look` on the modem while the line thread is kept off it.
    template <typename Look>
    auto With(Look &&look) {
        const std::lock_guard lock(mutex_);
        return std::forward<Look>(look)(modem_);
    }
    std::vector<std::string> Commands();
    std::string Received();
    // Waits at most `seconds` until the modem has seen `count` command lines.
    bool WaitForCommands(std::size_t count, double seconds);

private:
    HayesModem modem_;
    std::mutex mutex_;
    std::condition_variable activity_;
    platform::detail::UniqueFd master_;
    platform::detail::UniqueFd
        slave_;  // held open so that the line never hangs up between two opens
    platform::detail::UniqueFd stopRead_;
    platform::detail::UniqueFd stopWrite_;
    std::string slaveName_;
    std::thread thread_;
};

}  // namespace modemsim
