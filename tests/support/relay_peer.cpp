/*
 * Runs a one-client relay on a serving thread that polls a stop pipe, the listener or current
 * client, and the real server if there is one. Client bytes gather in a buffer, are cut into whole
 * messages, and go to Answer, which plays the script's pieces or, with no script, forwards them.
 * Replies from the server are cut the same way before they reach the client. The buffers and
 * sockets belong to the serving thread alone; the kept messages and the count of departed clients
 * are shared with the test under the mutex, and the counters are atomic.
 */
#include "tests/support/relay_peer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "tests/support/loopback.h"

namespace testsupport {

namespace {

using platform::detail::UniqueFd;

// How often a peer in front of a server that is gone tries to connect again.
constexpr std::chrono::milliseconds kReconnectEvery{100};

// Length of the relay message or reply at the front of `bytes`: 0 while it is not whole yet; all
// of `bytes` when its length digits are no number (it is taken as one message as it is).
std::size_t WholePacketLength(const std::string &bytes) {
    if (bytes.size() < 5) return 0;
    const std::string digits = bytes.substr(1, 4);
    char *end = nullptr;
    const unsigned long length = std::strtoul(digits.c_str(), &end, 16);
    // Taking everything as one message lets a malformed header reach the script or server instead
    // of blocking the buffer for good.
    if (end != digits.c_str() + digits.size()) return bytes.size();
    // "b0003abcX" gives 8 and leaves "X" for the next message; "b0003ab" gives 0 until its last
    // byte arrives.
    return bytes.size() >= 5 + length ? 5 + length : 0;
}

}  // namespace

std::string RelayPacket(char letter, const std::string &content) {
    // Four digits hold at most 65535 bytes of content, so that is the limit here; 26 bytes give
    // the header "b001A".
    std::array<char, 8> header{};
    std::snprintf(header.data(), header.size(), "%c%04X", letter,
                  static_cast<unsigned>(content.size()));
    return header.data() + content;
}

RelayPeer::Script RelayPeer::Always(std::string reply) {
    return [reply = std::move(reply)](int, const std::string &) {
        return std::vector<Piece>{{reply}};
    };
}

RelayPeer::Script RelayPeer::Silent() {
    return [](int, const std::string &) { return std::vector<Piece>{}; };
}

RelayPeer::RelayPeer(Script script, bool keepMessages)
    : RelayPeer(std::move(script), 0, keepMessages) {}

// The null script is what makes Answer forward messages instead of scripting them.
RelayPeer::RelayPeer(InFrontOf server) : RelayPeer(nullptr, server.serverPort, true) {}

RelayPeer::RelayPeer(Script script, int serverPort, bool keepMessages)
    : script_(std::move(script)), serverPort_(serverPort), keepMessages_(keepMessages) {
    listener_ = ListenOnLoopback(port_);
    if (!listener_ || !MakePipe(stopRead_, stopWrite_)) {
        port_ = 0;
        return;
    }
    // Dated back by one interval so that the first ConnectServer call is not held off by its own
    // rate limit.
    lastConnectAttempt_ = std::chrono::steady_clock::now() - kReconnectEvery;
    // Started in the constructor's body, when the members declared after the thread, which Serve
    // uses, are already constructed.
    thread_ = std::thread([this] { Serve(); });
}

RelayPeer::~RelayPeer() {
    if (thread_.joinable()) {
        // Nobody reads this byte, so the pipe stays readable: it cuts short a pause in a script
        // and is still there for Serve's next poll.
        const char stop = 's';
        (void)!::write(stopWrite_.get(), &stop, 1);
        thread_.join();
    }
}

std::vector<std::string> RelayPeer::Messages(std::size_t atLeast,
                                             std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // On a timeout the caller gets whatever has arrived, possibly fewer than asked for. When
    // messages are not kept the list stays empty, and asking for any waits the full timeout.
    changed_.wait_for(lock, timeout, [&] { return messages_.size() >= atLeast; });
    return messages_;
}

bool RelayPeer::ClientLeft(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The count is never reset, so an earlier departure satisfies a later call at once; clients
    // the peer itself hung up on count too.
    return changed_.wait_for(lock, timeout, [&] { return clientsLeft_ > 0; });
}

void RelayPeer::SetOversize(double share) {
    oversizeShare_ = share;
}

bool RelayPeer::Pause(int milliseconds) const {
    if (milliseconds <= 0) return true;
    pollfd stop{stopRead_.get(), POLLIN, 0};
    // Zero means the time ran out with no stop byte in the pipe; anything else ends the answer.
    return ::poll(&stop, 1, milliseconds) == 0;
}

void RelayPeer::ConnectServer() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastConnectAttempt_ < kReconnectEvery) return;
    lastConnectAttempt_ = now;
    server_ = ConnectToLoopback(serverPort_);
    // Half a reply from the lost connection would otherwise be joined to the first reply of the
    // new one.
    fromServer_.clear();
}

