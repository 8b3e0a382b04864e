// The coordinator simulator's core on the far side of a pseudo-terminal, for the library's
// service frames, loader commands and dialogs: it answers as the simulator does, and holds the
// service replies back by its turnaround before they go out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_peer.h"
#include "sim_core/responder.h"

namespace servicetest {

class SimulatedInstrument {
public:
    explicit SimulatedInstrument(const gkm724sim::ResponderConfig &config)
        : start_(std::chrono::steady_clock::now()), sim_(config),
          peer_([this](std::string_view bytes) { return Answer(bytes); }) {
        sim_.set_log([this](const std::string &line) { log_.push_back(line); });
    }

    PtyPeer &Peer() { return peer_; }

    // Runs `look` on the simulator while it answers nothing.
    template <typename Look>
    auto With(Look look) {
        std::lock_guard lock(mutex_);
        return look(sim_);
    }
    // Every line the simulator's log got so far.
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    double Now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    // The answer, and once their time has come, the replies held back: the line is quiet in
    // between, as the PC waits for them.
    std::string Answer(std::string_view bytes) {
        std::unique_lock lock(mutex_);
        std::string out = sim_.receive(bytes, Now());
        for (double due = sim_.next_delayed_due(); std::isfinite(due);
             due = sim_.next_delayed_due()) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, due - Now())));
            lock.lock();
            out += sim_.take_delayed(due);
        }
        return out;
    }

    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    gkm724sim::Responder sim_;
    std::vector<std::string> log_;
    PtyPeer peer_;  // last: its thread starts once everything above is ready
};

// A coordinator at `address` without meters, its service replies after 0.1 s.
inline gkm724sim::ResponderConfig QuietCoordinator(unsigned char address = 40) {
    gkm724sim::ResponderConfig config;
    config.coordinator.address = address;
    config.coordinator.meter_count = 0;
    config.coordinator.records_per_second = 0;
    config.service_turnaround = 0.1;
    return config;
}

}  // namespace servicetest
