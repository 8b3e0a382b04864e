#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "sim_core/civil_time.h"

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

// A whole number written in decimal or, with 0x in front, in hexadecimal: codes read better in
// hex (--type-code 0x0179).
bool parse_code(std::string_view text, std::uint64_t high, std::uint64_t &value)
{
    std::uint64_t parsed = 0;
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    if (hex)
        text.remove_prefix(2);
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed, hex ? 16 : 10);
    if (text.empty() || error != std::errc() || stop != end || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool takes_value(std::string_view name)
{
    constexpr std::array<std::string_view, 23> kWithValue = {
        "--link",         "--device",      "--address",      "--meters",      "--rate",
        "--baud",         "--serial",      "--seed",         "--duration",    "--drop",
        "--garble",       "--corrupt",     "--garbage",      "--delay",       "--delay-share",
        "--type-code",    "--firmware",    "--restart-code", "--basic-value", "--subordinates",
        "--date-time",    "--service-password", "--service-turnaround"};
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
           "  --pty             create a pseudo-terminal (default) and print the path of its\n"
           "                    slave side on stdout as the first line, e.g. /dev/pts/3\n"
           "  --link PATH       also make a symlink PATH to the line (removed at exit)\n"
           "  --device PATH     use an existing tty instead (raw, 38400 8N1); its path is then\n"
           "                    the first line on stdout, once it is open\n"
           "  --baud B          pace the output at B bit/s, 10 bits a byte (default: no pacing)\n"
           "  --echo            send back every byte received, as some radio modems do\n"
           "  --lowercase       write the letters of hexadecimal fields in lower case\n"
           "\n"
           "Coordinator (standard commands):\n"
           "  --address N       network address, 1..255 (default 40)\n"
           "  --type-code N     type code, 0..0xFFFF (default 0x0179)\n"
           "  --serial TEXT     serial number, 8 characters (default GK724001)\n"
           "  --date-time TEXT  clock at start, \"DD-MM-YY HH:MM:SS\" (default: the local time)\n"
           "  --firmware N      firmware version, 0..0xFFFF (default 0x0102)\n"
           "  --basic-value X   basic value, a real number (default 0)\n"
           "  --subordinates N  subordinate devices reported, 0..255 (default: one per meter)\n"
           "  --restart-code N  restart code, 0..0xFF (default 0x01, power-on reset)\n"
           "  Numbers may be given in hexadecimal with 0x in front.\n"
           "\n"
           "Service frames and upgrade loader:\n"
           "  --service-password TEXT  the password that unlocks writing inputs/outputs\n"
           "                    (default: the library's default password)\n"
           "  --service-turnaround S   seconds before a service frame is answered\n"
           "                    (default 0.05)\n"
           "  The coordinator holds 65536 input/output bytes, each at first the low byte of\n"
           "  its number. They are read at any time and written after the password; a\n"
           "  service request it refuses (wrong password, write while locked, block past\n"
           "  the end) gets no reply. Command 12 starts the upgrade loader, which answers\n"
           "  with a text ending in \"OK\"; 16 opens its second level, 18 fills its 64 KiB\n"
           "  flash buffer, 19 writes the filled part to flash at an address, 17 closes it.\n"
           "  A loader command out of this order gets status 14 (hex).\n"
           "\n"
           "Meters:\n"
           "  --meters N        number of meters, 0..250 (default 3)\n"
           "  --rate R          records per second per meter (default 0.5)\n"
           "  --always-full     keep the record queue full: for throughput measurements\n"
           "  --seed N          seed of the meters' identities and values, and of the faults\n"
           "                    (default 1)\n"
           "\n"
           "Faults (shares 0..1, drawn per request for the coordinator):\n"
           "  --drop P          ignore the request: no reply\n"
           "  --garble P        alter one character of the reply (--corrupt: the same)\n"
           "  --garbage P       put 1..8 noise bytes before the reply\n"
           "  --delay S         send replies S seconds late\n"
           "  --delay-share P   the share of the replies sent late (default 1: all)\n"
           "\n"
           "Run:\n"
           "  --duration S      exit after S seconds (default: run until SIGTERM/SIGINT)\n"
           "  --verbose         log every request and reply, byte for byte, on stderr\n"
           "  --quiet           no summary on stderr at start and exit\n"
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
    gkm724sim::FaultRates &faults = options.sim.faults;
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
        } else if (has_value && !takes_value(name)) {
            error = std::string(name) + " takes no value";
            return ParseOutcome::Error;
        }
        auto bad_value = [&](const char *expected) {
            error = std::string(name) + ": expected " + expected + ", not \"" +
                    std::string(value) + "\"";
            return ParseOutcome::Error;
        };
        std::uint64_t code = 0;

        if (name == "--help" || name == "-h") {
            return ParseOutcome::Help;
        } else if (name == "--pty") {
            pty_asked = true;
        } else if (name == "--echo") {
            options.sim.echo = true;
        } else if (name == "--lowercase") {
            coordinator.letters = gkm724sim::HexCase::Lower;
        } else if (name == "--always-full") {
            coordinator.always_full = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--verbose") {
            options.verbose = true;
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
            if (!parse_code(value, 255, code) || code == 0)
                return bad_value("1..255");
            coordinator.address = static_cast<std::uint8_t>(code);
        } else if (name == "--type-code") {
            if (!parse_code(value, 0xFFFF, code))
                return bad_value("0..0xFFFF");
            coordinator.type_code = static_cast<std::uint16_t>(code);
        } else if (name == "--firmware") {
            if (!parse_code(value, 0xFFFF, code))
                return bad_value("0..0xFFFF");
            coordinator.firmware_version = static_cast<std::uint16_t>(code);
        } else if (name == "--restart-code") {
            if (!parse_code(value, 0xFF, code))
                return bad_value("0..0xFF");
            coordinator.restart_code = static_cast<std::uint8_t>(code);
        } else if (name == "--subordinates") {
            if (!parse_code(value, 255, code))
                return bad_value("0..255");
            coordinator.subordinates = static_cast<int>(code);
        } else if (name == "--basic-value") {
            double basic = 0.0;
            if (!parse_number(value, basic) || !std::isfinite(basic) ||
                std::fabs(basic) > std::numeric_limits<float>::max())
                return bad_value("a real number within single precision");
            coordinator.basic_value = static_cast<float>(basic);
        } else if (name == "--service-password") {
            // The refused text is not repeated: it may be close to a real password.
            if (value.empty() || value.size() > 64 ||
                value.find_first_of(std::string_view("\0\1", 2)) != value.npos) {
                error = "--service-password: expected 1..64 characters";
                return ParseOutcome::Error;
            }
            coordinator.service_password = value;
        } else if (name == "--service-turnaround") {
            if (!parse_in_range(value, 0.0, 10.0, options.sim.service_turnaround))
                return bad_value("seconds, 0..10");
        } else if (name == "--date-time") {
            if (!gkm724sim::parse_date_time(value, coordinator.start_time))
                return bad_value("a date and time \"DD-MM-YY HH:MM:SS\"");
            options.clock_given = true;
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
        } else if (name == "--delay") {
            if (!parse_in_range(value, 0.0, 3600.0, faults.delay))
                return bad_value("seconds, 0..3600");
        } else if (name == "--drop" || name == "--garble" || name == "--corrupt" ||
                   name == "--garbage" || name == "--delay-share") {
            double &share = name == "--drop"      ? faults.drop
                            : name == "--garbage" ? faults.garbage
                            : name == "--delay-share" ? faults.delay_share
                                                      : faults.garble;
            if (!parse_in_range(value, 0.0, 1.0, share))
                return bad_value("a share 0..1");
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