void RelayPeer::Serve() {
    const bool inFront = serverPort_ > 0;
    for (;;) {
        if (inFront && !server_) ConnectServer();
        // Only one client at a time: while there is one, the next waits in the listen backlog.
        std::array<pollfd, 3> watched = {{{stopRead_.get(), POLLIN, 0},
                                          {client_ ? client_.get() : listener_.get(), POLLIN, 0},
                                          {server_.get(), POLLIN, 0}}};
        // In front of a server that is gone, look again soon for it to be back.
        const int waitMs = inFront && !server_ ? static_cast<int>(kReconnectEvery.count()) : -1;
        if (::poll(watched.data(), watched.size(), waitMs) < 0) continue;
        // Checked before the sockets so that a busy client cannot delay stopping.
        if (watched[0].revents != 0) return;
        if (watched[1].revents != 0) {
            if (!client_) {
                client_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                const int on = 1;
                if (client_) ::setsockopt(client_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // An unfinished message of the previous client must not become the start of this
                // one's.
                fromClient_.clear();
            } else if (!FromClient()) {
                client_.reset();
                {
                    const std::lock_guard lock(mutex_);
                    ++clientsLeft_;
                }
                changed_.notify_all();
            }
        }
        if (watched[2].revents != 0) FromServer();
    }
}

bool RelayPeer::FromClient() {
    std::array<char, 4096> chunk{};
    const ssize_t got = ::recv(client_.get(), chunk.data(), chunk.size(), 0);
    if (got <= 0) return false;
    fromClient_.append(chunk.data(), static_cast<std::size_t>(got));
    // One read may hold several messages or only part of one; the unfinished rest stays in the
    // buffer for the next read.
    for (std::size_t length; (length = WholePacketLength(fromClient_)) > 0;) {
        const std::string message = fromClient_.substr(0, length);
        fromClient_.erase(0, length);
        const int index = static_cast<int>(messageCount_++);
        if (keepMessages_) {
            {
                const std::lock_guard lock(mutex_);
                messages_.push_back(message);
            }
            changed_.notify_all();
        }
        // Messages still buffered behind a hang-up are not answered; the buffer is cleared when
        // the next client is accepted.
        if (!Answer(index, message)) return false;
    }
    return true;
}

bool RelayPeer::Answer(int index, const std::string &message) {
    if (!script_) {
        // A message while the server is away is lost, as on a dead connection.
        if (server_) SendAll(server_.get(), message);
        return true;
    }
    for (const Piece &piece : script_(index, message)) {
        // The pause holds up the whole serving thread, so nothing else is read or accepted until
        // it ends.
        if (!Pause(piece.pauseMs)) return false;
        if (!piece.bytes.empty()) SendAll(client_.get(), piece.bytes);
        if (piece.hangUp) return false;
    }
    return true;
}

void RelayPeer::FromServer() {
    std::array<char, 4096> chunk{};
    const ssize_t got = ::recv(server_.get(), chunk.data(), chunk.size(), 0);
    // Only the server side is dropped: the client stays connected, and Serve's next pass starts
    // trying to reconnect.
    if (got <= 0) {
        server_.reset();
        return;
    }
    fromServer_.append(chunk.data(), static_cast<std::size_t>(got));
    // Whole replies only: the header, then the bytes it announces.
    for (std::size_t length; (length = WholePacketLength(fromServer_)) > 0;) {
        std::string reply = fromServer_.substr(0, length);
        fromServer_.erase(0, length);
        // The draw is below 1, so a share of 0 never adds bytes and a share of 1 always does. The
        // header keeps its old length, which leaves the extra bytes unannounced.
        if (std::uniform_real_distribution<double>(0, 1)(random_) < oversizeShare_) {
            const int extra = std::uniform_int_distribution<int>(1, 64)(random_);
            for (int i = 0; i < extra; ++i) {
                reply.push_back(
                    static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random_)));
            }
            ++oversized_;
        }
        ++replies_;
        // A reply that finds no client is dropped, though already counted as passed.
        if (client_) SendAll(client_.get(), reply);
    }
}

}  // namespace testsupport
