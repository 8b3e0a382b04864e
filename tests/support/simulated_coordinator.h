// The coordinator simulator's model (tools/gkm724-sim/sim_core: records, meters, clock, the
// service area and its faults) answering in-process behind a PtyPeer: the library or the program
// opens the peer's line as its port. The model's clock either runs from the start, with the
// replies it holds back (service turnaround, delays) sent once they are due while the line is
// quiet, or stands where the test puts it, so that which records wait is the test's choice.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim_core/responder.h"
#include "tests/support/pty_peer.h"

namespace testsupport {

struct CoordinatorOptions {
    // The model's clock stands at 0 until SetClock moves it; otherwise it runs from the start.
    bool clockSetByTest = false;
    // Keeps the model's description of every request and reply for Log(); it costs time on
    // each exchange, which a benchmark does not want.
    bool keepLog = false;
    PeerOptions line{};
};

class SimulatedCoordinator {
public:
    explicit SimulatedCoordinator(const gkm724sim::ResponderConfig &config,
                                  CoordinatorOptions options = {});

    PtyPeer &Peer() { return peer_; }
    const std::string &Path() const { return peer_.Path(); }
    void BecomePort(int port) const { peer_.BecomePort(port); }

    // Where the model's clock stands (seconds); only with clockSetByTest.
    void SetClock(double seconds);
    // Runs `look` on the model while it answers nothing.
    template <typename Look>
    auto With(Look look) {
        const std::lock_guard lock(mutex_);
        return look(model_);
    }
    gkm724sim::LineCounters Counters() {
        return With([](gkm724sim::Responder &model) { return model.Counters(); });
    }
    gkm724sim::QueueCounters QueueCounts() {
        return With([](gkm724sim::Responder &model) { return model.GetCoordinator().Counters(); });
    }
    // Every line of the model's log so far (with keepLog).
    std::vector<std::string> Log();
    // Requests for command `code` (two hex digits, "81") that the program sent so far.
    int Requests(const char *code) { return RequestsIn(peer_.Received(), code); }

    // Requests from the program (ID 113) to the coordinator (ID 40) with command `code` in the
    // bytes of a line.
    static int RequestsIn(const std::string &bytes, const char *code);

private:
    double Now() const;
    std::string Answer(std::string_view bytes);

    CoordinatorOptions options_;
    std::chrono::steady_clock::time_point start_;
    double clock_ = 0.0;  // with clockSetByTest
    std::mutex mutex_;
    gkm724sim::Responder model_;
    std::vector<std::string> log_;
    PtyPeer peer_;  // last: its thread starts once everything above is ready
};

// A coordinator at `address` without meters, its service replies after 0.1 s.
gkm724sim::ResponderConfig QuietCoordinator(unsigned char address = 40);
// A coordinator with `meters` meters whose queue never runs dry, for exchange rates.
gkm724sim::ResponderConfig AlwaysFullCoordinator(int meters);
// A meter of known identity, measuring CO2.
gkm724sim::MeterIdentity KnownMeter(std::uint64_t serialNumber, unsigned shortAddress);

}  // namespace testsupport
