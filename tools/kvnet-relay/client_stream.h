#pragma once
// A relay client's byte stream: the plain socket, or a TLS session on it. Every call returns at
// once (the socket is non-blocking); the server's poll loop waits for what the stream says it
// needs, so a slow TLS handshake holds nobody else up.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/unique_fd.h"

struct ssl_ctx_st;
struct ssl_st;

// The relay's TLS settings, loaded once: its certificate and key, and the CA whose certificates
// alone are let in. TLS 1.2 at least; a client without a certificate of that CA fails the
// handshake.
class TlsServerContext {
public:
    TlsServerContext() = default;
    TlsServerContext(const TlsServerContext &) = delete;
    TlsServerContext &operator=(const TlsServerContext &) = delete;
    ~TlsServerContext();

    bool Load(const std::string &certificate, const std::string &key, const std::string &clientCa,
              std::string &error);
    ssl_ctx_st *Get() const { return context_; }

private:
    ssl_ctx_st *context_ = nullptr;
};

class ClientStream {
public:
    enum class Status {
        Done,       // the handshake is over, or bytes moved
        WantRead,   // try again once the socket is readable
        WantWrite,  // try again once the socket is writable
        Closed,     // the peer ended the connection
        Failed,     // broken: `Why()` says how
    };

    // A plain stream when `tls` is null.
    ClientStream(platform::detail::UniqueFd socket, const TlsServerContext *tls);
    ClientStream(const ClientStream &) = delete;
    ClientStream &operator=(const ClientStream &) = delete;
    ~ClientStream();

    int Fd() const { return socket_.get(); }
    bool Secure() const { return ssl_ != nullptr; }

    // Moves the TLS handshake on (Done at once for a plain stream).
    Status Handshake();
    // The client certificate's subject ("/O=.../CN=..."), once the handshake is done; "" when
    // plain.
    std::string PeerSubject() const;

    // Reads up to `size` bytes; `count` says how many came when Done.
    Status Read(char *into, std::size_t size, std::size_t &count);
    // Writes some of `bytes`; `count` says how many went when Done.
    Status Write(const char *bytes, std::size_t size, std::size_t &count);
    // True when TLS holds decrypted bytes that the socket no longer signals.
    bool HasBuffered() const;

    const std::string &Why() const { return why_; }

private:
    Status Outcome(int result);

    platform::detail::UniqueFd socket_;
    ssl_st *ssl_ = nullptr;
    std::string why_;
};
