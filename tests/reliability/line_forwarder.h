// The program's serial line, held by the test: a pseudo-terminal whose slave the program opens,
// and a thread that carries its bytes to and from the simulator's own line. So the test can
// take the coordinator away in the middle of a tick and bring another one back, and put noise
// on the line, while the program's port stays open as it would on a real cable.
#pragma once

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace reliability {

class LineForwarder {
public:
    LineForwarder();
    ~LineForwarder();
    LineForwarder(const LineForwarder &) = delete;
    LineForwarder &operator=(const LineForwarder &) = delete;

    // The device the program opens.
    const std::string &ProgramSide() const { return programSideName_; }
    // Connects the line to the simulator's line at `path`; false when it cannot be opened.
    bool Attach(const std::string &path);
    // Takes the simulator away: from now on the program's requests go nowhere.
    void Detach();
    // Closes the program's side for good, as when the cable's adapter is pulled out: the
    // program's port hangs up and stays so.
    void HangUp();
    // After a request has passed, with probability `share`, 1 to 16 random bytes (any value)
    // reach the program before the reply. Returns the noise bursts sent so far.
    void SetNoise(double share);
    long NoiseBursts() const { return noiseBursts_; }
    // Request frames (end bytes) that have passed from the program to the simulator.
    long RequestsPassed() const { return requests_; }

private:
    void Serve();

    int programMaster_ = -1;
    int programSlave_ = -1;  // kept open, so the program never meets a hang-up between opens
    std::string programSideName_;
    std::mutex mutex_;
    int simulatorSide_ = -1;
    double noiseShare_ = 0;
    std::mt19937 random_{12345};
    std::atomic<long> noiseBursts_{0};
    std::atomic<long> requests_{0};
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace reliability
