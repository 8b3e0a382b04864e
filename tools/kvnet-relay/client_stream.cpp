#include "client_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

// The reason OpenSSL queued last, in words, and the queue emptied for the next connection.
std::string OpensslReason(const char *fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    const char *reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : text;
}

}  // namespace

TlsServerContext::~TlsServerContext() {
    SSL_CTX_free(context_);
}

bool TlsServerContext::Load(const std::string &certificate, const std::string &key,
                            const std::string &clientCa, std::string &error) {
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        error = "cannot set up TLS: " + OpensslReason("out of memory");
        return false;
    }
    auto fail = [&](const std::string &what) {
        error = what + ": " + OpensslReason("unknown reason");
        SSL_CTX_free(context);
        return false;
    };
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1)
        return fail("cannot load the certificate " + certificate);
    if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        return fail("cannot load the key " + key);
    if (SSL_CTX_check_private_key(context) != 1)
        return fail("the key " + key + " does not belong to " + certificate);
    if (SSL_CTX_load_verify_locations(context, clientCa.c_str(), nullptr) != 1)
        return fail("cannot load the client CA " + clientCa);
    STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(clientCa.c_str());
    if (names == nullptr) return fail("no CA certificate in " + clientCa);
    SSL_CTX_set_client_CA_list(context, names);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // A client cannot make the relay redo handshakes (costly) inside an open session.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // Sessions are not resumed: every connection shows its certificate again.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(context, 0);
    context_ = context;
    return true;
}

ClientStream::ClientStream(platform::detail::UniqueFd socket, const TlsServerContext *tls)
    : socket_(std::move(socket)) {
    if (tls == nullptr) return;
    ssl_ = SSL_new(tls->Get());
    if (ssl_ == nullptr || SSL_set_fd(ssl_, socket_.get()) != 1) {
        why_ = "cannot start TLS: " + OpensslReason("out of memory");
        SSL_free(ssl_);
        ssl_ = nullptr;
        socket_.reset();  // a stream that cannot be secured is no stream
        return;
    }
    SSL_set_accept_state(ssl_);
}

ClientStream::~ClientStream() {
    if (ssl_ != nullptr) {
        // A close notice if the socket takes it now; nobody waits for the answer.
        if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ERR_clear_error();
    }
}

ClientStream::Status ClientStream::Outcome(int result) {
    const int error = SSL_get_error(ssl_, result);
    switch (error) {
    case SSL_ERROR_WANT_READ: return Status::WantRead;
    case SSL_ERROR_WANT_WRITE: return Status::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return Status::Closed;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            why_ = errno != 0 ? std::strerror(errno) : "connection closed";
            return errno == 0 ? Status::Closed : Status::Failed;
        }
        break;
    default: break;
    }
    const long verified = SSL_get_verify_result(ssl_);
    if (verified != X509_V_OK) {
        why_ =
            std::string("client certificate refused: ") + X509_verify_cert_error_string(verified);
        ERR_clear_error();
    } else {
        why_ = OpensslReason("TLS failed");
    }
    return Status::Failed;
}

ClientStream::Status ClientStream::Handshake() {
    if (!socket_) return Status::Failed;
    if (ssl_ == nullptr || SSL_is_init_finished(ssl_)) return Status::Done;
    errno = 0;
    const int result = SSL_do_handshake(ssl_);
    return result == 1 ? Status::Done : Outcome(result);
}

std::string ClientStream::PeerSubject() const {
    if (ssl_ == nullptr) return {};
    X509 *peer = SSL_get1_peer_certificate(ssl_);
    if (peer == nullptr) return {};
    char *line = X509_NAME_oneline(X509_get_subject_name(peer), nullptr, 0);
    std::string subject = line != nullptr ? line : "";
    OPENSSL_free(line);
    X509_free(peer);
    return subject;
}

ClientStream::Status ClientStream::Read(char *into, std::size_t size, std::size_t &count) {
    count = 0;
    if (ssl_ == nullptr) {
        const ssize_t got = ::recv(socket_.get(), into, size, 0);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return Status::Done;
        }
        if (got == 0) return Status::Closed;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Status::WantRead;
        why_ = std::strerror(errno);
        return Status::Failed;
    }
    errno = 0;
    const int result = SSL_read_ex(ssl_, into, size, &count);
    return result == 1 ? Status::Done : Outcome(0);
}

ClientStream::Status ClientStream::Write(const char *bytes, std::size_t size, std::size_t &count) {
    count = 0;
    if (ssl_ == nullptr) {
        const ssize_t sent = ::send(socket_.get(), bytes, size, MSG_NOSIGNAL);
        if (sent >= 0) {
            count = static_cast<std::size_t>(sent);
            return Status::Done;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Status::WantWrite;
        why_ = std::strerror(errno);
        return Status::Failed;
    }
    errno = 0;
    const int result = SSL_write_ex(ssl_, bytes, size, &count);
    return result == 1 ? Status::Done : Outcome(0);
}

bool ClientStream::HasBuffered() const {
    return ssl_ != nullptr && SSL_pending(ssl_) > 0;
}
