// A TCP relay of the test's own between the program and kvnet-relay: it passes every relay
// message through and every relay reply back, and when asked sends some replies back with more
// bytes behind them than their length digits announce. When the relay server is gone it keeps
// the program's connection open and connects anew to the server's port until one answers.
#pragma once

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace reliability {

class RelayProxy {
public:
    explicit RelayProxy(int serverPort);
    ~RelayProxy();
    RelayProxy(const RelayProxy &) = delete;
    RelayProxy &operator=(const RelayProxy &) = delete;

    // The port the program connects to, and the relay server's.
    int Port() const { return port_; }
    int ServerPort() const { return serverPort_; }
    // With probability `share` a reply gets 1 to 64 bytes more than it announces.
    void SetOversize(double share);
    long OversizedReplies() const { return oversized_; }
    long RepliesPassed() const { return replies_; }

private:
    void Serve();
    bool ConnectServer();

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int program_ = -1;
    int server_ = -1;
    std::string fromServer_;
    std::mutex mutex_;
    double oversizeShare_ = 0;
    std::mt19937 random_{4242};
    std::atomic<long> oversized_{0};
    std::atomic<long> replies_{0};
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace reliability
