// kvnet-relay: the TCP relay server of the KVNet20 instrument network. It owns one serial line
// and carries over it the frames that relay clients (the protocol library's relay link) send
// on TCP, answering each with the instrument's reply or an error code of its own. See --help.
#include <cstdio>
#include <optional>
#include <string>

#include "audit_log.h"
#include "client_stream.h"
#include "common/stop_signals.h"
#include "options.h"
#include "relay_server.h"
#include "serial_line.h"

int main(int argc, char **argv) {
    Options options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options)) return *exitCode;
    std::string error;

    // A stop is taken only while the server waits in its loop, which never blocks elsewhere.
    const sigset_t waitMask = toolsignals::BlockStopSignals();

    SerialLine line(options.devicePath);
    if (!line.Open(error)) {
        std::fprintf(stderr, "kvnet-relay: %s\n", error.c_str());
        return 1;
    }
    AuditLog audit;
    if (!audit.Open(options.logPath, error)) {
        std::fprintf(stderr, "kvnet-relay: %s\n", error.c_str());
        return 1;
    }
    TlsServerContext tls;
    if (options.Tls() &&
        !tls.Load(options.tlsCertificate, options.tlsKey, options.tlsClientCa, error)) {
        std::fprintf(stderr, "kvnet-relay: %s\n", error.c_str());
        return 1;
    }
    RelayServer server(options, line, audit, options.Tls() ? &tls : nullptr);
    std::string address;
    if (!server.Listen(address, error)) {
        std::fprintf(stderr, "kvnet-relay: %s\n", error.c_str());
        return 1;
    }
    if (!server.LoopbackOnly() && options.allowed.empty() && !options.Tls()) {
        std::fprintf(stderr,
                     "kvnet-relay: warning: listening on %s beyond the loopback interface with "
                     "neither --allow nor TLS: any host that reaches this port can send frames "
                     "to the instruments (switch meters off, write service frames, load "
                     "firmware) and nobody is asked who it is\n",
                     address.c_str());
    }
    // The first line on stdout tells a script that the relay listens, and where.
    std::printf("LISTEN %s\n", address.c_str());
    std::fflush(stdout);
    if (options.verbose) {
        std::fprintf(stderr,
                     "kvnet-relay: line %s, reply time-out %d ms, at most %d clients, %d from "
                     "one address, idle time-out %d s\n",
                     options.devicePath.c_str(), options.timeoutMs, options.maxClients,
                     options.maxPerAddress, options.idleTimeoutS);
    }
    return server.Run(waitMask, toolsignals::gStopRequested);
}
