#include "tests/support/simulated_coordinator.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace testsupport {

SimulatedCoordinator::SimulatedCoordinator(const gkm724sim::ResponderConfig &config,
                                           CoordinatorOptions options)
    : options_(std::move(options)), start_(std::chrono::steady_clock::now()), model_(config),
      peer_([this](std::string_view bytes) { return Answer(bytes); }, options_.line) {
    if (options_.keepLog) {
        // Called while the model answers, that is with mutex_ held.
        model_.SetLog([this](const std::string &line) { log_.push_back(line); });
    }
}

void SimulatedCoordinator::SetClock(double seconds) {
    const std::lock_guard lock(mutex_);
    clock_ = seconds;
}

std::vector<std::string> SimulatedCoordinator::Log() {
    const std::lock_guard lock(mutex_);
    return log_;
}

double SimulatedCoordinator::Now() const {
    if (options_.clockSetByTest) return clock_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// The answer, and the replies held back once their time has come. On a running clock the line
// is quiet in between, as the PC waits for them; on the test's clock they go out when the clock
// has reached them.
std::string SimulatedCoordinator::Answer(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    std::string out = model_.Receive(bytes, Now());
    if (options_.clockSetByTest) return out + model_.TakeDelayed(clock_);
    for (double due = model_.NextDelayedDue(); std::isfinite(due); due = model_.NextDelayedDue()) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, due - Now())));
        lock.lock();
        out += model_.TakeDelayed(due);
    }
    return out;
}

int SimulatedCoordinator::RequestsIn(const std::string &bytes, const char *code) {
    // The start byte, "28" (to 40) "71" (from 113), the tag (two digits), the command.
    const std::string start("\0"
                            "2871",
                            5);
    int count = 0;
    for (std::size_t at = bytes.find(start); at != std::string::npos;
         at = bytes.find(start, at + 1)) {
        count += bytes.compare(at + 7, 2, code) == 0 ? 1 : 0;
    }
    return count;
}

gkm724sim::ResponderConfig QuietCoordinator(unsigned char address) {
    gkm724sim::ResponderConfig config;
    config.coordinator.address = address;
    config.coordinator.meterCount = 0;
    config.coordinator.recordsPerSecond = 0;
    config.serviceTurnaround = 0.1;
    return config;
}

gkm724sim::ResponderConfig AlwaysFullCoordinator(int meters) {
    gkm724sim::ResponderConfig config;
    config.coordinator.meterCount = meters;
    config.coordinator.alwaysFull = true;
    return config;
}

gkm724sim::MeterIdentity KnownMeter(std::uint64_t serialNumber, unsigned shortAddress) {
    gkm724sim::MeterIdentity meter;
    meter.serialNumber = serialNumber;
    meter.shortAddress = static_cast<std::uint16_t>(shortAddress);
    return meter;
}

}  // namespace testsupport
