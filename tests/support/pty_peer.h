// The far end of a serial line, on a pseudo-terminal: the program or library under test opens
// the peer's device as its port, and a thread of the peer takes every byte it sends. What answers
// is chosen by the test and may change while the line stays open:
//  - a responder in-process (the coordinator model, a script, an echo), given each piece that
//    arrives and returning what goes back;
//  - another line, such as the pseudo-terminal of a gkm724-sim process: the peer carries the bytes
//    both ways, and when that line's process ends the peer's own line just falls silent;
//  - nobody: the line is silent, and what arrives is only kept.
// Faults of the line itself come on top: silence for a while, noise (bursts of any bytes) after
// requests, and a hang-up, after which the line can come back on the same path.
// SilentLine at the end is the peer with nobody behind it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

namespace testsupport {

struct PeerOptions {
    // Where the line is reached: a symbolic link made to the peer's device, and made again to
    // the new one when the line comes back after a hang-up, so that the path stays the same (as
    // a USB adapter's stable name does). Empty: the device's own name.
    std::string linkPath{};
    // Whether everything the peer receives is kept for Received(); a peer that answers for
    // hours, as in fuzzing, keeps nothing (it still counts the requests).
    bool keepReceived = true;
};

class PtyPeer {
public:
    // Gets the bytes of one read and returns the bytes to send back (possibly none).
    using Responder = std::function<std::string(std::string_view received)>;

    static std::string Echo(std::string_view received) { return std::string(received); }
    static std::string Silent(std::string_view) { return {}; }
    // Answers every byte with an 'A': as many bytes as an echo, but other ones.
    static std::string OtherBytes(std::string_view received) {
        return std::string(received.size(), 'A');
    }
    // Gets a whole frame and returns the bytes to send back.
    using FrameScript = std::function<std::string(const std::string &frame)>;
    // A responder that gathers each frame (the bytes from a start byte 0x00 to the end byte
    // 0x01, both left out) and answers it with what `script` makes of it; bytes outside a frame
    // are not answered.
    static Responder PerFrame(FrameScript script);

    // A peer answering with `responder` (Silent: nobody answers).
    explicit PtyPeer(Responder responder = Silent, PeerOptions options = {});
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    // Whether the line is there (it could be made, and it has not hung up).
    bool Ok() const;
    // The path the program opens: the link when there is one, else the device.
    const std::string &Path() const;
    // The slave side as the pair was opened (raw, blocking), for a test that writes and reads
    // the line itself or locks it.
    int SlaveFd() const { return line_.SlaveFd(); }
    // Makes the library's serial port `port` open this line ($KVNET_COM<port>).
    void BecomePort(int port) const { MapSerialPort(port, Path()); }

    // Every byte received so far, including all that was written to the line before this call.
    std::string Received();
    // The same, waiting (at most `timeout`) until there are at least `atLeast` bytes.
    std::string Received(std::size_t atLeast, std::chrono::milliseconds timeout = kPatience);
    // End bytes (0x01) received so far: the requests the program sent.
    long RequestsSeen() const { return requests_.load(); }

    // Who answers from now on (the serving thread pauses for the change, so nothing that
    // arrives meanwhile is lost): `responder`, in-process.
    void Answer(Responder responder);
    // ... or the line at `path`, opened raw; false (and nobody answers) when it cannot be opened.
    bool ForwardTo(const std::string &path);
    // ... or nobody: what arrives is kept, nothing comes back.
    void Detach();

    // While silent, what arrives is kept but neither answered nor passed on.
    void SetSilent(bool silent);
    // After each request (its end byte), with probability `share`, 1 to 16 bytes of any value
    // reach the program before anything else is answered. The bursts sent so far.
    void SetNoise(double share);
    long NoiseBursts() const { return noiseBursts_.load(); }

    // The line hangs up, as when the cable's adapter is pulled out: both sides close, the
    // program's port hangs up and stays so, and the link (if any) goes.
    void HangUp();
    // The line is back (a new pseudo-terminal), at the same path when there is a link, with the
    // same party answering; false when no pseudo-terminal could be had.
    bool ComeBack();

private:
    // The serving thread runs between these two; who answers changes only while it does not.
    void StartServing();
    void StopServing();
    void Serve();
    // Reads what rang the doorbell: false when the thread is to stop.
    bool AnswerDoorbell();
    // Takes what the program sent: keeps it, adds the noise, hands it on.
    void Heard(std::string_view bytes);
    // Everything readable on the program's side now, without waiting.
    void TakeWaiting();
    // Carries what the far line said to the program; lets the far line go when it has ended.
    void PassBackFromFarLine();
    void AddNoiseAfterRequests(std::string_view bytes);
    // Makes the link (if any) point at the current device.
    bool PlaceLink() const;

    PeerOptions options_;
    PseudoTerminal line_;
    std::string path_;
    platform::detail::UniqueFd doorbellRead_;  // wakes the serving thread: 's' stop, 'r' catch up
    platform::detail::UniqueFd doorbellWrite_;
    std::thread thread_;
    std::atomic<bool> serving_{false};  // the thread runs (it ends by itself when the pair breaks)

    // Who answers; touched by the serving thread only while it runs.
    Responder responder_;
    platform::detail::UniqueFd farLine_;
    std::mt19937 random_{12345};

    std::atomic<bool> silent_{false};
    std::atomic<double> noiseShare_{0.0};
    std::atomic<long> requests_{0};
    std::atomic<long> noiseBursts_{0};

    std::mutex receivedMutex_;
    std::condition_variable changed_;
    std::string received_;
    long catchUpsAsked_ = 0;  // Received() calls that asked the thread to catch up
    long catchUpsDone_ = 0;   // ... and those it has caught up with
};

// A serial line with nobody on it: it takes whatever the program sends and never answers, so the
// program's writes never back up; the test reads afterwards what was sent.
class SilentLine : public PtyPeer {
public:
    explicit SilentLine(PeerOptions options = {}) : PtyPeer(Silent, std::move(options)) {}
};

}  // namespace testsupport
