#pragma once
// The coordinator on its serial line: bytes in, bytes out. It assembles requests, lets the
// coordinator answer the ones meant for it, frames the replies and, when asked to, behaves like
// an imperfect line: it echoes what it hears (as some radio modems do), and loses requests,
// alters reply characters or puts noise before replies at the given rates.
//
// This is what tests and benchmarks link to answer the PC's library in-process; the gkm724-sim
// executable wraps it in a pty or tty. Not thread-safe; one owner drives it.
#include <cstdint>
#include <string>
#include <string_view>

#include "sim_core/coordinator.h"
#include "sim_core/frame.h"
#include "sim_core/random.h"

namespace gkm724sim {

// Probabilities, 0..1, drawn per request meant for the coordinator.
struct FaultRates {
    double drop = 0.0;    // the request is lost: not carried out, no reply
    double corrupt = 0.0; // one character of the reply text or checksum is changed
    double garbage = 0.0; // 1..8 noise bytes (never 0x00) come before the reply
};

struct ResponderConfig {
    CoordinatorConfig coordinator;
    FaultRates faults;
    bool echo = false; // every byte received goes straight back
};

struct LineCounters {
    std::uint64_t requests = 0;       // well-formed frames with a good checksum
    std::uint64_t answered = 0;       // replies sent
    std::uint64_t not_for_us = 0;     // good frames for another address
    std::uint64_t bad_checksum = 0;
    std::uint64_t malformed = 0;
    std::uint64_t dropped = 0;        // lost by fault injection
    std::uint64_t corrupted = 0;
    std::uint64_t garbled = 0;        // replies sent after noise
};

class Responder {
public:
    explicit Responder(ResponderConfig config);

    // Takes the bytes that arrived from the line at `now` (seconds since start) and returns what
    // goes back: the echo of each byte as it comes, and each reply right after its request.
    std::string receive(std::string_view bytes, double now);

    void advance_to(double now) { coordinator_.advance_to(now); }
    double next_record_due() const { return coordinator_.next_record_due(); }

    Coordinator &coordinator() { return coordinator_; }
    const Coordinator &coordinator() const { return coordinator_; }
    const LineCounters &counters() const { return counters_; }

private:
    void reply_to(const Request &request, double now, std::string &out);
    void corrupt_one_character(std::string &frame);
    void add_noise(std::string &out);

    Coordinator coordinator_;
    FaultRates faults_;
    bool echo_;
    Random random_;
    FrameAssembler assembler_;
    LineCounters counters_;
};

} // namespace gkm724sim
