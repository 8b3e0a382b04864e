#include "options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "cli/cli.h"

namespace {

bool ToNumber(const std::string &text, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

bool ToInt(const std::string &text, int &value) {
    double real = 0.0;
    if (!ToNumber(text, real) || !(std::fabs(real) <= 1e9) || real != std::trunc(real))
        return false;
    value = static_cast<int>(real);
    return true;
}

// "\r", "\n", "\t" and "\\" written out on the command line become the bytes.
std::string Unescape(std::string_view text) {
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
bool SplitPair(const std::string &text, std::string &left, std::string &right) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    left = text.substr(0, equals);
    right = text.substr(equals + 1);
    return true;
}

// "N=V": register N (0..255) at power-on holds V (0..255).
bool TakeRegister(const std::string &text, modemsim::ModemConfig &modem) {
    std::string left;
    std::string right;
    int number = 0;
    int value = 0;
    if (!SplitPair(text, left, right) || !ToInt(left, number) || number < 0 || number > 255 ||
        !ToInt(right, value) || value < 0 || value > 255)
        return false;
    modem.registers[number] = value;
    return true;
}

// "SLOT=TEXT": stored telephone number SLOT (0..3).
bool TakeNumber(const std::string &text, modemsim::ModemConfig &modem) {
    std::string left;
    std::string right;
    int slot = 0;
    if (!SplitPair(text, left, right) || !ToInt(left, slot) || slot < 0 || slot > 3) return false;
    modem.numbers[static_cast<std::size_t>(slot)] = right;
    return true;
}

// "PREFIX=RAW": command lines beginning with PREFIX are answered with RAW, written out as
// unescape() reads it.
bool TakeScriptedAnswer(const std::string &text, modemsim::ModemConfig &modem) {
    std::string left;
    std::string right;
    if (!SplitPair(text, left, right)) return false;
    modem.scripted.emplace_back(left, Unescape(right));
    return true;
}

// Any text, kept as it is.
auto TakeText(std::string &field) {
    return [&field](const std::string &text) {
        field = text;
        return true;
    };
}

// "on" or "off".
auto TakeOnOff(bool &field) {
    return [&field](const std::string &text) {
        if (text != "on" && text != "off") return false;
        field = text == "on";
        return true;
    };
}

// Seconds from 0 up.
auto TakeSeconds(double &field) {
    return [&field](const std::string &text) {
        double seconds = 0.0;
        if (!ToNumber(text, seconds) || !(seconds >= 0.0)) return false;
        field = seconds;
        return true;
    };
}

// Any text; the option is given once per entry of `list`.
auto TakeEach(std::vector<std::string> &list) {
    return [&list](const std::string &text) {
        list.push_back(text);
        return true;
    };
}

gkmcli::ProgramText ProgramText() {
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

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    auto &modem = options.modem;
    CLI::App app;
    gkmcli::AddValueOption(app, "--device", "PATH", "a path", TakeText(options.devicePath),
                           "serve an existing tty instead of a new pseudo-terminal");
    gkmcli::AddValueOption(app, "--link", "PATH", "a path", TakeText(options.linkPath),
                           "make a symlink PATH to the line (removed at exit)");
    gkmcli::AddValueOption(app, "--echo", "on|off", "on or off", TakeOnOff(modem.echo),
                           "command echo at power-on (default on)");
    app.add_flag("--lower", modem.lowerCase, "every answer in lower case");
    gkmcli::AddValueOption(app, "--product", "TEXT", "a text", TakeText(modem.productType),
                           "product type answered to ATI3");
    gkmcli::AddValueOption(
        app, "--number", "SLOT=TEXT", "SLOT=TEXT with SLOT 0..3",
        [&modem](const std::string &text) { return TakeNumber(text, modem); },
        "stored telephone number, slot 0..3");
    gkmcli::AddValueOption(
        app, "--register", "N=V", "N=V with N and V 0..255",
        [&modem](const std::string &text) { return TakeRegister(text, modem); },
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
                           TakeSeconds(modem.dialDelaySeconds),
                           "seconds until the dial's answer (default 0.3)");
    app.add_flag_callback(
        "--no-escape", [&modem] { modem.answerEscape = false; },
        "ignore the escape sequence in data mode");
    gkmcli::AddValueOption(app, "--refuse", "PREFIX", "a text", TakeEach(modem.refused),
                           "answer ERROR to command lines beginning with PREFIX");
    gkmcli::AddValueOption(app, "--silent", "PREFIX", "a text", TakeEach(modem.ignored),
                           "answer nothing to command lines beginning with PREFIX");
    gkmcli::AddValueOption(
        app, "--answer", "PREFIX=RAW", "PREFIX=RAW",
        [&modem](const std::string &text) { return TakeScriptedAnswer(text, modem); },
        "answer RAW (\\r, \\n written out) to lines beginning "
        "with PREFIX");
    gkmcli::AddValueOption(app, "--duration", "SEC", "seconds from 0",
                           TakeSeconds(options.duration), "exit after SEC seconds");
    app.add_flag("--quiet", options.quiet, "no log of the commands on stderr");
    gkmcli::DescribeProgram(app, ProgramText());
    return gkmcli::ParseCommandLine(app, argc, argv, 2);
}
