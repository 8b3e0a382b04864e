#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

constexpr int kMaxMeters = 250;

template <typename Number>
bool parse_number(std::string_view text, Number &value)
{
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

template <typename Number>
bool parse_in_range(std::string_view text, Number low, Number high, Number &value)
{
    Number parsed{};
    if (!parse_number(text, parsed) || !(parsed >= low && parsed <= high))
        return false;
    value = parsed;
    return true;
}

bool takes_value(std::string_view name)
{
    constexpr std::array<std::string_view, 12> kWithValue = {
        "--link", "--device", "--address", "--meters",   "--rate",    "--baud",
        "--serial", "--seed", "--duration", "--drop", "--corrupt", "--garbage"};
    return std::find(kWithValue.begin(), kWithValue.end(), name) != kWithValue.end();
}

bool valid_serial(std::string_view text)
{
    if (text.size() != gkm724sim::kSerialTextLength)
        return false;
    for (char c : text)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

} // namespace

const char *usage_text()
{
    return "Usage: gkm724-sim [options]\n"
           "Simulates a GKM724 ZigBee coordinator with VIR721 gas meters on a serial line.\n"
           "\n"
           "Line:\n"
           "  --pty             create a pseudo-terminal (default) and print its slave path on\n"
           "                    stdout as the first line: \"PTY /dev/pts/N\"\n"
           "  --link PATH       also make a symlink PATH to the line (removed at exit)\n"
           "  --device PATH     use an existing tty instead (raw, 38400 8N1); the first\n"
           "                    line on stdout is then \"TTY PATH\" once it is open\n"
           "  --baud B          pace the output at B bit/s, 10 bits a byte (default: no pacing)\n"
           "  --echo            send back every byte received, as some radio modems do\n"
           "\n"
           "Coordinator and meters:\n"
           "  --address N       network address of the coordinator, 1..255 (default 40)\n"
           "  --serial TEXT     its serial number, 8 characters (default GK724001)\n"
           "  --meters N        number of meters, 0..250 (default 3)\n"
           "  --rate R          records per second per meter (default 0.5)\n"
           "  --always-full     keep the record queue full: for throughput measurements\n"
           "  --seed N          seed of the meters' identities and values (default 1)\n"
           "\n"
           "Faults (rates 0..1, drawn per request for the coordinator):\n"
           "  --drop R          ignore the request\n"
           "  --corrupt R       alter one character of the reply\n"
           "  --garbage R       put 1..8 noise bytes before the reply\n"
           "\n"
           "Run:\n"
           "  --duration S      exit after S seconds (default: run until SIGTERM/SIGINT)\n"
           "  --quiet           no messages on stderr\n"
           "  --help            this text\n"
           "\n"
           "The queue holds 256 records; beyond that the oldest is dropped (counted at exit).\n"
           "A record leaves the queue when it is sent. A record request on an empty queue\n"
           "gets status 13 (hex); a power command for an unknown meter address status 12,\n"
           "malformed request data status 11 and an unknown command status 10. A meter that\n"
           "is switched off keeps reporting, with measuring flag clear and zero samples.\n";
}

ParseOutcome parse_options(int argc, char **argv, Options &options, std::string &error)
{
    gkm724sim::CoordinatorConfig &coordinator = options.sim.coordinator;
    bool pty_asked = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        std::string_view value;
        bool has_value = false;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            has_value = true;
        }
        if (takes_value(name) && !has_value) {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return ParseOutcome::Error;
            }
            value = argv[++i];
        }
        auto bad_value = [&](const char *expected) {
            error = std::string(name) + ": expected " + expected + ", not \"" +
                    std::string(value) + "\"";
            return ParseOutcome::Error;
        };

        if (name == "--help" || name == "-h") {
            return ParseOutcome::Help;
        } else if (name == "--pty") {
            pty_asked = true;
        } else if (name == "--echo") {
            options.sim.echo = true;
        } else if (name == "--always-full") {
            coordinator.always_full = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--link") {
            if (value.empty())
                return bad_value("a path");
            options.link_path = value;
        } else if (name == "--device") {
            if (value.empty())
                return bad_value("a path");
            options.use_device = true;
            options.device_path = value;
        } else if (name == "--address") {
            int address = 0;
            if (!parse_in_range(value, 1, 255, address))
                return bad_value("1..255");
            coordinator.address = static_cast<std::uint8_t>(address);
        } else if (name == "--meters") {
            if (!parse_in_range(value, 0, kMaxMeters, coordinator.meter_count))
                return bad_value("0..250");
        } else if (name == "--rate") {
            if (!parse_in_range(value, 0.0, 1000.0, coordinator.records_per_second))
                return bad_value("0..1000 records per second");
        } else if (name == "--baud") {
            if (!parse_in_range(value, 1.0, 1e8, options.baud))
                return bad_value("a rate in bit/s");
        } else if (name == "--serial") {
            if (!valid_serial(value))
                return bad_value("8 printable characters");
            coordinator.serial_text = value;
        } else if (name == "--seed") {
            if (!parse_number(value, coordinator.seed))
                return bad_value("a whole number");
        } else if (name == "--duration") {
            if (!parse_in_range(value, 0.001, 1e9, options.duration))
                return bad_value("seconds above 0");
        } else if (name == "--drop" || name == "--corrupt" || name == "--garbage") {
            double &rate = name == "--drop"      ? options.sim.faults.drop
                           : name == "--corrupt" ? options.sim.faults.corrupt
                                                 : options.sim.faults.garbage;
            if (!parse_in_range(value, 0.0, 1.0, rate))
                return bad_value("a rate 0..1");
        } else {
            error = "unknown option " + std::string(argv[i]);
            return ParseOutcome::Error;
        }
    }
    if (pty_asked && options.use_device) {
        error = "--pty and --device exclude each other";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}
