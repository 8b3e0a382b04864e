#include "options.h"

#include <charconv>
#include <string_view>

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
    if (!ParseInt(port, 0, 65535, options.listen_port)) return false;
    if (!host.empty()) options.listen_host = std::string(host);
    return true;
}

}  // namespace

const char *UsageText() {
    return "Usage: kvnet-relay --device PATH [options]\n"
           "TCP relay server of the KVNet20 instrument network: owns one serial line to the\n"
           "instruments and carries the frames of relay clients over it, one exchange at a time.\n"
           "\n"
           "  --device PATH         the serial line (raw, 38400 8N1), e.g. /dev/ttyUSB0 or the\n"
           "                        pty of gkm724-sim\n"
           "  --listen [HOST:]PORT  where to listen (default 127.0.0.1:66); without HOST only\n"
           "                        the loopback interface; PORT 0 takes any free port. Ports\n"
           "                        below 1024 need privileges.\n"
           "  --timeout MS          time for the instrument's reply after the request has been\n"
           "                        written, 1..60000 ms (default 1000; the client waits 2 s)\n"
           "  --verbose             one line on stderr per exchange, and per client\n"
           "  --help                this text\n"
           "\n"
           "The first line on stdout is \"LISTEN HOST:PORT\" once the relay listens.\n"
           "\n"
           "Protocol: a client sends \"b\", 4 hexadecimal digits L (at most 03FA = 1018) and L bytes\n"
           "of frame content; the relay writes FF FF 00, the content and 01 to the line and\n"
           "answers \"b\", 4 digits and the content of the instrument's reply (the bytes between\n"
           "its 00 and 01; a frame equal to the request is its echo and is skipped), or \"c0004\"\n"
           "and an error code:\n"
           "  0001  the serial line is unavailable (cannot be opened, or failed)\n"
           "  0002  the frame could not be written to the line in time\n"
           "  0003  no reply: no start byte within the time-out\n"
           "  0004  reply incomplete: no end byte within the time-out\n"
           "  0005  reply too long: more than 1024 bytes between start and end byte\n"
           "A client that sends anything else (another letter, bad length digits, a length over\n"
           "1018) is disconnected; other clients are not affected. Up to 8 clients may be\n"
           "connected; their exchanges take turns on the line.\n"
           "\n"
           "Exit: 0 after SIGINT or SIGTERM, 1 when the line or the socket cannot be opened,\n"
           "2 for a bad command line.\n";
}

ParseOutcome ParseOptions(int argc, char **argv, Options &options, std::string &error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") return ParseOutcome::Help;
        if (name == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (name != "--device" && name != "--listen" && name != "--timeout") {
            error = "unknown option " + std::string(name);
            return ParseOutcome::Error;
        }
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return ParseOutcome::Error;
        }
        const std::string_view value = argv[++i];
        bool good = true;
        if (name == "--device") {
            options.device_path = std::string(value);
            good = !value.empty();
        } else if (name == "--listen") {
            good = ParseListen(value, options);
        } else {
            good = ParseInt(value, 1, 60000, options.timeout_ms);
        }
        if (!good) {
            error = "bad value for " + std::string(name) + ": " + std::string(value);
            return ParseOutcome::Error;
        }
    }
    if (options.device_path.empty()) {
        error = "--device is required";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}
