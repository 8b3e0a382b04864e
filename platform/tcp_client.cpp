// The TCP client's calls: connecting, reading and writing with a time-out, disconnecting. Every
// socket is non-blocking and every wait is a poll() bounded by the call's own deadline.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/deadline.h"
#include "platform/host_lookup.h"
#include "platform/interrupt.h"
#include "platform/tcp.h"
#include "platform/tcp_connections.h"
#include "platform/unique_fd.h"

namespace {

using platform::detail::Deadline;
using platform::detail::FindTcpConnection;
using platform::detail::UniqueFd;

constexpr int kDefaultConnectTimeoutMs = 5000;

// Why the last connection attempt failed, in words.
std::string lastConnectError;

using platform::detail::AddressList;

// The addresses of `host`, found before `deadline`; a program asked to end does not wait for the
// resolver.
int Resolve(const char *host, int port, const Deadline &deadline, AddressList &addresses) {
    return platform::detail::LookUpHost(
        host, port, deadline.End(), [] { return platform::detail::InterruptRaised(); }, addresses,
        lastConnectError);
}

enum class Wait {
    Ready,
    TimedOut,
    Failed
};

// Sleeps in poll() until `events` on `fd` or the deadline. A hang-up or error counts as ready:
// the call that follows finds out what it is.
Wait WaitFor(int fd, short events, const Deadline &deadline) {
    for (;;) {
        // The second watch is the run's interrupt: a program asked to end waits no longer.
        pollfd watch[2] = {{fd, events, 0}, {platform::detail::InterruptFd(), POLLIN, 0}};
        const int ready = ::poll(watch, platform::detail::InterruptFd() >= 0 ? 2 : 1,
                                 deadline.PollMilliseconds());
        if (platform::detail::InterruptRaised()) {
            return Wait::TimedOut;
        }
        if (ready > 0) {
            return Wait::Ready;
        }
        if (ready < 0 && errno != EINTR) {
            return Wait::Failed;
        }
        if (ready == 0 && deadline.Passed()) {
            return Wait::TimedOut;
        }
    }
}

int ErrorOfErrno(int error) {
    switch (error) {
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
    case ESHUTDOWN: return TCP_CONNECTION_CLOSED;
    case ETIMEDOUT: return TCP_TIMEOUT;
    default: return TCP_SYSTEM_ERROR;
    }
}

int ConnectFailed(int error) {
    lastConnectError = std::strerror(error);
    return error == ETIMEDOUT ? TCP_TIMEOUT : TCP_CONNECT_FAILED;
}

// Connects one address before the deadline: TCP_OK, TCP_TIMEOUT or TCP_CONNECT_FAILED.
int ConnectTo(const addrinfo &address, const Deadline &deadline, UniqueFd &socket) {
    UniqueFd candidate(::socket(address.ai_family,
                                address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address.ai_protocol));
    if (!candidate) {
        return ConnectFailed(errno);
    }
    if (::connect(candidate.get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            return ConnectFailed(errno);
        }
        switch (WaitFor(candidate.get(), POLLOUT, deadline)) {
        case Wait::Ready: break;
        case Wait::TimedOut: lastConnectError = "no answer in time"; return TCP_TIMEOUT;
        case Wait::Failed: return ConnectFailed(errno);
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(candidate.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return ConnectFailed(errno);
        }
        if (error != 0) {
            return ConnectFailed(error);
        }
    }
    // Relay messages are small and each waits for its answer: send them at once.
    const int on = 1;
    ::setsockopt(candidate.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    socket = std::move(candidate);
    return TCP_OK;
}

int SocketOf(unsigned handle) {
    const platform::detail::TcpConnection *connection = FindTcpConnection(handle);
    return connection == nullptr ? -1 : connection->socket.get();
}

// How long a TLS 1.3 connection waits after its handshake for the server's verdict on the
// client's certificate, which comes only then: a refusal shows here with its reason rather than
// as a failed first read. Silence within the time means acceptance (the server says nothing
// until asked).
constexpr int kServerVerdictWaitMs = 300;

// Moves `step` on until done or the deadline: TCP_OK, or the failure with its reason kept.
template <typename Step>
int DriveTls(int fd, const Deadline &deadline, platform::detail::TlsSession &session, Step step) {
    using platform::detail::TlsStep;
    for (;;) {
        const TlsStep outcome = step();
        if (outcome == TlsStep::Done) {
            return TCP_OK;
        }
        if (outcome == TlsStep::Closed || outcome == TlsStep::Failed) {
            lastConnectError = platform::detail::TlsFailure(session);
            if (lastConnectError.empty()) {
                lastConnectError = "the server closed the connection during the TLS handshake";
            }
            return TCP_CONNECT_FAILED;
        }
        switch (WaitFor(fd, outcome == TlsStep::WantWrite ? POLLOUT : POLLIN, deadline)) {
        case Wait::Ready: break;
        case Wait::TimedOut: lastConnectError = "no TLS handshake in time"; return TCP_TIMEOUT;
        case Wait::Failed: return ConnectFailed(errno);
        }
    }
}

// The TLS handshake on a connected socket, within the connection's deadline.
int SecureConnection(int fd, const char *host, const TcpTlsSettings &settings,
                     const Deadline &deadline, platform::detail::TlsSessionPtr &session) {
    std::string why;
    platform::detail::TlsSessionPtr made = platform::detail::NewTlsSession(fd, host, settings, why);
    if (!made) {
        lastConnectError = why;
        return TCP_CONNECT_FAILED;
    }
    platform::detail::TlsSession &tls = *made;
    int result = DriveTls(fd, deadline, tls, [&] { return platform::detail::TlsHandshake(tls); });
    if (result != TCP_OK) {
        return result;
    }
    if (platform::detail::TlsServerVerdictFollows(tls)) {
        const Deadline verdict = Deadline::AfterMilliseconds(
            std::min(kServerVerdictWaitMs, std::max(deadline.PollMilliseconds(), 0)));
        if (WaitFor(fd, POLLIN, verdict) == Wait::Ready) {
            // A peek: bytes that came (none are expected) stay for the program.
            char first = 0;
            std::size_t got = 0;
            result = DriveTls(fd, verdict, tls, [&] {
                const platform::detail::TlsStep step =
                    platform::detail::TlsPeek(tls, &first, 1, got);
                return step == platform::detail::TlsStep::WantRead && verdict.Passed()
                           ? platform::detail::TlsStep::Done
                           : step;
            });
            if (result == TCP_TIMEOUT) {
                result = TCP_OK;  // nothing more than the session's own messages came
                lastConnectError.clear();
            }
            if (result != TCP_OK) {
                return result;
            }
        }
    }
    session = std::move(made);
    return TCP_OK;
}

// ClientTCPRead's and ClientTCPWrite's work on a TLS connection: the same results, with a
// session that fails counted as a connection over. Its reason goes where
// GetTCPSystemErrorString finds it.
int ReadTls(int fd, platform::detail::TlsSession &tls, void *buffer, int count,
            const Deadline &deadline) {
    using platform::detail::TlsStep;
    for (;;) {
        std::size_t got = 0;
        const TlsStep step =
            platform::detail::TlsRead(tls, buffer, static_cast<std::size_t>(count), got);
        switch (step) {
        case TlsStep::Done: return static_cast<int>(got);
        case TlsStep::Closed: return TCP_CONNECTION_CLOSED;
        case TlsStep::Failed:
            lastConnectError = platform::detail::TlsFailure(tls);
            return TCP_CONNECTION_CLOSED;
        case TlsStep::WantRead:
        case TlsStep::WantWrite: break;
        }
        if (deadline.Passed()) {
            return TCP_TIMEOUT;
        }
        switch (WaitFor(fd, step == TlsStep::WantWrite ? POLLOUT : POLLIN, deadline)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return TCP_TIMEOUT;
        case Wait::Failed: return TCP_SYSTEM_ERROR;
        }
    }
}

int WriteTls(int fd, platform::detail::TlsSession &tls, const void *buffer, int count,
             const Deadline &deadline) {
    using platform::detail::TlsStep;
    const auto *bytes = static_cast<const char *>(buffer);
    int sent = 0;
    while (sent < count) {
        std::size_t written = 0;
        const TlsStep step = platform::detail::TlsWrite(
            tls, bytes + sent, static_cast<std::size_t>(count - sent), written);
        switch (step) {
        case TlsStep::Done: sent += static_cast<int>(written); continue;
        case TlsStep::Closed: return TCP_CONNECTION_CLOSED;
        case TlsStep::Failed:
            lastConnectError = platform::detail::TlsFailure(tls);
            return TCP_CONNECTION_CLOSED;
        case TlsStep::WantRead:
        case TlsStep::WantWrite: break;
        }
        const int timedOut = sent > 0 ? sent : TCP_TIMEOUT;
        if (deadline.Passed()) {
            return timedOut;
        }
        switch (WaitFor(fd, step == TlsStep::WantWrite ? POLLOUT : POLLIN, deadline)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return timedOut;
        case Wait::Failed: return TCP_SYSTEM_ERROR;
        }
    }
    return sent;
}

}  // namespace

int ConnectToTCPServer(unsigned *handle, int port, const char *host, TcpCallback callback,
                       void *callbackData, int timeoutMs) {
    return ConnectToTCPServerTls(handle, port, host, nullptr, callback, callbackData, timeoutMs);
}

int ConnectToTCPServerTls(unsigned *handle, int port, const char *host, const TcpTlsSettings *tls,
                          TcpCallback callback, void *callbackData, int timeoutMs) {
    lastConnectError.clear();
    if (handle == nullptr || host == nullptr || *host == '\0' || port < 1 || port > 65535) {
        lastConnectError = "no host name, or a port outside 1..65535";
        return TCP_CONNECT_FAILED;
    }
    const Deadline deadline =
        Deadline::AfterMilliseconds(timeoutMs > 0 ? timeoutMs : kDefaultConnectTimeoutMs);

    AddressList addresses;
    if (Resolve(host, port, deadline, addresses) != 0) {
        return TCP_CONNECT_FAILED;
    }

    // Each address in turn (a name may give ::1 first to a server that listens on 127.0.0.1
    // only), each within its share of the time left; the failure of the last one is the one
    // told.
    int result = TCP_CONNECT_FAILED;
    UniqueFd socket;
    int left = platform::detail::AddressCount(addresses.get());
    for (const addrinfo *address = addresses.get(); address != nullptr;
         address = address->ai_next, --left) {
        const Deadline share =
            Deadline::At(platform::detail::AddressDeadline(deadline.End(), left));
        result = ConnectTo(*address, share, socket);
        if (result == TCP_OK || deadline.Passed() || platform::detail::InterruptRaised()) {
            break;
        }
    }
    if (result != TCP_OK) {
        return result;
    }
    platform::detail::TlsSessionPtr session;
    if (tls != nullptr) {
        result = SecureConnection(socket.get(), host, *tls, deadline, session);
        if (result != TCP_OK) {
            return result;
        }
    }
    *handle = platform::detail::AddTcpConnection(std::move(socket), callback, callbackData,
                                                 std::move(session));
    return TCP_OK;
}

const char *GetTCPSystemErrorString() {
    return lastConnectError.c_str();
}

int ClientTCPRead(unsigned handle, void *buffer, int count, int timeoutMs) {
    const int fd = SocketOf(handle);
    if (fd < 0) {
        return TCP_BAD_HANDLE;
    }
    if (count < 0 || (count > 0 && buffer == nullptr)) {
        return TCP_SYSTEM_ERROR;
    }
    if (count == 0) {
        return 0;
    }
    const Deadline deadline = Deadline::AfterMilliseconds(timeoutMs);
    if (platform::detail::TlsSession *tls = FindTcpConnection(handle)->tls.get()) {
        return ReadTls(fd, *tls, buffer, count, deadline);
    }
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, static_cast<std::size_t>(count), MSG_DONTWAIT);
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {
            return TCP_CONNECTION_CLOSED;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return ErrorOfErrno(errno);
        }
        if (deadline.Passed()) {
            return TCP_TIMEOUT;
        }
        switch (WaitFor(fd, POLLIN, deadline)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return TCP_TIMEOUT;
        case Wait::Failed: return TCP_SYSTEM_ERROR;
        }
    }
}

