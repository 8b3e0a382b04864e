#include "relay_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kMostClients = 8;
// A client that does not take its reply within this time is not reading any more.
constexpr int kReplySendTimeoutMs = 2000;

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

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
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
        listener_ = std::move(socket);
        break;
    }
    ::freeaddrinfo(found);
    return static_cast<bool>(listener_);
}

int RelayServer::Run(const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested) {
    std::vector<pollfd> watched;
    while (stopRequested == 0) {
        // With every place taken, new clients wait in the backlog until one leaves.
        watched.clear();
        const bool accepting = clients_.size() < kMostClients;
        watched.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
        for (const auto &client : clients_)
            watched.push_back({client->socket.get(), POLLIN, 0});

        if (::ppoll(watched.data(), watched.size(), nullptr, &waitMask) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kvnet-relay: waiting failed: %s\n", std::strerror(errno));
            return 1;
        }
        // Clients first: the indexes of `watched` follow `clients_` as it was.
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents != 0) clients_[i - 1]->leaving = !Serve(*clients_[i - 1]);
        }
        std::erase_if(clients_, [](const auto &client) { return client->leaving; });
        if (watched[0].revents != 0) Accept();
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
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto client = std::make_unique<Client>();
    client->socket = std::move(socket);
    client->number = ++clientsSeen_;
    if (options_.verbose) {
        std::fprintf(stderr, "kvnet-relay: client %d connected from %s\n", client->number,
                     NumericAddress(reinterpret_cast<sockaddr *>(&peer), length).c_str());
    }
    clients_.push_back(std::move(client));
}

bool RelayServer::Serve(Client &client) {
    std::array<char, 4096> chunk{};
    const ssize_t got = ::recv(client.socket.get(), chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (got <= 0) {
        if (options_.verbose) std::fprintf(stderr, "kvnet-relay: client %d left\n", client.number);
        return false;
    }
    client.reader.Append(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    for (;;) {
        std::string content;
        std::string why;
        switch (client.reader.Next(content, why)) {
        case kvnetrelay::MessageReader::Outcome::NeedMore: return true;
        case kvnetrelay::MessageReader::Outcome::Malformed:
            std::fprintf(stderr, "kvnet-relay: client %d dropped: %s\n", client.number,
                         why.c_str());
            return false;
        case kvnetrelay::MessageReader::Outcome::Message:
            if (!Answer(client, content)) return false;
            break;
        }
    }
}

bool RelayServer::Answer(Client &client, const std::string &content) {
    const auto start = std::chrono::steady_clock::now();
    const LineOutcome outcome = line_.Exchange(content, options_.timeoutMs);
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
        return false;
    }
    return true;
}

bool RelayServer::SendAll(const Client &client, const std::string &bytes) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplySendTimeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written =
            ::send(client.socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd writable{client.socket.get(), POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&writable, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}
