// A serial peer for the link tests: a pseudo-terminal pair whose slave the library opens as a
// port (through $KVNET_COM<n>) while a thread on the master side answers what arrives.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

    explicit PtyPeer(Responder responder);
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    // Device name of the slave side, for $KVNET_COM<n>.
    const std::string &SlaveName() const { return slaveName_; }
    // Makes port `port` of the library open this peer's slave.
    void BecomePort(int port) const;
    // Everything received so far, waiting (at most a generous bound) until `atLeast` bytes came.
    std::string Received(std::size_t atLeast = 0);

private:
    void Serve();

    Responder responder_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees a hang-up between opens
    int stopPipe_[2] = {-1, -1};
    std::string slaveName_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string received_;
    std::thread thread_;
};
