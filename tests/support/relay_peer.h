// What a relay link talks to in the tests: a relay server on the loopback interface, taking one
// client at a time and splitting what arrives into relay messages ("b", four hexadecimal length
// digits, the content). Either it answers each message itself as the test's script says (in
// pieces, after pauses, not at all, or by hanging up), or it stands in front of a real relay
// server (kvnet-relay) and carries messages to it and whole replies back, with faults put on
// the replies when asked; when that server is gone it keeps the client's connection and
// connects anew to the server's port until one answers. Messages sent while it is away are lost,
// as on a dead connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"

namespace testsupport {

// The relay message or reply `letter` with `content` and its four length digits.
std::string RelayPacket(char letter, const std::string &content);

class RelayPeer {
public:
    // One step of an answer: wait `pauseMs`, then send `bytes`, then hang up if asked.
    struct Piece {
        std::string bytes;
        int pauseMs = 0;
        bool hangUp = false;
    };
    // Gets the message's number (from 0, across clients) and the whole message as received.
    using Script = std::function<std::vector<Piece>(int index, const std::string &message)>;
    // The real relay server the peer stands in front of.
    struct InFrontOf {
        int serverPort = 0;
    };

    // Answers every message with `reply` whole.
    static Script Always(std::string reply);
    // Takes every message and answers none.
    static Script Silent();

    // `keepMessages`: whether every message is kept for Messages(); a peer that answers for
    // hours, as in fuzzing, only counts them.
    explicit RelayPeer(Script script, bool keepMessages = true);
    explicit RelayPeer(InFrontOf server);
    ~RelayPeer();
    RelayPeer(const RelayPeer &) = delete;
    RelayPeer &operator=(const RelayPeer &) = delete;

    // The port the client connects to (0 when the peer could not listen).
    int Port() const { return port_; }
    // The real server's port, in front of which the peer stands.
    int ServerPort() const { return serverPort_; }

    // The messages received so far, waiting (at most `timeout`) until there are `atLeast`.
    std::vector<std::string> Messages(std::size_t atLeast = 0,
                                      std::chrono::milliseconds timeout = kPatience);
    long MessageCount() const { return messageCount_.load(); }
    // Waits (at most `timeout`) until a client has hung up; false if none did.
    bool ClientLeft(std::chrono::milliseconds timeout = kPatience);

    // In front of a server: with probability `share` a reply gets 1 to 64 bytes more than it
    // announces.
    void SetOversize(double share);
    long OversizedReplies() const { return oversized_.load(); }
    long RepliesPassed() const { return replies_.load(); }

private:
    RelayPeer(Script script, int serverPort, bool keepMessages);
    void Serve();
    // Takes what the client sent; false when the client is to be let go.
    bool FromClient();
    bool Answer(int index, const std::string &message);
    void FromServer();
    void ConnectServer();
    bool Pause(int milliseconds) const;  // false when the peer is stopping

    Script script_;
    int serverPort_ = 0;
    bool keepMessages_ = true;
    platform::detail::UniqueFd listener_;
    int port_ = 0;
    platform::detail::UniqueFd stopRead_;
    platform::detail::UniqueFd stopWrite_;
    std::thread thread_;

    // The serving thread's own.
    platform::detail::UniqueFd client_;
    platform::detail::UniqueFd server_;
    std::string fromClient_;
    std::string fromServer_;
    std::chrono::steady_clock::time_point lastConnectAttempt_{};
    std::mt19937 random_{4242};

    std::atomic<double> oversizeShare_{0.0};
    std::atomic<long> oversized_{0};
    std::atomic<long> replies_{0};
    std::atomic<long> messageCount_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    int clientsLeft_ = 0;
};

}  // namespace testsupport
