// A scripted relay server for the relay client's tests: it listens on the loopback interface,
// takes one client at a time, splits what arrives into relay messages ("b", four hexadecimal
// length digits, the content) and answers each as the test's script says, in pieces, after
// pauses, not at all, or by hanging up.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RelayStub {
public:
    // One step of an answer: wait `pauseMs`, then send `bytes`, then hang up if asked.
    struct Piece {
        std::string bytes;
        int pauseMs = 0;
        bool hangUp = false;
    };
    // Gets the message's number (from 0, across clients) and the whole message as received.
    using Script = std::function<std::vector<Piece>(int index, const std::string &message)>;

    // Answers every message with `reply` whole.
    static Script Always(std::string reply) {
        return [reply](int, const std::string &) { return std::vector<Piece>{{reply}}; };
    }
    static Script Silent() {
        return [](int, const std::string &) { return std::vector<Piece>{}; };
    }

    explicit RelayStub(Script script);
    ~RelayStub();
    RelayStub(const RelayStub &) = delete;
    RelayStub &operator=(const RelayStub &) = delete;

    int Port() const { return port_; }
    // The messages received so far, waiting (a generous bound) until there are `atLeast`.
    std::vector<std::string> Messages(std::size_t atLeast = 0);
    // Waits (a generous bound) until the current client has hung up; false if it did not.
    bool ClientLeft();

private:
    void Serve();
    void ServeClient(int client);
    bool Pause(int milliseconds);  // false when the stub is stopping

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    int clientsLeft_ = 0;
    std::thread thread_;
};

// A TCP port on the loopback interface that nobody listens on (it was free a moment ago).
int UnusedLoopbackPort();

// The relay message or reply `letter` with `content` and its four length digits.
std::string RelayPacket(char letter, const std::string &content);
