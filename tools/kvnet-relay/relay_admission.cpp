// Who comes into the relay and who leaves it: the allowed networks, the limits in all and per
// address, the TLS handshake, and the audit lines of each arrival, refusal and departure.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "peer_address.h"
#include "relay_server.h"
#include "relay_timing.h"

namespace {

// Connections taken in one pass of the loop: a flood of them cannot hold the line's exchange up
// for long; the rest are taken in the next pass.
constexpr int kMostAcceptsAPass = 64;
// Out of descriptors: the queue is left alone this long, instead of the loop waking for it
// again and again.
constexpr std::chrono::milliseconds kAcceptPause{100};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void RelayServer::AcceptWaiting(Clock::time_point now) {
    for (int taken = 0; taken < kMostAcceptsAPass; ++taken) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        platform::detail::UniqueFd socket(::accept4(listener_.get(),
                                                    reinterpret_cast<sockaddr *>(&peer), &length,
                                                    SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                audit_.Write(std::string("cannot take a connection for now: ") +
                             std::strerror(errno));
                acceptPausedUntil_ = now + kAcceptPause;
                return;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting
        }
        const std::string address =
            kvnetrelay::NumericAddress(reinterpret_cast<sockaddr *>(&peer), length);
        const kvnetrelay::AddressBytes host = kvnetrelay::AddressBytesOf(peer);
        if (!kvnetrelay::Allowed(options_.allowed, host)) {
            // Closed before a byte is read: nothing it sends reaches TLS, the reader or the line.
            audit_.Write("refused " + address + ": not in an allowed network");
            continue;
        }
        if (const std::string why = NoRoomFor(host); !why.empty()) {
            Refuse(std::move(socket), address, why);
            continue;
        }
        const int on = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>(std::move(socket), tls_);
        client->number = ++clientsSeen_;
        client->address = address;
        client->host = host;
        client->start = now;
        client->lastActivity = now;
        client->startStamp = UtcTimestamp();
        client->handshakeDeadline = now + relaytiming::kHandshakeTimeout;
        if (client->stream.Fd() < 0) {
            audit_.Write("refused " + address + ": " + client->stream.Why());
            continue;
        }
        if (!client->stream.Secure()) {
            client->secured = true;
            audit_.Write("client " + std::to_string(client->number) + " connected from " + address);
        }
        if (options_.verbose) {
            std::fprintf(stderr, "kvnet-relay: client %d connected from %s\n", client->number,
                         address.c_str());
        }
        share_.Join(client->number, now);
        clients_.push_back(std::move(client));
    }
}

std::string RelayServer::NoRoomFor(const kvnetrelay::AddressBytes &host) const {
    const auto connected = static_cast<int>(clients_.size());
    if (connected >= options_.maxClients) {
        return std::to_string(connected) + " clients connected, the most (--max-clients)";
    }
    const auto fromHost = static_cast<int>(std::ranges::count_if(
        clients_, [&host](const auto &client) { return client->host == host; }));
    if (fromHost >= options_.maxPerAddress) {
        return std::to_string(fromHost) + " clients connected from " + kvnetrelay::HostText(host) +
               ", the most from one address (--max-per-address)";
    }
    return "";
}

void RelayServer::Refuse(platform::detail::UniqueFd socket, const std::string &address,
                         const std::string &why) const {
    // A plain client hears why, as the reply to whatever it sends first. A TLS client would read
    // a plain reply as a broken handshake, so it is closed without a word.
    if (tls_ == nullptr) {
        const std::string reply = kvnetrelay::ErrorReply(kvnetrelay::RelayError::NoRoom);
        ::send(socket.get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    // What it sent already is read and dropped: closing on unread bytes would reset the
    // connection, and the reset may overtake the reply.
    std::array<char, 4096> unread{};
    for (int i = 0; i < 4 && ::recv(socket.get(), unread.data(), unread.size(), MSG_DONTWAIT) > 0;
         ++i) {
    }
    ::shutdown(socket.get(), SHUT_WR);
    audit_.Write("refused " + address + ": " + why);
}

void RelayServer::Handshake(Client &client, Clock::time_point now) {
    const ClientStream::Status status = client.stream.Handshake();
    switch (status) {
    case ClientStream::Status::Done:
        client.secured = true;
        client.lastActivity = now;
        client.subject = client.stream.PeerSubject();
        audit_.Write("client " + std::to_string(client.number) + " connected from " +
                     client.address + CertificateNote(client.subject));
        // Bytes that came with the end of the handshake are already inside TLS.
        Receive(client, now);
        return;
    case ClientStream::Status::WantRead:
    case ClientStream::Status::WantWrite:
        if (now >= client.handshakeDeadline) {
            audit_.Write("refused " + client.address + ": TLS handshake not done within " +
                         std::to_string(relaytiming::kHandshakeTimeout.count() / 1000) + " s");
            client.leaving = true;
            client.why = "refused";
            return;
        }
        client.handshakeWants = status;
        return;
    case ClientStream::Status::Closed:
    case ClientStream::Status::Failed:
        audit_.Write("refused " + client.address + ": TLS handshake failed: " +
                     (client.stream.Why().empty() ? "connection closed" : client.stream.Why()));
        client.leaving = true;
        client.why = "refused";
        return;
    }
}

void RelayServer::Leave(Client &client) {
    if (!client.secured) return;  // its refusal is logged already
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f s", SecondsSince(client.start));
    audit_.Write("client " + std::to_string(client.number) + " from " + client.address +
                 CertificateNote(client.subject) + " left (" +
                 (client.why.empty() ? "closed" : client.why) + "): connected " +
                 client.startStamp + " to " + UtcTimestamp() + ", " + duration + ", " +
                 std::to_string(client.exchanges) + " exchanges, " +
                 std::to_string(client.refused) + " refused");
    if (options_.verbose) std::fprintf(stderr, "kvnet-relay: client %d left\n", client.number);
}
