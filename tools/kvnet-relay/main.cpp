// kvnet-relay: the TCP relay server of the KVNet20 instrument network. It owns one serial line
// and carries over it the frames that relay clients (the protocol library's relay link) send
// on TCP, answering each with the instrument's reply or an error code of its own. See --help.
#include <csignal>
#include <cstdio>
#include <string>

#include "options.h"
#include "relay_server.h"
#include "serial_line.h"

namespace {

volatile std::sig_atomic_t g_stop_requested = 0;

void RequestStop(int) { g_stop_requested = 1; }

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
    case ParseOutcome::Help:
        std::fputs(UsageText(), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "kvnet-relay: %s (see --help)\n", error.c_str());
        return 2;
    case ParseOutcome::Run:
        break;
    }

    // The stop signals stay blocked except while the server waits for clients, so a stop can
    // never slip in between checking the flag and going to sleep; an exchange under way ends
    // first (it is bounded by the reply time-out).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigset_t wait_mask;
    sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
    sigdelset(&wait_mask, SIGINT);
    sigdelset(&wait_mask, SIGTERM);
    struct sigaction on_stop {};
    on_stop.sa_handler = RequestStop;
    sigemptyset(&on_stop.sa_mask);
    sigaction(SIGINT, &on_stop, nullptr);
    sigaction(SIGTERM, &on_stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SerialLine line(options.device_path);
    if (!line.Open(error)) {
        std::fprintf(stderr, "kvnet-relay: %s\n", error.c_str());
        return 1;
    }
    RelayServer server(options, line);
    std::string address;
    if (!server.Listen(address, error)) {
        std::fprintf(stderr, "kvnet-relay: %s\n", error.c_str());
        return 1;
    }
    // The first line on stdout tells a script that the relay listens, and where.
    std::printf("LISTEN %s\n", address.c_str());
    std::fflush(stdout);
    if (options.verbose) {
        std::fprintf(stderr, "kvnet-relay: line %s, reply time-out %d ms\n", options.device_path.c_str(),
                     options.timeout_ms);
    }
    return server.Run(wait_mask, g_stop_requested);
}
