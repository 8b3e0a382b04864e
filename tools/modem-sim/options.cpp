#include "options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "cli/cli.h"

namespace {

bool to_number(const std::string &text, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

bool to_int(const std::string &text, int &value) {
    double real = 0.0;
    if (!to_number(text, real) || !(std::fabs(real) <= 1e9) || real != std::trunc(real))
        return false;
    value = static_cast<int>(real);
    return true;
}

// "\r", "\n", "\t" and "\\" written out on the command line become the bytes.
std::string unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes.push_back(text[i]);
            continue;
        }
        switch (text[++i]) {
        case 'r': bytes.push_back('\r'); break;
        case 'n': bytes.push_back('\n'); break;
        case 't': bytes.push_back('\t'); break;
        default: bytes.push_back(text[i]); break;
        }
    }
    return bytes;
}

// "left=right" split at the first '='.
bool split_pair(const std::string &text, std::string &left, std::string &right) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    left = text.substr(0, equals);
    right = text.substr(equals + 1);
    return true;
}

// "N=V": register N (0..255) at power-on holds V (0..255).
bool take_register(const std::string &text, modemsim::ModemConfig &modem) {
    std::string left;
    std::string right;
    int number = 0;
    int value = 0;
    if (!split_pair(text, left, right) || !to_int(left, number) || number < 0 || number > 255 ||
        !to_int(right, value) || value < 0 || value > 255)
        return false;
    modem.registers[number] = value;
    return true;
}

// "SLOT=TEXT": stored telephone number SLOT (0..3).
bool take_number(const std::string &text, modemsim::ModemConfig &modem) {
    std::string left;
    std::string right;
    int slot = 0;
    if (!split_pair(text, left, right) || !to_int(left, slot) || slot < 0 || slot > 3) return false;
    modem.numbers[static_cast<std::size_t>(slot)] = right;
    return true;
}

// "PREFIX=RAW": command lines beginning with PREFIX are answered with RAW, written out as
// unescape() reads it.
bool take_scripted_answer(const std::string &text, modemsim::ModemConfig &modem) {
    std::string left;
    std::string right;
    if (!split_pair(text, left, right)) return false;
    modem.scripted.emplace_back(left, unescape(right));
    return true;
}

// Any text, kept as it is.
auto take_text(std::string &field) {
    return [&field](const std::string &text) {
        field = text;
        return true;
    };
}

// "on" or "off".
auto take_on_off(bool &field) {
    return [&field](const std::string &text) {
        if (text != "on" && text != "off") return false;
        field = text == "on";
        return true;
    };
}

// Seconds from 0 up.
auto take_seconds(double &field) {
    return [&field](const std::string &text) {
        double seconds = 0.0;
        if (!to_number(text, seconds) || !(seconds >= 0.0)) return false;
        field = seconds;
        return true;
    };
}

// Any text; the option is given once per entry of `list`.
auto take_each(std::vector<std::string> &list) {
    return [&list](const std::string &text) {
        list.push_back(text);
        return true;
    };
}

gkmcli::ProgramText program_text() {
    return {
        .name = "modem-sim",
        .forms = {"[OPTION]..."},
        .summary =
            "A Hayes-style modem on a pseudo-terminal (or a tty). Prints the line's device on\n"
            "stdout, then answers AT commands until SIGTERM/SIGINT.",
        .epilogue = "--refuse, --silent, --answer, --number and --register may be given more than\n"
                    "once.\n"
                    "\n"
                    "Exit status:\n"
                    "  0 after --duration, SIGINT or SIGTERM; 1 when the line cannot be opened or\n"
                    "  linked; 2 for a bad command line.",
    };
}

}  // namespace

std::optional<int> parse_options(int argc, char **argv, Options &options) {
    auto &modem = options.modem;
    CLI::App app;
    gkmcli::AddValueOption(app, "--device", "PATH", "a path", take_text(options.device_path),
                           "serve an existing tty instead of a new pseudo-terminal");
    gkmcli::AddValueOption(app, "--link", "PATH", "a path", take_text(options.link_path),
                           "make a symlink PATH to the line (removed at exit)");
    gkmcli::AddValueOption(app, "--echo", "on|off", "on or off", take_on_off(modem.echo),
                           "command echo at power-on (default on)");
    app.add_flag("--lower", modem.lowerCase, "every answer in lower case");
    gkmcli::AddValueOption(app, "--product", "TEXT", "a text", take_text(modem.productType),
                           "product type answered to ATI3");
    gkmcli::AddValueOption(
        app, "--number", "SLOT=TEXT", "SLOT=TEXT with SLOT 0..3",
        [&modem](const std::string &text) { return take_number(text, modem); },
        "stored telephone number, slot 0..3");
    gkmcli::AddValueOption(
        app, "--register", "N=V", "N=V with N and V 0..255",
        [&modem](const std::string &text) { return take_register(text, modem); },
        "power-on value of register S<N>");
    gkmcli::AddValueOption(
        app, "--dial", "TEXT", "a text",
        [&modem](const std::string &text) {
            modem.dialOutcome = text == "none" ? std::string() : text;
            return true;
        },
        "answer to a dial, lines separated by '|' "
        "(default \"CONNECT 9600\"; \"none\": never answers)");
    gkmcli::AddValueOption(app, "--dial-delay", "SEC", "seconds from 0",
                           take_seconds(modem.dialDelaySeconds),
                           "seconds until the dial's answer (default 0.3)");
    app.add_flag_callback(
        "--no-escape", [&modem] { modem.answerEscape = false; },
        "ignore the escape sequence in data mode");
    gkmcli::AddValueOption(app, "--refuse", "PREFIX", "a text", take_each(modem.refused),
                           "answer ERROR to command lines beginning with PREFIX");
    gkmcli::AddValueOption(app, "--silent", "PREFIX", "a text", take_each(modem.ignored),
                           "answer nothing to command lines beginning with PREFIX");
    gkmcli::AddValueOption(
        app, "--answer", "PREFIX=RAW", "PREFIX=RAW",
        [&modem](const std::string &text) { return take_scripted_answer(text, modem); },
        "answer RAW (\\r, \\n written out) to lines beginning "
        "with PREFIX");
    gkmcli::AddValueOption(app, "--duration", "SEC", "seconds from 0",
                           take_seconds(options.duration), "exit after SEC seconds");
    app.add_flag("--quiet", options.quiet, "no log of the commands on stderr");
    gkmcli::DescribeProgram(app, program_text());
    return gkmcli::ParseCommandLine(app, argc, argv, 2);
}
