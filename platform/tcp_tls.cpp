#include "platform/tcp_tls.h"

#include "platform/private_file.h"
#include "platform/tls_common.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace platform::detail {

class TlsSession {
public:
    ~TlsSession();
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    std::string failure;
};

namespace {

bool Given(const char *text) {
    return text != nullptr && *text != '\0';
}

}  // namespace

// OpenSSL writes with write(), which raises SIGPIPE on a connection the server has closed (plain
// sends say MSG_NOSIGNAL), in a handshake, a read or a close notice as well as in a write. Here
// the signal is held back and taken off again, so that a relay that goes away ends the call with
// an error, not the program.
template <typename Write>
void WithoutSigpipe(Write write) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t before;
    sigset_t pendingBefore;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    sigpending(&pendingBefore);
    errno = 0;
    write();
    const int writeErrno = errno;
    if (writeErrno == EPIPE && sigismember(&pendingBefore, SIGPIPE) == 0) {
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = writeErrno;
}

TlsSession::~TlsSession() {
    if (ssl != nullptr) {
        if (SSL_is_init_finished(ssl)) {
            WithoutSigpipe([this] { SSL_shutdown(ssl); });  // a close notice, not awaited
        }
        SSL_free(ssl);
    }
    SSL_CTX_free(context);
    ERR_clear_error();
}

void TlsSessionDeleter::operator()(TlsSession *session) const {
    delete session;
}

TlsSessionPtr NewTlsSession(int fd, const std::string &host, const TcpTlsSettings &settings,
                            std::string &why) {
    TlsSessionPtr session(new TlsSession);
    session->context = SSL_CTX_new(TLS_client_method());
    SSL_CTX *context = session->context;
    if (context == nullptr) {
        why = "TLS cannot be set up: " + QueuedTlsReason("out of memory");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (!Given(settings.caFile)) {
        why = "TLS needs the CA file that signed the server's certificate";
        return nullptr;
    }
    if (SSL_CTX_load_verify_locations(context, settings.caFile, nullptr) != 1) {
        why = std::string("the CA file ") + settings.caFile +
              " cannot be used: " + QueuedTlsReason("unknown reason");
        return nullptr;
    }
    if (Given(settings.certificateFile) || Given(settings.keyFile)) {
        if (!Given(settings.certificateFile) || !Given(settings.keyFile)) {
            why = "TLS needs the client certificate and its key together";
            return nullptr;
        }
        // A key others may read is refused, as the MQTT password file and key are.
        if (!PrivateToOwner("the client key", settings.keyFile, &why)) {
            return nullptr;
        }
        if (SSL_CTX_use_certificate_chain_file(context, settings.certificateFile) != 1) {
            why = std::string("the client certificate ") + settings.certificateFile +
                  " cannot be used: " + QueuedTlsReason("unknown reason");
            return nullptr;
        }
        if (SSL_CTX_use_PrivateKey_file(context, settings.keyFile, SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(context) != 1) {
            why = std::string("the client key ") + settings.keyFile +
                  " cannot be used: " + QueuedTlsReason("unknown reason");
            return nullptr;
        }
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    session->ssl = SSL_new(context);
    SSL *ssl = session->ssl;
    if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
        why = "TLS cannot be set up: " + QueuedTlsReason("out of memory");
        return nullptr;
    }
    // The certificate must name the host the program asked for.
    X509_VERIFY_PARAM *check = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool named = IsIpAddress(host)
                           ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) == 1
                           : X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0) == 1 &&
                                 SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    if (!named) {
        why = "TLS cannot check the name " + host;
        return nullptr;
    }
    SSL_set_connect_state(ssl);
    return session;
}

namespace {

TlsStep StepOutcome(TlsSession &session, int result) {
    switch (SSL_get_error(session.ssl, result)) {
    case SSL_ERROR_WANT_READ: return TlsStep::WantRead;
    case SSL_ERROR_WANT_WRITE: return TlsStep::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return TlsStep::Closed;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            if (errno == 0) {
                session.failure = "the server closed the connection";
                return TlsStep::Closed;
            }
            session.failure = std::strerror(errno);
            return TlsStep::Failed;
        }
        break;
    default: break;
    }
    const long verified = SSL_get_verify_result(session.ssl);
    if (!SSL_is_init_finished(session.ssl) && verified != X509_V_OK) {
        session.failure = std::string("the server's certificate is not trusted: ") +
                          X509_verify_cert_error_string(verified);
        ERR_clear_error();
        return TlsStep::Failed;
    }
    const std::string reason = QueuedTlsReason("TLS failed");
    // An alert from the server during or right after the handshake is its verdict on ours.
    session.failure = reason.find("alert") != std::string::npos
                          ? "the server refused this client's certificate: " + reason
                          : "TLS failed: " + reason;
    return TlsStep::Failed;
}

}  // namespace

TlsStep TlsHandshake(TlsSession &session) {
    int result = 0;
    WithoutSigpipe([&] { result = SSL_do_handshake(session.ssl); });
    return result == 1 ? TlsStep::Done : StepOutcome(session, result);
}

bool TlsServerVerdictFollows(const TlsSession &session) {
    return SSL_version(session.ssl) >= TLS1_3_VERSION;
}

TlsStep TlsRead(TlsSession &session, void *buffer, std::size_t count, std::size_t &got) {
    got = 0;
    int result = 0;
    // A read may write too (an answer the protocol owes the server).
    WithoutSigpipe([&] { result = SSL_read_ex(session.ssl, buffer, count, &got); });
    return result == 1 ? TlsStep::Done : StepOutcome(session, 0);
}

TlsStep TlsPeek(TlsSession &session, void *buffer, std::size_t count, std::size_t &got) {
    got = 0;
    int result = 0;
    WithoutSigpipe([&] { result = SSL_peek_ex(session.ssl, buffer, count, &got); });
    return result == 1 ? TlsStep::Done : StepOutcome(session, 0);
}

TlsStep TlsWrite(TlsSession &session, const void *buffer, std::size_t count, std::size_t &sent) {
    sent = 0;
    int result = 0;
    WithoutSigpipe([&] { result = SSL_write_ex(session.ssl, buffer, count, &sent); });
    return result == 1 ? TlsStep::Done : StepOutcome(session, 0);
}

bool TlsPending(const TlsSession &session) {
    return SSL_pending(session.ssl) > 0;
}

const std::string &TlsFailure(const TlsSession &session) {
    return session.failure;
}

}  // namespace platform::detail
