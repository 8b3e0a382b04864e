// Helpers of the relay's end-to-end tests: a tool of the build as a child process, an
// instrument on a pseudo-terminal scripted by the test, and a relay client on a raw socket.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

// Generous: these bound a hang, they do not measure speed.
constexpr int kWaitMs = 10000;
constexpr std::chrono::milliseconds kWait{kWaitMs};

// A tool of the build (the relay, the simulator) whose stderr is kept in a file of its own for
// the test to read; the file goes with the object.
class ToolProcess : public testsupport::ChildProcess {
public:
    ~ToolProcess();
    // Starts bin/<tool> with `arguments`; its stdout comes through a pipe.
    bool StartTool(const std::string &tool, const std::vector<std::string> &arguments);
    // What it has written on stderr so far.
    std::string Stderr() const;

private:
    std::string stderrPath_;
};

// Starts kvnet-relay on `device` with `more` arguments, listening on a free loopback port;
// the port, or 0 when it did not come up.
int StartRelay(ToolProcess &relay, const std::string &device, std::vector<std::string> more = {});

// An instrument on the other end of a pseudo-terminal: every frame it receives (the bytes
// between 0x00 and 0x01) goes to the responder, whose answer is written back as it is.
class PtyInstrument {
public:
    using Responder = std::function<std::string(const std::string &frame)>;

    explicit PtyInstrument(Responder responder);
    ~PtyInstrument();
    PtyInstrument(const PtyInstrument &) = delete;
    PtyInstrument &operator=(const PtyInstrument &) = delete;

    const std::string &Device() const { return device_; }
    // Every byte received so far, waiting (kWaitMs at most) until there are `atLeast`.
    std::string Received(std::size_t atLeast = 0);
    // The line goes away: both ends of the pseudo-terminal are closed on our side.
    void Unplug();

private:
    void Serve();
    void StopServing();

    Responder responder_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees a hang-up between opens
    int stopPipe_[2] = {-1, -1};
    std::string device_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string received_;
    std::thread thread_;
};

// A relay client on a plain socket.
class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string &bytes) const;
    // One reply: the letter, four length digits and that many bytes; "" when the relay closed
    // the connection or nothing whole came within kWaitMs.
    std::string Reply() const;
    // Sends `message` and returns its reply.
    std::string Exchange(const std::string &message) const { return Send(message), Reply(); }
    // True when the relay has closed the connection (waiting at most kWaitMs).
    bool ClosedByRelay() const;
    void Close();

private:
    int fd_ = -1;
};

// "b" (or `letter`), four hexadecimal length digits and `content`.
std::string Packet(const std::string &content, char letter = 'b');
