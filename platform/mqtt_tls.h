// TLS of the MQTT client, on OpenSSL: the context from which libmosquitto makes each
// connection's session (MOSQ_OPT_SSL_CTX), and the steps of the handshake and of the broker's
// verdict on this client, which the client's network thread takes before it hands the
// connection to libmosquitto's loop. Inside the run-time layer only.
//
// The client gives libmosquitto each of the broker's addresses in turn as numeric text, so that
// libmosquitto itself would check the broker's certificate against that text and send it as the
// server name. The context checks it against the CA and against the host name of the broker's
// URL instead (the IP address, when the URL gives one), and puts that name in the server name
// indication, whatever libmosquitto set.
#pragma once

#include <memory>
#include <string>

#include "platform/mqtt_settings.h"
#include "platform/tcp_tls.h"

struct ssl_ctx_st;
struct ssl_st;
struct x509_store_ctx_st;

namespace platform::detail {

class MqttTls {
public:
    // The context for `endpoint`'s host and TLS files (the system's CAs when it names no CA
    // file); null with the reason in words when a file cannot be used.
    static std::unique_ptr<MqttTls> Make(const MqttEndpoint &endpoint, std::string &why);
    ~MqttTls();
    MqttTls(const MqttTls &) = delete;
    MqttTls &operator=(const MqttTls &) = delete;

    ssl_ctx_st *Context() const { return context_; }

    // Forgets what the previous connection noted.
    void NewConnection();
    // The error the connection's socket held when its handshake began, 0 for none. A connect
    // refused at once fails before the handshake's first write, which would take the error
    // unseen; it is noted here first.
    int SocketErrorAtStart() const { return socketErrorAtStart_; }
    // Why the broker's certificate was not taken, in OpenSSL's words ("hostname mismatch",
    // "certificate has expired"); "" when it was, or was not looked at.
    const std::string &CertificateProblem() const { return certificateProblem_; }

    // One step of the handshake on `ssl`; on Failed, `why` says why in words.
    TlsStep Handshake(ssl_st *ssl, std::string &why);
    // True when the session speaks TLS 1.3, where the broker judges this client's certificate
    // (or its lack of one) only after the client's handshake is over: its refusal comes as the
    // first thing to read, and must be read before anything is written, for a broker that
    // closes on a refusal resets the connection, and the refusal is lost, when data comes after.
    static bool VerdictFollows(ssl_st *ssl);
    // Reads what came after the handshake without taking application data: WantRead when it
    // was the session's own (tickets), Failed with the broker's refusal in `why`.
    TlsStep TakeVerdict(ssl_st *ssl, std::string &why);

private:
    MqttTls() = default;
    static void OnInfo(const ssl_st *ssl, int where, int result);
    static int OnVerify(int preverified, x509_store_ctx_st *store);
    TlsStep Outcome(ssl_st *ssl, int result, std::string &why);

    ssl_ctx_st *context_ = nullptr;
    std::string host_;
    bool hostIsAddress_ = false;
    int socketErrorAtStart_ = 0;
    std::string certificateProblem_;
};

}  // namespace platform::detail
