// TLS around a TCP client connection, on OpenSSL: the session of one connection, moved on one
// step at a time over its non-blocking socket. The waiting (poll with the call's deadline) stays
// with the TCP client's calls; this file only knows what OpenSSL wants next.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/tcp.h"

namespace platform::detail {

class TlsSession;
struct TlsSessionDeleter {
    void operator()(TlsSession *session) const;
};
using TlsSessionPtr = std::unique_ptr<TlsSession, TlsSessionDeleter>;

enum class TlsStep {
    Done,       // the handshake is over, or bytes moved
    WantRead,   // call again once the socket is readable
    WantWrite,  // call again once the socket is writable
    Closed,     // the server ended the session
    Failed,     // see TlsFailure
};

// A client session on the connected socket `fd` for `host`: the server's certificate must be
// signed by the CA of `settings`, be in date and name `host` (a DNS name or an IP address); the
// client shows its own certificate. Null with `why` when the files cannot be used.
TlsSessionPtr NewTlsSession(int fd, const std::string &host, const TcpTlsSettings &settings,
                            std::string &why);

TlsStep TlsHandshake(TlsSession &session);
// True when the session speaks TLS 1.3, where the server judges the client's certificate only
// after the client's handshake is over: its refusal comes as the first thing to read.
bool TlsServerVerdictFollows(const TlsSession &session);
TlsStep TlsRead(TlsSession &session, void *buffer, std::size_t count, std::size_t &got);
// As TlsRead, leaving what it finds to be read again.
TlsStep TlsPeek(TlsSession &session, void *buffer, std::size_t count, std::size_t &got);
TlsStep TlsWrite(TlsSession &session, const void *buffer, std::size_t count, std::size_t &sent);
// Decrypted bytes wait in the session that the socket no longer shows.
bool TlsPending(const TlsSession &session);
// Why the last step failed, in words ("the server's certificate is not trusted: certificate has
// expired", "the relay refused this station's certificate: ...").
const std::string &TlsFailure(const TlsSession &session);

}  // namespace platform::detail
