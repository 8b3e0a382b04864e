#pragma once
// The relay's TCP side: a listening socket and up to eight clients. Each whole message from a
// client is one exchange on the serial line; exchanges take turns, so the line carries one
// frame at a time. A client that breaks the protocol is disconnected alone.
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "platform/unique_fd.h"
#include "relay_packets.h"
#include "serial_line.h"

class RelayServer {
public:
    RelayServer(const Options &options, SerialLine &line) : options_(options), line_(line) {}

    // Binds and listens; `address` receives "HOST:PORT" as bound (PORT 0 resolved).
    bool Listen(std::string &address, std::string &error);

    // Serves until `stopRequested` is set by a signal, which is delivered only while the server
    // waits, with `waitMask`. Returns the exit code.
    int Run(const sigset_t &waitMask, const volatile std::sig_atomic_t &stopRequested);

private:
    struct Client {
        platform::detail::UniqueFd socket;
        kvnetrelay::MessageReader reader;
        int number = 0;
        bool leaving = false;  // disconnected, or to be
    };

    void Accept();
    // Reads what the client sent and answers each whole message; false when the client is to go.
    bool Serve(Client &client);
    bool Answer(Client &client, const std::string &content);
    bool SendAll(const Client &client, const std::string &bytes);

    const Options &options_;
    SerialLine &line_;
    platform::detail::UniqueFd listener_;
    std::vector<std::unique_ptr<Client>> clients_;
    int clientsSeen_ = 0;
};
