#include "platform/mqtt_tls.h"

#include "platform/tls_common.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform::detail {

namespace {

// Where the system's CAs are, for mqtts:// with no CA file of its own.
constexpr const char *kSystemCaFolder = "/etc/ssl/certs";

MqttTls *TlsOf(const SSL *ssl) {
    return static_cast<MqttTls *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), 0));
}

}  // namespace

std::unique_ptr<MqttTls> MqttTls::Make(const MqttEndpoint &endpoint, std::string &why) {
    std::unique_ptr<MqttTls> tls(new MqttTls);
    tls->host_ = endpoint.host;
    tls->hostIsAddress_ = IsIpAddress(endpoint.host);
    tls->context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX *context = tls->context_;
    if (context == nullptr) {
        why = "TLS cannot be set up: " + QueuedTlsReason("out of memory");
        return nullptr;
    }
    SSL_CTX_set_app_data(context, tls.get());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    const bool ownCa = !endpoint.caFile.empty();
    if (SSL_CTX_load_verify_locations(context, ownCa ? endpoint.caFile.c_str() : nullptr,
                                      ownCa ? nullptr : kSystemCaFolder) != 1) {
        why = "the TLS files were refused: the CA " +
              (ownCa ? endpoint.caFile : std::string(kSystemCaFolder)) +
              " cannot be used: " + QueuedTlsReason("unknown reason");
        return nullptr;
    }
    if (!endpoint.certFile.empty() &&
        (SSL_CTX_use_certificate_chain_file(context, endpoint.certFile.c_str()) != 1 ||
         SSL_CTX_use_PrivateKey_file(context, endpoint.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
         SSL_CTX_check_private_key(context) != 1)) {
        why = "the TLS files were refused: the client certificate " + endpoint.certFile +
              " or its key cannot be used: " + QueuedTlsReason("unknown reason");
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, OnVerify);
    // Every session made from the context inherits its check: the name the user gave.
    X509_VERIFY_PARAM *check = SSL_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool named = tls->hostIsAddress_
                           ? X509_VERIFY_PARAM_set1_ip_asc(check, endpoint.host.c_str()) == 1
                           : X509_VERIFY_PARAM_set1_host(check, endpoint.host.c_str(), 0) == 1;
    if (!named) {
        why = "TLS cannot check the name " + endpoint.host;
        return nullptr;
    }
    SSL_CTX_set_info_callback(context, OnInfo);
    return tls;
}

MqttTls::~MqttTls() {
    SSL_CTX_free(context_);
}

void MqttTls::NewConnection() {
    socketErrorAtStart_ = 0;
    certificateProblem_.clear();
}

void MqttTls::OnInfo(const SSL *ssl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) == 0) return;
    MqttTls &tls = *TlsOf(ssl);
    auto *session = const_cast<SSL *>(ssl);
    // The name, not the address libmosquitto was given; none for an address (RFC 6066).
    char *name = tls.hostIsAddress_ ? nullptr : const_cast<char *>(tls.host_.c_str());
    SSL_set_tlsext_host_name(session, name);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
        tls.socketErrorAtStart_ = error;
    }
}

int MqttTls::OnVerify(int preverified, X509_STORE_CTX *store) {
    if (preverified == 0) {
        const auto *ssl = static_cast<const SSL *>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        MqttTls &tls = *TlsOf(ssl);
        if (tls.certificateProblem_.empty()) {
            tls.certificateProblem_ =
                X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
        }
    }
    return preverified;
}

TlsStep MqttTls::Outcome(SSL *ssl, int result, std::string &why) {
    switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ: return TlsStep::WantRead;
    case SSL_ERROR_WANT_WRITE: return TlsStep::WantWrite;
    case SSL_ERROR_ZERO_RETURN: why = "the broker closed the connection"; return TlsStep::Failed;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            why = errno == 0 ? "the broker closed the connection" : std::strerror(errno);
            return TlsStep::Failed;
        }
        break;
    default: break;
    }
    why = QueuedTlsReason("TLS failed");
    if (!certificateProblem_.empty()) why += " (" + certificateProblem_ + ")";
    return TlsStep::Failed;
}

TlsStep MqttTls::Handshake(SSL *ssl, std::string &why) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(ssl);
    return result == 1 ? TlsStep::Done : Outcome(ssl, result, why);
}

bool MqttTls::VerdictFollows(SSL *ssl) {
    return SSL_version(ssl) >= TLS1_3_VERSION;
}

TlsStep MqttTls::TakeVerdict(SSL *ssl, std::string &why) {
    ERR_clear_error();
    errno = 0;
    char first = 0;
    std::size_t got = 0;
    if (SSL_peek_ex(ssl, &first, 1, &got) == 1) return TlsStep::Done;
    return Outcome(ssl, 0, why);
}

}  // namespace platform::detail
