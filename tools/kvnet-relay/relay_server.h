#pragma once
// The relay's TCP side: a listening socket and up to eight clients. Each whole message from a
// client is one exchange on the serial line; exchanges take turns, one per client in each turn,
// so the line carries one frame at a time and a client that sends without pause gets no more of
// it than the others. A client that breaks the protocol is disconnected alone.
//
// Around that: the networks a client may come from, TLS with client certificates, the read-only
// allow-list, and the audit trail of who connected and what was refused.
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit_log.h"
#include "client_stream.h"
#include "options.h"
#include "platform/unique_fd.h"
#include "relay_packets.h"
#include "serial_line.h"

class RelayServer {
public:
    RelayServer(const Options &options, SerialLine &line, AuditLog &audit,
                const TlsServerContext *tls)
        : options_(options), line_(line), audit_(audit), tls_(tls) {}

    // Binds and listens; `address` receives "HOST:PORT" as bound (PORT 0 resolved).
    bool Listen(std::string &address, std::string &error);
    // True when the socket bound listens on a loopback address only.
    bool LoopbackOnly() const { return loopbackOnly_; }

    // Serves until `stopRequested` is set by a signal, which is delivered only while the server
    // waits, with `waitMask`. Returns the exit code.
    int Run(const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested);

private:
    using Clock = std::chrono::steady_clock;

    struct Client {
        Client(platform::detail::UniqueFd socket, const TlsServerContext *tls)
            : stream(std::move(socket), tls) {}
        ClientStream stream;
        kvnetrelay::MessageReader reader;
        std::optional<std::string> next;  // a whole message waiting for the client's turn
        std::string address;
        std::string subject;  // of the client certificate
        int number = 0;
        bool secured = false;  // the handshake is over (at once when plain)
        ClientStream::Status handshakeWants = ClientStream::Status::WantRead;
        Clock::time_point handshakeDeadline;
        Clock::time_point start;
        std::string startStamp;
        int exchanges = 0;
        int refused = 0;
        bool leaving = false;  // disconnected, or to be
        std::string why;       // why it is leaving, when the relay sent it away
    };

    void Accept();
    void Handshake(Client &client);
    // Reads what the client sent, once, and takes a whole message out when there is one.
    void Receive(Client &client);
    // One exchange for the client's waiting message.
    void TakeTurn(Client &client);
    bool Answer(Client &client, const std::string &content);
    bool SendAll(Client &client, const std::string &bytes);
    void TakeNextMessage(Client &client);
    void Leave(Client &client);
    // The poll time-out: 0 while a turn waits, until the first handshake deadline, or none.
    int WaitMs() const;

    const Options &options_;
    SerialLine &line_;
    AuditLog &audit_;
    const TlsServerContext *tls_;
    platform::detail::UniqueFd listener_;
    bool loopbackOnly_ = true;
    std::vector<std::unique_ptr<Client>> clients_;
    int clientsSeen_ = 0;
};
