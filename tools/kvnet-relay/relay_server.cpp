#include "relay_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "read_only_frames.h"

namespace {

constexpr std::size_t kMostClients = 8;
// A client that does not take its reply within this time is not reading any more.
constexpr int kReplySendTimeoutMs = 2000;
// A client that has not finished its TLS handshake by then is sent away; until then it costs
// the others nothing, since the handshake only moves when its socket is ready.
constexpr std::chrono::milliseconds kHandshakeTimeout{5000};

std::string NumericAddress(const sockaddr *address, socklen_t length) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> port{};
    if (::getnameinfo(address, length, host.data(), host.size(), port.data(), port.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    const std::string hostText = host.data();
    const std::string hostPart = address->sa_family == AF_INET6 ? "[" + hostText + "]" : hostText;
    return hostPart + ":" + port.data();
}

// The peer's address as the allow-list compares it (IPv4 in the mapped form).
kvnetrelay::AddressBytes AddressBytesOf(const sockaddr_storage &peer) {
    kvnetrelay::AddressBytes bytes{};
    if (peer.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(peer);
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, &v4.sin_addr, 4);
    } else if (peer.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(peer);
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
    }
    return bytes;
}

bool IsLoopback(const sockaddr_storage &bound) {
    const kvnetrelay::AddressBytes bytes = AddressBytesOf(bound);
    kvnetrelay::Network v4Loopback;
    kvnetrelay::Network v6Loopback;
    kvnetrelay::ParseNetwork("127.0.0.0/8", v4Loopback);
    kvnetrelay::ParseNetwork("::1/128", v6Loopback);
    return kvnetrelay::Contains(v4Loopback, bytes) || kvnetrelay::Contains(v6Loopback, bytes);
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string Quoted(const std::string &subject) {
    return subject.empty() ? "" : ", certificate \"" + subject + "\"";
}

}  // namespace

bool RelayServer::Listen(std::string &address, std::string &error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(options_.listenPort);
    const int failed = ::getaddrinfo(options_.listenHost.c_str(), port.c_str(), &hints, &found);
    if (failed != 0) {
        error = "cannot resolve " + options_.listenHost + ": " + ::gai_strerror(failed);
        return false;
    }
    error = "no address to listen on";
    for (const addrinfo *candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
        platform::detail::UniqueFd socket(
            ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     candidate->ai_protocol));
        const int on = 1;
        if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(socket.get(), candidate->ai_addr, candidate->ai_addrlen) != 0 ||
            ::listen(socket.get(), 8) != 0) {
            error = "cannot listen on " + options_.listenHost + ":" + port + ": " +
                    std::strerror(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&bound), &length);
        address = NumericAddress(reinterpret_cast<sockaddr *>(&bound), length);
        loopbackOnly_ = IsLoopback(bound);
        listener_ = std::move(socket);
        break;
    }
    ::freeaddrinfo(found);
    return static_cast<bool>(listener_);
}

