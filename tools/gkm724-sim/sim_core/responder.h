#pragma once
// The coordinator on its serial line: bytes in, bytes out. It assembles requests, lets the
// coordinator answer the ones meant for it, frames the replies and, when asked to, behaves like
// an imperfect line: it echoes what it hears (as some radio modems do), and loses requests,
// alters reply characters, puts noise before replies or holds replies back at the given rates.
// On request it describes every request and reply, byte for byte, to a log; the service
// password is never written there.
//
// Service frames are answered after a turnaround time, as a real instrument's are: the PC
// empties its input once its request has left, and a reply that came back sooner would be
// thrown away with the echo it means to drop.
//
// This is what tests and benchmarks link to answer the PC's library in-process; the gkm724-sim
// executable wraps it in a pty or tty. Not thread-safe; one owner drives it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "sim_core/coordinator.h"
#include "sim_core/frame.h"
#include "sim_core/random.h"

namespace gkm724sim {

// Probabilities, 0..1, drawn per request meant for the coordinator.
struct FaultRates {
    double drop = 0.0;        // the request is lost: not carried out, no reply
    double garble = 0.0;      // one character of the reply text or checksum is changed
    double garbage = 0.0;     // 1..8 noise bytes (never 0x00) come before the reply
    double delay = 0.0;       // seconds by which a reply is held back
    double delayShare = 1.0;  // share of the replies held back, when delay is above 0
};

struct ResponderConfig {
    CoordinatorConfig coordinator;
    FaultRates faults;                // for command frames
    bool echo = false;                // every byte received goes straight back
    double serviceTurnaround = 0.05;  // seconds from a service request to its reply
};

struct LineCounters {
    std::uint64_t requests = 0;  // well-formed frames with a good checksum
    std::uint64_t answered = 0;  // replies sent
    std::uint64_t notForUs = 0;  // good frames for another address
    std::uint64_t badChecksum = 0;
    std::uint64_t malformed = 0;
    std::uint64_t dropped = 0;  // lost by fault injection
    std::uint64_t garbled = 0;  // replies with one character altered
    std::uint64_t noisy = 0;    // replies sent after noise
    std::uint64_t delayed = 0;  // replies held back
    std::uint64_t service = 0;  // well-formed service frames
    std::uint64_t serviceAnswered = 0;
};

class Responder {
public:
    explicit Responder(ResponderConfig config);

    // Where the descriptions of requests and replies go, one line each (no line feed); none by
    // default.
    using Log = std::function<void(const std::string &line)>;
    void SetLog(Log log) { log_ = std::move(log); }

    // Takes the bytes that arrived from the line at `now` (seconds since start) and returns what
    // goes back: the echo of each byte as it comes, and each reply right after its request
    // unless it is held back.
    std::string Receive(std::string_view bytes, double now);

    // Replies held back whose time has come by `now`, in order; and when the next one is due
    // (infinity when none waits).
    std::string TakeDelayed(double now);
    double NextDelayedDue() const;

    void AdvanceTo(double now) { coordinator_.AdvanceTo(now); }
    double NextRecordDue() const { return coordinator_.NextRecordDue(); }

    Coordinator &GetCoordinator() { return coordinator_; }
    const Coordinator &GetCoordinator() const { return coordinator_; }
    const LineCounters &Counters() const { return counters_; }

private:
    void ReplyTo(const Request &request, double now, std::string &out);
    void ReplyToService(const ServiceRequest &request, double now, std::string &out);
    void Send(std::string bytes, double due, const std::string &note, double now, std::string &out);
    void GarbleOneCharacter(std::string &frame);
    void AddNoise(std::string &out);
    void Hear(char byte, double now);
    void WriteLog(double now, const char *what, std::string_view bytes, std::string_view note = {});

    struct DelayedReply {
        double due;
        std::string bytes;
    };

    Coordinator coordinator_;
    FaultRates faults_;
    bool echo_;
    double serviceTurnaround_;
    Random random_;
    FrameAssembler assembler_;
    LineCounters counters_;
    Log log_;
    std::string heard_;  // the line's bytes since the last frame (for the log)
    std::deque<DelayedReply> delayed_;
};

}  // namespace gkm724sim
