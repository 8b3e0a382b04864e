#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "sim_core/civil_time.h"
#include "value_files.h"

namespace {

constexpr int kMaxMeters = 250;

template <typename Number>
bool ParseNumber(std::string_view text, Number &value) {
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

template <typename Number>
bool ParseInRange(std::string_view text, Number low, Number high, Number &value) {
    Number parsed{};
    if (!ParseNumber(text, parsed) || !(parsed >= low && parsed <= high)) return false;
    value = parsed;
    return true;
}

// A whole number written in decimal or, with 0x in front, in hexadecimal: codes read better in
// hex (--type-code 0x0179).
bool ParseCode(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t &value) {
    std::uint64_t parsed = 0;
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    if (hex) text.remove_prefix(2);
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed, hex ? 16 : 10);
    if (text.empty() || error != std::errc() || stop != end || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// A code option stored into a field narrower than 64 bits.
template <typename Field>
auto TakeCode(std::uint64_t low, std::uint64_t high, Field &field) {
    return [low, high, &field](const std::string &text) {
        std::uint64_t code = 0;
        if (!ParseCode(text, low, high, code)) return false;
        field = static_cast<Field>(code);
        return true;
    };
}

template <typename Number>
auto TakeInRange(Number low, Number high, Number &field) {
    return [low, high, &field](const std::string &text) {
        return ParseInRange<Number>(text, low, high, field);
    };
}

auto TakePath(std::string &field) {
    return [&field](const std::string &text) {
        field = text;
        return !text.empty();
    };
}

bool ValidSerial(std::string_view text) {
    if (text.size() != gkm724sim::kSerialTextLength) return false;
    for (char c : text)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

// The password that unlocks writing: 1..64 characters, no NUL or 0x01 (the frame's end byte).
bool ValidPassword(std::string_view text) {
    return !text.empty() && text.size() <= 64 &&
           text.find_first_of(std::string_view("\0\1", 2)) == std::string_view::npos;
}

void AddLineOptions(CLI::App &app, Options &options, bool &ptyAsked) {
    const char *group = "Line";
    app.add_flag("--pty", ptyAsked,
                 "create a pseudo-terminal (default) and print the path of its "
                 "slave side on stdout as the first line, e.g. /dev/pts/3")
        ->group(group);
    gkmcli::AddValueOption(app, "--link", "PATH", "a path", TakePath(options.linkPath),
                           "also make a symlink PATH to the line (removed at exit)")
        ->group(group);
    gkmcli::AddValueOption(
        app, "--device", "PATH", "a path",
        [&options](const std::string &text) {
            options.useDevice = true;
            return TakePath(options.devicePath)(text);
        },
        "use an existing tty instead (raw, 38400 8N1); its path is "
        "then the first line on stdout, once it is open")
        ->group(group);
    gkmcli::AddValueOption(app, "--baud", "B", "a rate in bit/s",
                           TakeInRange(1.0, 1e8, options.baud),
                           "pace the output at B bit/s, 10 bits a byte (default: no "
                           "pacing)")
        ->group(group);
    app.add_flag("--echo", options.sim.echo,
                 "send back every byte received, as some radio "
                 "modems do")
        ->group(group);
    const auto lowerCase = [&options] {
        options.sim.coordinator.letters = gkm724sim::HexCase::Lower;
    };
    app.add_flag_callback("--lowercase", lowerCase,
                          "write the letters of hexadecimal fields in lower case")
        ->group(group);
}

void AddCoordinatorOptions(CLI::App &app, gkm724sim::CoordinatorConfig &coordinator,
                           Options &options) {
    const char *group = "Coordinator (standard commands)";
    gkmcli::AddValueOption(app, "--address", "N", "1..255", TakeCode(1, 255, coordinator.address),
                           "network address, 1..255 (default 40)")
        ->group(group);
    gkmcli::AddValueOption(app, "--type-code", "N", "0..0xFFFF",
                           TakeCode(0, 0xFFFF, coordinator.typeCode),
                           "type code, 0..0xFFFF (default 0x0179)")
        ->group(group);
    gkmcli::AddValueOption(
        app, "--serial", "TEXT", "8 printable characters",
        [&coordinator](const std::string &text) {
            if (!ValidSerial(text)) return false;
            coordinator.serialText = text;
            return true;
        },
        "serial number, 8 characters (default GK724001)")
        ->group(group);
    gkmcli::AddValueOption(
        app, "--date-time", "TEXT", "a date and time \"DD-MM-YY HH:MM:SS\"",
        [&coordinator, &options](const std::string &text) {
            options.clockGiven = true;
            return gkm724sim::ParseDateTime(text, coordinator.startTime);
        },
        "clock at start, \"DD-MM-YY HH:MM:SS\" (default: the local "
        "time)")
        ->group(group);
    gkmcli::AddValueOption(app, "--firmware", "N", "0..0xFFFF",
                           TakeCode(0, 0xFFFF, coordinator.firmwareVersion),
                           "firmware version, 0..0xFFFF (default 0x0102)")
        ->group(group);
    gkmcli::AddValueOption(
        app, "--basic-value", "X", "a real number within single precision",
        [&coordinator](const std::string &text) {
            double basic = 0.0;
            if (!ParseNumber(std::string_view(text), basic) || !std::isfinite(basic) ||
                std::fabs(basic) > std::numeric_limits<float>::max())
                return false;
            coordinator.basicValue = static_cast<float>(basic);
            return true;
        },
        "basic value, a real number (default 0)")
        ->group(group);
    gkmcli::AddValueOption(app, "--subordinates", "N", "0..255",
                           TakeCode(0, 255, coordinator.subordinates),
                           "subordinate devices reported, 0..255 (default: one per "
                           "meter)")
        ->group(group);
    gkmcli::AddValueOption(app, "--restart-code", "N", "0..0xFF",
                           TakeCode(0, 0xFF, coordinator.restartCode),
                           "restart code, 0..0xFF (default 0x01, power-on reset)")
        ->group(group);
}

void AddServiceOptions(CLI::App &app, gkm724sim::CoordinatorConfig &coordinator, Options &options) {
    const char *group = "Service frames";
    // A refused password is not repeated: it may be close to a real one.
    gkmcli::AddValueOption(
        app, "--service-password", "TEXT", "1..64 characters",
        [&coordinator](const std::string &text) {
            if (!ValidPassword(text)) return false;
            coordinator.servicePassword = text;
            return true;
        },
        "the password that unlocks writing inputs/outputs "
        "(default: the library's default password)",
        false)
        ->group(group);
    gkmcli::AddValueOption(app, "--service-turnaround", "S", "seconds, 0..10",
                           TakeInRange(0.0, 10.0, options.sim.serviceTurnaround),
                           "seconds before a service frame is answered (default 0.05)")
        ->group(group);
}

void AddMeterOptions(CLI::App &app, gkm724sim::CoordinatorConfig &coordinator,
                     std::vector<std::string> &valuesArguments) {
    const char *group = "Meters";
    gkmcli::AddValueOption(app, "--meters", "N", "0..250",
                           TakeInRange(0, kMaxMeters, coordinator.meterCount),
                           "number of meters, 0..250 (default 3)")
        ->group(group);
    gkmcli::AddValueOption(app, "--rate", "R", "0..1000 records per second",
                           TakeInRange(0.0, 1000.0, coordinator.recordsPerSecond),
                           "records per second per meter (default 0.5)")
        ->group(group);
    app.add_flag("--always-full", coordinator.alwaysFull,
                 "keep the record queue full: for throughput measurements")
        ->group(group);
    gkmcli::AddValueOption(
        app, "--seed", "N", "a whole number",
        [&coordinator](const std::string &text) {
            return ParseNumber(std::string_view(text), coordinator.seed);
        },
        "seed of the meters' identities and values, and of the "
        "faults (default 1)")
        ->group(group);
    // The files are read once the whole command line is known: --meters and --seed, wherever
    // they stand, decide which meters there are to name.
    gkmcli::AddValueOption(
        app, "--values", "METER=FILE", "METER=FILE",
        [&valuesArguments](const std::string &text) {
            if (!ValuesArgumentShape(text)) return false;
            valuesArguments.push_back(text);
            return true;
        },
        "the samples of meter METER (its number, 1 for the first meter listed at start, or its "
        "short serial, the first 8 digits of its serial number) follow the script in FILE (see "
        "below); repeatable")
        ->group(group);
}

void AddFaultOptions(CLI::App &app, gkm724sim::FaultRates &faults) {
    const char *group = "Faults (shares 0..1, drawn per request for the coordinator)";
    const auto share = [&app, group](const char *names, double &field, const char *help) {
        gkmcli::AddValueOption(app, names, "P", "a share 0..1", TakeInRange(0.0, 1.0, field), help)
            ->group(group);
    };
    share("--drop", faults.drop, "ignore the request: no reply");
    share("--garble,--corrupt", faults.garble, "alter one character of the reply");
    share("--garbage", faults.garbage, "put 1..8 noise bytes before the reply");
    gkmcli::AddValueOption(app, "--delay", "S", "seconds, 0..3600",
                           TakeInRange(0.0, 3600.0, faults.delay), "send replies S seconds late")
        ->group(group);
    share("--delay-share", faults.delayShare,
          "the share of the replies sent late (default 1: "
          "all)");
}

void AddRunOptions(CLI::App &app, Options &options) {
    const char *group = "Run";
    gkmcli::AddValueOption(app, "--duration", "S", "seconds above 0",
                           TakeInRange(0.001, 1e9, options.duration),
                           "exit after S seconds (default: run until SIGTERM/SIGINT)")
        ->group(group);
    app.add_flag("--verbose", options.verbose,
                 "log every request and reply, byte for byte, on stderr")
        ->group(group);
    app.add_flag("--quiet", options.quiet, "no summary on stderr at start and exit")->group(group);
}

gkmcli::ProgramText ProgramText() {
    return {
        .name = "gkm724-sim",
        .forms = {"[OPTION]..."},
        .summary =
            "Simulates a GKM724 ZigBee coordinator with VIR721 gas meters on a serial line.\n"
            "Numbers N of the coordinator may be given in hexadecimal with 0x in front.",
        .environment = {{"TZ", "the time zone of the coordinator's clock at start, when "
                               "--date-time does not set it"}},
        .epilogue =
            "Input/output bytes and upgrade loader:\n"
            "  The coordinator holds 65536 input/output bytes, each at first the low byte of\n"
            "  its number. They are read at any time and written after the password; a\n"
            "  service request it refuses (wrong password, write while locked, block past\n"
            "  the end) gets no reply. Command 12 starts the upgrade loader, which answers\n"
            "  with a text ending in \"OK\"; 16 opens its second level, 18 fills its 64 KiB\n"
            "  flash buffer, 19 writes the filled part to flash at an address, 17 closes it.\n"
            "  A loader command out of this order gets status 14 (hex).\n"
            "\n"
            "Records:\n"
            "  The queue holds 256 records; beyond that the oldest is dropped (counted at\n"
            "  exit). A record leaves the queue when it is sent. A record request on an empty\n"
            "  queue gets status 13 (hex); a power command for an unknown meter address\n"
            "  status 12, malformed request data status 11 and an unknown command status 10.\n"
            "  A meter that is switched off keeps reporting, with measuring flag clear and\n"
            "  zero samples.\n"
            "\n"
            "Scripted values (--values):\n"
            "  FILE holds one pair a line, \"SECONDS VALUE\": seconds since the simulator\n"
            "  started, ascending, and a value in ppm (a real number, or nan for a sample\n"
            "  that is not a number); blank lines and # comments are allowed. At each\n"
            "  sample's time the meter reports the value of the last pair at or before it,\n"
            "  and after the last pair it holds that value; before the first pair it\n"
            "  drifts as an unscripted meter does. A record's eight samples stand for the\n"
            "  time until the meter's next record: sample k of a record made at T seconds\n"
            "  takes the value at T + k/(8R), R being --rate (with --always-full, the value\n"
            "  at T). Switched off, a scripted meter sends zero samples as any meter does;\n"
            "  the other meters run exactly as they would without the script. A meter\n"
            "  named twice follows the last script. An unknown meter, a file that\n"
            "  cannot be read, a bad line (named by file and line number) or times that\n"
            "  do not ascend end the simulator with status 2 before it opens the line.\n"
            "\n"
            "Exit status:\n"
            "  0 after --duration, SIGINT or SIGTERM; 1 when the line cannot be opened or\n"
            "  fails; 2 for a bad command line or a --values script it cannot take.",
        .infoGroup = "Run",
    };
}

}  // namespace

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    gkm724sim::CoordinatorConfig &coordinator = options.sim.coordinator;
    bool ptyAsked = false;
    std::vector<std::string> valuesArguments;
    CLI::App app;
    AddLineOptions(app, options, ptyAsked);
    AddCoordinatorOptions(app, coordinator, options);
    AddServiceOptions(app, coordinator, options);
    AddMeterOptions(app, coordinator, valuesArguments);
    AddFaultOptions(app, options.sim.faults);
    AddRunOptions(app, options);
    gkmcli::DescribeProgram(app, ProgramText());
    if (const std::optional<int> exitCode = gkmcli::ParseCommandLine(app, argc, argv, 2))
        return exitCode;
    if (ptyAsked && options.useDevice) {
        std::fprintf(stderr, "gkm724-sim: --pty and --device exclude each other (see --help)\n");
        return 2;
    }
    if (!LoadValueScripts(valuesArguments, coordinator)) return 2;
    return std::nullopt;
}
