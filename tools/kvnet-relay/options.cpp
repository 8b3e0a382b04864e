#include "options.h"

#include <charconv>
#include <string_view>

#include "cli/cli.h"

namespace {

bool ParseInt(std::string_view text, int low, int high, int &value) {
    int parsed = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || stop != end || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// "[HOST:]PORT"; a host in brackets may hold colons ("[::1]:5020").
bool ParseListen(std::string_view text, Options &options) {
    std::string_view host;
    std::string_view port = text;
    const auto colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        if (host.empty()) return false;
    }
    if (!ParseInt(port, 0, 65535, options.listenPort)) return false;
    if (!host.empty()) options.listenHost = std::string(host);
    return true;
}

gkmcli::ProgramText ProgramText() {
    return {
        .name = "kvnet-relay",
        .forms = {"--device PATH [OPTION]..."},
        .summary =
            "TCP relay server of the KVNet20 instrument network: owns one serial line to the\n"
            "instruments and carries the frames of relay clients over it, one exchange at a\n"
            "time. The first line on stdout is \"LISTEN HOST:PORT\" once the relay listens.",
        .epilogue =
            "Protocol:\n"
            "  A client sends \"b\", 4 hexadecimal digits L (at most 03FA = 1018) and L\n"
            "  bytes of frame content; the relay writes FF FF 00, the content and 01 to the\n"
            "  line and answers \"b\", 4 digits and the content of the instrument's reply\n"
            "  (the bytes between its 00 and 01; a frame equal to the request is its echo\n"
            "  and is skipped), or \"c0004\" and an error code:\n"
            "  0001  the serial line is unavailable (cannot be opened, or failed)\n"
            "  0002  the frame could not be written to the line in time\n"
            "  0003  no reply: no start byte within the time-out\n"
            "  0004  reply incomplete: no end byte within the time-out\n"
            "  0005  reply too long: more than 1024 bytes between start and end byte\n"
            "  0006  refused: the relay is read-only and the frame is not one that reads\n"
            "  0007  no room: more clients than --max-clients or --max-per-address allow\n"
            "  A client that sends anything else (another letter, bad length digits, a\n"
            "  length over 1018) is disconnected; other clients are not affected.\n"
            "\n"
            "Sharing the line:\n"
            "  The line carries one exchange at a time, and the clients share its time,\n"
            "  not turns. Each has a budget of 250 ms of line time a second; the client\n"
            "  whose exchanges held the line least of late goes first. A client whose\n"
            "  frame went unanswered in the last 10 s goes after the others, and so does a\n"
            "  new one, none of whose frames has been answered yet, after those that\n"
            "  have. The exchange of such a client gives the line up after 100 ms without\n"
            "  the start of a reply when a client before it waits (the frame is answered\n"
            "  0003), so frames to an instrument that never answers cost a station at\n"
            "  most that, not the whole --timeout. A client alone is served at once.\n"
            "\n"
            "Limits:\n"
            "  A connection beyond --max-clients, or beyond --max-per-address from one\n"
            "  address, is answered 0007 and closed at once (on a TLS relay closed without\n"
            "  a word). A message begun must be whole within 2 s, a reply taken within\n"
            "  2 s and a TLS handshake done within 5 s; a connection that sends nothing\n"
            "  for --idle-timeout is closed. Each is logged.\n"
            "\n"
            "Security:\n"
            "  Nothing in the relay messages says who sends them. A relay that listens\n"
            "  beyond the loopback interface should let in only known networks (--allow)\n"
            "  and known stations (--tls-cert, --tls-key, --tls-client-ca: TLS 1.2 or\n"
            "  newer, and only clients whose certificate the CA signed); inside TLS the\n"
            "  messages are the same. --read-only lets through identification, the\n"
            "  queue's size and other reads, and answers everything else with 0006: the\n"
            "  record fetch (it takes the record off the coordinator's queue, away from\n"
            "  the station that records it), the power command, writes, service frames,\n"
            "  the upgrade loader. Observers get the records from the station's MQTT\n"
            "  broker, not from a second poller.\n"
            "  Every connection (address, certificate subject, start and end) and every\n"
            "  refusal is logged, time-stamped, on stderr or in the --log file.\n"
            "\n"
            "Exit status:\n"
            "  0 after SIGINT or SIGTERM, 1 when the line, the socket, the log or the TLS\n"
            "  files cannot be opened, 2 for a bad command line.",
    };
}

}  // namespace

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    CLI::App app;
    gkmcli::AddValueOption(
        app, "--device", "PATH", "a path",
        [&options](const std::string &value) {
            options.devicePath = value;
            return !value.empty();
        },
        "the serial line (raw, 38400 8N1), e.g. /dev/ttyUSB0 or "
        "the pty of gkm724-sim")
        ->required();
    gkmcli::AddValueOption(
        app, "--listen", "[HOST:]PORT", "[HOST:]PORT with PORT 0..65535",
        [&options](const std::string &value) { return ParseListen(value, options); },
        "where to listen (default 127.0.0.1:66); without HOST only "
        "the loopback interface; PORT 0 takes any free port. Ports "
        "below 1024 need privileges.");
    gkmcli::AddValueOption(
        app, "--timeout", "MS", "1..60000 ms",
        [&options](const std::string &value) {
            return ParseInt(value, 1, 60000, options.timeoutMs);
        },
        "time for the instrument's reply after the request has "
        "been written, 1..60000 ms (default 1000; the client waits "
        "2 s)");
    gkmcli::AddValueOption(
        app, "--allow", "CIDR", "an IPv4 or IPv6 network such as 192.168.1.0/24 or fd00::/8",
        [&options](const std::string &value) {
            kvnetrelay::Network network;
            if (!kvnetrelay::ParseNetwork(value, network)) return false;
            options.allowed.push_back(network);
            return true;
        },
        "let in clients from this network only (repeatable; an address alone is one host); "
        "others are disconnected at once and logged");
    gkmcli::AddValueOption(
        app, "--log", "FILE", "a file name",
        [&options](const std::string &value) {
            options.logPath = value;
            return !value.empty();
        },
        "append the audit lines (connections, refusals) to FILE instead of stderr");
    gkmcli::AddValueOption(
        app, "--idle-timeout", "S", "0..86400 s",
        [&options](const std::string &value) {
            return ParseInt(value, 0, 86400, options.idleTimeoutS);
        },
        "close a connection that has sent nothing for S seconds (default 300; 0: never)");
    // Each client holds a descriptor; the bound keeps them well under the usual limit of 1024.
    gkmcli::AddValueOption(
        app, "--max-clients", "N", "1..500",
        [&options](const std::string &value) {
            return ParseInt(value, 1, 500, options.maxClients);
        },
        "serve at most N connections at once (default 8); more are answered 0007 and closed");
    gkmcli::AddValueOption(
        app, "--max-per-address", "N", "1..500",
        [&options](const std::string &value) {
            return ParseInt(value, 1, 500, options.maxPerAddress);
        },
        "of those, at most N from one address (default 4)");
    app.add_flag("--read-only", options.readOnly,
                 "let only frames that read through (identify, the queue's size, values); "
                 "refuse with error 0006 everything that changes an instrument, the record "
                 "fetch included");
    CLI::Option *certificate = gkmcli::AddValueOption(
        app, "--tls-cert", "FILE", "a PEM file",
        [&options](const std::string &value) {
            options.tlsCertificate = value;
            return !value.empty();
        },
        "speak TLS with this certificate (PEM, chain allowed)");
    CLI::Option *key = gkmcli::AddValueOption(
        app, "--tls-key", "FILE", "a PEM file",
        [&options](const std::string &value) {
            options.tlsKey = value;
            return !value.empty();
        },
        "the private key of --tls-cert (PEM)");
    CLI::Option *clientCa = gkmcli::AddValueOption(
        app, "--tls-client-ca", "FILE", "a PEM file",
        [&options](const std::string &value) {
            options.tlsClientCa = value;
            return !value.empty();
        },
        "let in only TLS clients whose certificate this CA signed");
    certificate->needs(key)->needs(clientCa);
    key->needs(certificate);
    clientCa->needs(certificate);
    app.add_flag("--verbose", options.verbose, "one line on stderr per exchange, and per client");
    gkmcli::DescribeProgram(app, ProgramText());
    return gkmcli::ParseCommandLine(app, argc, argv, 2);
}