int RelayServer::WaitMs() const {
    std::optional<Clock::time_point> soonest;
    for (const auto &client : clients_) {
        if (client->next || client->stream.HasBuffered()) return 0;
        if (!client->secured) {
            soonest =
                soonest ? std::min(*soonest, client->handshakeDeadline) : client->handshakeDeadline;
        }
    }
    if (!soonest) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*soonest - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

int RelayServer::Run(const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested) {
    std::vector<pollfd> watched;
    while (stopRequested == 0) {
        // With every place taken, new clients wait in the backlog until one leaves.
        watched.clear();
        const bool accepting = clients_.size() < kMostClients;
        watched.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
        for (const auto &client : clients_) {
            // A client with a message waiting for its turn is not read further: what it sends
            // meanwhile stays in the kernel, and TCP slows it down.
            short events = 0;
            if (!client->secured) {
                events =
                    client->handshakeWants == ClientStream::Status::WantWrite ? POLLOUT : POLLIN;
            } else if (!client->next) {
                events = POLLIN;
            }
            watched.push_back({client->stream.Fd(), events, 0});
        }

        const int waitMs = WaitMs();
        timespec timeout{waitMs / 1000, (waitMs % 1000) * 1000000L};
        if (::ppoll(watched.data(), watched.size(), waitMs < 0 ? nullptr : &timeout, &waitMask) <
            0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kvnet-relay: waiting failed: %s\n", std::strerror(errno));
            return 1;
        }
        // The indexes of `watched` follow `clients_` as it was.
        for (std::size_t i = 1; i < watched.size(); ++i) {
            Client &client = *clients_[i - 1];
            if (!client.secured) {
                if (watched[i].revents != 0 || Clock::now() >= client.handshakeDeadline)
                    Handshake(client);
            } else if (watched[i].revents != 0 || client.stream.HasBuffered()) {
                Receive(client);
            }
        }
        // One turn: each client with a whole message has one exchange, in the order they came.
        for (const auto &client : clients_) {
            if (!client->leaving && client->next) TakeTurn(*client);
        }
        for (const auto &client : clients_) {
            if (client->leaving) Leave(*client);
        }
        std::erase_if(clients_, [](const auto &client) { return client->leaving; });
        if (accepting && (watched[0].revents & POLLIN) != 0) Accept();
    }
    for (const auto &client : clients_) {
        client->why = "the relay stops";
        Leave(*client);
    }
    if (options_.verbose) std::fprintf(stderr, "kvnet-relay: stopped\n");
    return 0;
}

void RelayServer::Accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    platform::detail::UniqueFd socket(::accept4(listener_.get(),
                                                reinterpret_cast<sockaddr *>(&peer), &length,
                                                SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket) return;  // gone again before we took it, or out of descriptors for now
    const std::string address = NumericAddress(reinterpret_cast<sockaddr *>(&peer), length);
    if (!kvnetrelay::Allowed(options_.allowed, AddressBytesOf(peer))) {
        // Closed before a byte is read: nothing it sends reaches TLS, the reader or the line.
        audit_.Write("refused " + address + ": not in an allowed network");
        return;
    }
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto client = std::make_unique<Client>(std::move(socket), tls_);
    client->number = ++clientsSeen_;
    client->address = address;
    client->start = Clock::now();
    client->startStamp = UtcTimestamp();
    client->handshakeDeadline = client->start + kHandshakeTimeout;
    if (client->stream.Fd() < 0) {
        audit_.Write("refused " + address + ": " + client->stream.Why());
        return;
    }
    if (!client->stream.Secure()) {
        client->secured = true;
        audit_.Write("client " + std::to_string(client->number) + " connected from " + address);
    }
    if (options_.verbose) {
        std::fprintf(stderr, "kvnet-relay: client %d connected from %s\n", client->number,
                     address.c_str());
    }
    clients_.push_back(std::move(client));
}

void RelayServer::Handshake(Client &client) {
    const ClientStream::Status status = client.stream.Handshake();
    switch (status) {
    case ClientStream::Status::Done:
        client.secured = true;
        client.subject = client.stream.PeerSubject();
        audit_.Write("client " + std::to_string(client.number) + " connected from " +
                     client.address + Quoted(client.subject));
        // Bytes that came with the end of the handshake are already inside TLS.
        Receive(client);
        return;
    case ClientStream::Status::WantRead:
    case ClientStream::Status::WantWrite:
        if (Clock::now() >= client.handshakeDeadline) {
            audit_.Write("refused " + client.address + ": TLS handshake not done within " +
                         std::to_string(kHandshakeTimeout.count() / 1000) + " s");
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

void RelayServer::Receive(Client &client) {
    if (client.next) return;
    TakeNextMessage(client);
    if (client.next || client.leaving) return;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    switch (client.stream.Read(chunk.data(), chunk.size(), got)) {
    case ClientStream::Status::Done:
        client.reader.Append(std::string_view(chunk.data(), got));
        TakeNextMessage(client);
        return;
    case ClientStream::Status::WantRead:
    case ClientStream::Status::WantWrite: return;
    case ClientStream::Status::Closed: client.leaving = true; return;
    case ClientStream::Status::Failed:
        client.leaving = true;
        client.why = client.stream.Why();
        return;
    }
}

void RelayServer::TakeNextMessage(Client &client) {
    std::string content;
    std::string why;
    switch (client.reader.Next(content, why)) {
    case kvnetrelay::MessageReader::Outcome::NeedMore: return;
    case kvnetrelay::MessageReader::Outcome::Message: client.next = std::move(content); return;
    case kvnetrelay::MessageReader::Outcome::Malformed:
        std::fprintf(stderr, "kvnet-relay: client %d dropped: %s\n", client.number, why.c_str());
        client.leaving = true;
        client.why = why;
        return;
    }
}

void RelayServer::TakeTurn(Client &client) {
    const std::string content = std::move(*client.next);
    client.next.reset();
    if (!Answer(client, content)) {
        client.leaving = true;
        return;
    }
    // The next message may already be here; it waits for the client's next turn.
    TakeNextMessage(client);
}

void RelayServer::Leave(Client &client) {
    if (!client.secured) return;  // its refusal is logged already
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f s", MillisecondsSince(client.start) / 1000.0);
    audit_.Write("client " + std::to_string(client.number) + " from " + client.address +
                 Quoted(client.subject) + " left (" + (client.why.empty() ? "closed" : client.why) +
                 "): connected " + client.startStamp + " to " + UtcTimestamp() + ", " + duration +
                 ", " + std::to_string(client.exchanges) + " exchanges, " +
                 std::to_string(client.refused) + " refused");
    if (options_.verbose) std::fprintf(stderr, "kvnet-relay: client %d left\n", client.number);
}

bool RelayServer::Answer(Client &client, const std::string &content) {
    if (options_.readOnly && !kvnetrelay::ReadsOnly(content)) {
        const std::optional<int> command = kvnetrelay::CommandOf(content);
        char what[48];
        if (command) {
            std::snprintf(what, sizeof what, "command %02X", static_cast<unsigned>(*command));
        } else {
            std::snprintf(what, sizeof what, "not a command frame");
        }
        ++client.refused;
        audit_.Write("client " + std::to_string(client.number) + " from " + client.address +
                     Quoted(client.subject) + ": frame refused (read-only, " + what + ", " +
                     std::to_string(content.size()) + " bytes)");
        if (!SendAll(client, kvnetrelay::ErrorReply(kvnetrelay::RelayError::Refused))) {
            client.why = "it does not take its reply";
            return false;
        }
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    const LineOutcome outcome = line_.Exchange(content, options_.timeoutMs);
    ++client.exchanges;
    const std::string reply = outcome.replied ? kvnetrelay::InstrumentReply(outcome.reply)
                                              : kvnetrelay::ErrorReply(outcome.error);
    if (options_.verbose) {
        if (outcome.replied) {
            std::fprintf(
                stderr, "kvnet-relay: client %d: frame %zu bytes, reply %zu bytes, %.1f ms\n",
                client.number, content.size(), outcome.reply.size(), MillisecondsSince(start));
        } else {
            std::fprintf(stderr,
                         "kvnet-relay: client %d: frame %zu bytes, error %04X (%s), %.1f ms\n",
                         client.number, content.size(), static_cast<unsigned>(outcome.error),
                         kvnetrelay::Describe(outcome.error), MillisecondsSince(start));
        }
    }
    if (!SendAll(client, reply)) {
        std::fprintf(stderr, "kvnet-relay: client %d dropped: it does not take its reply\n",
                     client.number);
        client.why = "it does not take its reply";
        return false;
    }
    return true;
}

bool RelayServer::SendAll(Client &client, const std::string &bytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplySendTimeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t written = 0;
        const ClientStream::Status status =
            client.stream.Write(bytes.data() + sent, bytes.size() - sent, written);
        if (status == ClientStream::Status::Done) {
            sent += written;
            continue;
        }
        if (status == ClientStream::Status::Closed || status == ClientStream::Status::Failed)
            return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{
            client.stream.Fd(),
            static_cast<short>(status == ClientStream::Status::WantRead ? POLLIN : POLLOUT), 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}
