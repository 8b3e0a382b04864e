#pragma once
// The relay's TCP side: a listening socket and its clients, served from one poll loop that never
// blocks. Each whole message from a client is one exchange on the serial line, which carries one
// frame at a time; the clients share the line's time as LineShare says, and the loop goes on
// accepting, reading and answering while an exchange waits for its instrument. A client that
// breaks the protocol is disconnected alone.
//
// Around that: the networks a client may come from, the number of clients in all and from one
// address, deadlines for a message begun, a reply to be taken and a connection with nothing to
// say, TLS with client certificates, the read-only allow-list, and the audit trail of who
// connected, who was sent away and what was refused.
//
// The server's work is split by concern: relay_server.cpp the loop and its waits,
// relay_admission.cpp who comes in and who leaves, relay_exchanges.cpp the messages and the line.
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit_log.h"
#include "client_networks.h"
#include "client_stream.h"
#include "line_share.h"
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
        std::optional<std::string> next;  // a whole message waiting for the line
        Clock::time_point waitingSince;   // of `next`
        bool onTheLine = false;           // its message is being exchanged
        std::string outbox;               // the reply, or what of it the client has not taken
        Clock::time_point outboxSince;
        ClientStream::Status outboxWants = ClientStream::Status::WantWrite;
        // When the relay began to wait for the rest of a message begun.
        std::optional<Clock::time_point> messageBegun;
        Clock::time_point lastActivity;  // its last bytes, its last reply, or the connection
        std::string address;
        kvnetrelay::AddressBytes host{};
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

    // relay_admission.cpp
    // Takes every connection waiting in the listen queue: in, or answered and closed at once.
    void AcceptWaiting(Clock::time_point now);
    // Why there is no room for a client from `host`; "" when there is.
    std::string NoRoomFor(const kvnetrelay::AddressBytes &host) const;
    void Refuse(platform::detail::UniqueFd socket, const std::string &address,
                const std::string &why) const;
    void Handshake(Client &client, Clock::time_point now);
    void Leave(Client &client);

    // relay_exchanges.cpp
    // Reads what the client sent, once, and takes what it can of it.
    void Receive(Client &client, Clock::time_point now);
    // Sends what waits in the outbox, and takes the client's next message once it is empty.
    void Pump(Client &client, Clock::time_point now);
    // Takes one whole message off the reader: to `next`, or refused at once. False when there
    // is none (or the client broke the protocol).
    bool TakeMessage(Client &client, Clock::time_point now);
    void Flush(Client &client, Clock::time_point now);
    void Queue(Client &client, std::string reply, Clock::time_point now);
    // Puts the next waiting message on a free line, as LineShare chooses.
    void StartExchanges(Clock::time_point now);
    // Gives the line up when its client is out of good standing, a client in it waits, and the
    // reply has not begun within LineShare::kYieldAfter.
    void YieldIfDue(Clock::time_point now);
    void FinishExchange(Clock::time_point now);
    std::vector<kvnetrelay::LineShare::Waiting> WaitingClients() const;
    Client *FindClient(int number) const;

    // relay_server.cpp
    // Sends away whoever has passed a deadline.
    void EnforceDeadlines(Clock::time_point now);
    // Whether the relay waits for the client to send (nothing of its is waiting or under way).
    static bool Listening(const Client &client);
    // The poll time-out: until the soonest deadline; -1 for none.
    int WaitMs(Clock::time_point now) const;

    const Options &options_;
    SerialLine &line_;
    AuditLog &audit_;
    const TlsServerContext *tls_;
    platform::detail::UniqueFd listener_;
    bool loopbackOnly_ = true;
    std::vector<std::unique_ptr<Client>> clients_;
    int clientsSeen_ = 0;
    kvnetrelay::LineShare share_;
    int lineOwner_ = 0;  // the number of the client whose exchange is on the line
    Clock::time_point exchangeStart_;
    std::size_t exchangeBytes_ = 0;
    Clock::time_point acceptPausedUntil_;  // out of descriptors for a moment
};
