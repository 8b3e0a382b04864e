#pragma once
// Command line of kvnet-relay.
#include <optional>
#include <string>
#include <vector>

#include "client_networks.h"

struct Options {
    std::string listenHost = "127.0.0.1";  // loopback unless asked otherwise
    int listenPort = 66;                   // the relay port the library uses by default
    std::string devicePath;                // the serial line to the instruments
    int timeoutMs = 1000;                  // for the reply, from the end of the request
    bool verbose = false;
    std::vector<kvnetrelay::Network> allowed;  // --allow; empty: any address
    std::string logPath;                       // the audit trail's file; empty: stderr
    bool readOnly = false;                     // only frames that read reach the line
    std::string tlsCertificate;                // all three or none: TLS with client certificates
    std::string tlsKey;
    std::string tlsClientCa;
    int idleTimeoutS = 300;  // a connection with nothing to say is closed then; 0: never
    int maxClients = 8;      // connections served at once
    int maxPerAddress = 4;   // of them from one address, so that one host cannot take them all

    bool Tls() const { return !tlsCertificate.empty(); }
};

// Fills `options` from the command line. Nothing when the relay is to run; otherwise the exit
// code, with everything said: 0 after --help or --version, 2 after the line that says what is
// wrong.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);
