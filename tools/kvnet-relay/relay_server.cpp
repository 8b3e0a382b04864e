// The relay's poll loop: what it waits for, for how long, and the deadlines that send a client
// away.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "peer_address.h"
#include "relay_server.h"
#include "relay_timing.h"

using relaytiming::kHandshakeTimeout;
using relaytiming::kMessageTimeout;
using relaytiming::kReplyTakeTimeout;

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
        // Every connection is taken from the queue as it comes (and closed at once when there is
        // no room), so the queue only has to hold a burst between two passes of the loop.
        if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(socket.get(), candidate->ai_addr, candidate->ai_addrlen) != 0 ||
            ::listen(socket.get(), SOMAXCONN) != 0) {
            error = "cannot listen on " + options_.listenHost + ":" + port + ": " +
                    std::strerror(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&bound), &length);
        address = kvnetrelay::NumericAddress(reinterpret_cast<sockaddr *>(&bound), length);
        loopbackOnly_ = kvnetrelay::IsLoopback(bound);
        listener_ = std::move(socket);
        break;
    }
    ::freeaddrinfo(found);
    return static_cast<bool>(listener_);
}

int RelayServer::Run(const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested) {
    std::vector<pollfd> watched;
    while (stopRequested == 0) {
        // [0] the listener, [1] the line while an exchange is on it, then the clients in order.
        watched.clear();
        const bool accepting = Clock::now() >= acceptPausedUntil_;
        watched.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
        watched.push_back({line_.Busy() ? line_.Fd() : -1, line_.Events(), 0});
        for (const auto &client : clients_) {
            short events = 0;
            if (!client->secured) {
                events =
                    client->handshakeWants == ClientStream::Status::WantWrite ? POLLOUT : POLLIN;
            } else if (!client->outbox.empty()) {
                events = client->outboxWants == ClientStream::Status::WantRead ? POLLIN : POLLOUT;
            } else if (Listening(*client)) {
                // A client with a message waiting or on the line is not read further: what it
                // sends meanwhile stays in the kernel, and TCP slows it down.
                events = POLLIN;
            }
            watched.push_back({client->stream.Fd(), events, 0});
        }

        const int waitMs = WaitMs(Clock::now());
        timespec timeout{waitMs / 1000, (waitMs % 1000) * 1000000L};
        if (::ppoll(watched.data(), watched.size(), waitMs < 0 ? nullptr : &timeout, &waitMask) <
            0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kvnet-relay: waiting failed: %s\n", std::strerror(errno));
            return 1;
        }
        Clock::time_point now = Clock::now();
        if (line_.Busy() && (watched[1].revents != 0 || now >= line_.Deadline())) {
            line_.Step(watched[1].revents);
        }
        if (line_.Done()) FinishExchange(now);
        // The indexes of `watched` follow `clients_` as it was.
        for (std::size_t i = 2; i < watched.size(); ++i) {
            Client &client = *clients_[i - 2];
            const short revents = watched[i].revents;
            if (client.leaving) continue;
            if (!client.secured) {
                if (revents != 0 || now >= client.handshakeDeadline) Handshake(client, now);
            } else if (!client.outbox.empty()) {
                if (revents != 0) Pump(client, now);
            } else if (Listening(client)) {
                if (revents != 0 || client.stream.HasBuffered()) Receive(client, now);
            } else if ((revents & (POLLERR | POLLHUP)) != 0) {
                // Not read while its message waits, and the connection is gone: nobody takes the
                // reply.
                client.leaving = true;
                client.why = "connection lost";
            }
        }
        now = Clock::now();
        EnforceDeadlines(now);
        YieldIfDue(now);
        if (!line_.Busy()) StartExchanges(now);
        for (const auto &client : clients_) {
            if (!client->leaving) continue;
            Leave(*client);
            share_.Leave(client->number);
        }
        std::erase_if(clients_, [](const auto &client) { return client->leaving; });
        // After the departures, so that the places they freed are there for the newcomers.
        if (accepting && (watched[0].revents & POLLIN) != 0) AcceptWaiting(now);
    }
    for (const auto &client : clients_) {
        client->why = "the relay stops";
        Leave(*client);
    }
    if (options_.verbose) std::fprintf(stderr, "kvnet-relay: stopped\n");
    return 0;
}

bool RelayServer::Listening(const Client &client) {
    return client.secured && !client.leaving && !client.next && !client.onTheLine &&
           client.outbox.empty();
}

void RelayServer::EnforceDeadlines(Clock::time_point now) {
    const auto idleTimeout = std::chrono::seconds(options_.idleTimeoutS);
    for (const auto &owned : clients_) {
        Client &client = *owned;
        if (client.leaving || !client.secured) continue;  // the handshake has its own deadline
        // The rest of a message is waited for only while the relay waits for the client.
        if (Listening(client) && client.reader.Partial()) {
            if (!client.messageBegun) client.messageBegun = now;
        } else {
            client.messageBegun.reset();
        }
        if (!client.outbox.empty() && now - client.outboxSince >= kReplyTakeTimeout) {
            std::fprintf(stderr, "kvnet-relay: client %d dropped: it does not take its reply\n",
                         client.number);
            client.why = "it does not take its reply";
            client.leaving = true;
        } else if (client.messageBegun && now - *client.messageBegun >= kMessageTimeout) {
            client.why = "message not complete within " +
                         std::to_string(kMessageTimeout.count() / 1000) + " s";
            client.leaving = true;
        } else if (options_.idleTimeoutS > 0 && Listening(client) && !client.reader.Partial() &&
                   now - client.lastActivity >= idleTimeout) {
            client.why = "idle for " + std::to_string(options_.idleTimeoutS) + " s";
            client.leaving = true;
        }
    }
}

int RelayServer::WaitMs(Clock::time_point now) const {
    std::optional<Clock::time_point> soonest;
    const auto consider = [&soonest](Clock::time_point at) {
        soonest = soonest ? std::min(*soonest, at) : at;
    };
    const auto idleTimeout = std::chrono::seconds(options_.idleTimeoutS);
    for (const auto &client : clients_) {
        if (!client->secured) {
            consider(client->handshakeDeadline);
            continue;
        }
        if (!client->outbox.empty()) consider(client->outboxSince + kReplyTakeTimeout);
        if (!Listening(*client)) continue;
        if (client->stream.HasBuffered()) return 0;
        // A message begun since the last pass has its deadline set by the next one.
        if (client->reader.Partial()) {
            consider(client->messageBegun ? *client->messageBegun + kMessageTimeout : now);
        } else if (options_.idleTimeoutS > 0) {
            consider(client->lastActivity + idleTimeout);
        }
    }
    if (line_.Busy()) {
        consider(line_.Deadline());
        const std::optional<Clock::time_point> awaiting = line_.AwaitingReplySince();
        if (awaiting && share_.YieldsTo(lineOwner_, WaitingClients(), now))
            consider(*awaiting + kvnetrelay::LineShare::kYieldAfter);
    } else if (const auto kept = share_.KeptUntil(now); kept && !WaitingClients().empty()) {
        consider(*kept);
    }
    if (now < acceptPausedUntil_) consider(acceptPausedUntil_);
    if (!soonest) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*soonest - now);
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 24 * 3600 * 1000));
}