int ClientTCPWrite(unsigned handle, const void *buffer, int count, int timeoutMs) {
    const int fd = SocketOf(handle);
    if (fd < 0) {
        return TCP_BAD_HANDLE;
    }
    if (count < 0 || (count > 0 && buffer == nullptr)) {
        return TCP_SYSTEM_ERROR;
    }
    const Deadline deadline = Deadline::AfterMilliseconds(timeoutMs);
    if (platform::detail::TlsSession *tls = FindTcpConnection(handle)->tls.get()) {
        return WriteTls(fd, *tls, buffer, count, deadline);
    }
    const auto *bytes = static_cast<const char *>(buffer);
    int sent = 0;
    while (sent < count) {
        const ssize_t written = ::send(fd, bytes + sent, static_cast<std::size_t>(count - sent),
                                       MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<int>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return ErrorOfErrno(errno);
        }
        // What went out before the time-out is reported; the caller sees the short count.
        const int timedOut = sent > 0 ? sent : TCP_TIMEOUT;
        if (deadline.Passed()) {
            return timedOut;
        }
        switch (WaitFor(fd, POLLOUT, deadline)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return timedOut;
        case Wait::Failed: return TCP_SYSTEM_ERROR;
        }
    }
    return sent;
}

int DisconnectFromTCPServer(unsigned handle) {
    if (FindTcpConnection(handle) == nullptr) {
        return TCP_BAD_HANDLE;
    }
    platform::detail::RemoveTcpConnection(handle);
    return TCP_OK;
}
