#include "options.h"

#include <cstdlib>
#include <string_view>

namespace {

bool to_number(const std::string &text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

bool to_int(const std::string &text, int &value)
{
    double real = 0.0;
    if (!to_number(text, real) || real != static_cast<int>(real))
        return false;
    value = static_cast<int>(real);
    return true;
}

// "\r", "\n", "\t" and "\\" written out on the command line become the bytes.
std::string unescape(std::string_view text)
{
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
bool split_pair(const std::string &text, std::string &left, std::string &right)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    left = text.substr(0, equals);
    right = text.substr(equals + 1);
    return true;
}

} // namespace

const char *usage_text()
{
    return "usage: modem-sim [options]\n"
           "A Hayes-style modem on a pseudo-terminal (or a tty). Prints the line's device on\n"
           "stdout, then answers AT commands until SIGTERM/SIGINT.\n"
           "  --device PATH        serve an existing tty instead of a new pseudo-terminal\n"
           "  --link PATH          make a symlink PATH to the line (removed at exit)\n"
           "  --echo on|off        command echo at power-on (default on)\n"
           "  --lower              every answer in lower case\n"
           "  --product TEXT       product type answered to ATI3\n"
           "  --number SLOT=TEXT   stored telephone number, slot 0..3\n"
           "  --register N=V       power-on value of register S<N>\n"
           "  --dial TEXT          answer to a dial, lines separated by '|'\n"
           "                       (default \"CONNECT 9600\"; \"none\": never answers)\n"
           "  --dial-delay SEC     seconds until the dial's answer (default 0.3)\n"
           "  --no-escape          ignore the escape sequence in data mode\n"
           "  --refuse PREFIX      answer ERROR to command lines beginning with PREFIX\n"
           "  --silent PREFIX      answer nothing to command lines beginning with PREFIX\n"
           "  --answer PREFIX=RAW  answer RAW (\\r, \\n written out) to lines beginning with PREFIX\n"
           "  --duration SEC       exit after SEC seconds\n"
           "  --quiet              no log of the commands on stderr\n"
           "  --help\n";
}

ParseOutcome parse_options(int argc, char **argv, Options &options, std::string &error)
{
    auto &modem = options.modem;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            return ParseOutcome::Help;
        if (option == "--lower") {
            modem.lowerCase = true;
            continue;
        }
        if (option == "--no-escape") {
            modem.answerEscape = false;
            continue;
        }
        if (option == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + option;
            return ParseOutcome::Error;
        }
        const std::string value = argv[++i];
        std::string left;
        std::string right;
        int number = 0;
        if (option == "--device") {
            options.device_path = value;
        } else if (option == "--link") {
            options.link_path = value;
        } else if (option == "--echo" && (value == "on" || value == "off")) {
            modem.echo = value == "on";
        } else if (option == "--product") {
            modem.productType = value;
        } else if (option == "--number" && split_pair(value, left, right) && to_int(left, number) &&
                   number >= 0 && number <= 3) {
            modem.numbers[static_cast<std::size_t>(number)] = right;
        } else if (option == "--register" && split_pair(value, left, right) &&
                   to_int(left, number) && number >= 0 && number <= 255) {
            int register_value = 0;
            if (!to_int(right, register_value) || register_value < 0 || register_value > 255) {
                error = "bad register value: " + value;
                return ParseOutcome::Error;
            }
            modem.registers[number] = register_value;
        } else if (option == "--dial") {
            modem.dialOutcome = value == "none" ? std::string() : value;
        } else if (option == "--dial-delay" && to_number(value, modem.dialDelaySeconds) &&
                   modem.dialDelaySeconds >= 0.0) {
        } else if (option == "--refuse") {
            modem.refused.push_back(value);
        } else if (option == "--silent") {
            modem.ignored.push_back(value);
        } else if (option == "--answer" && split_pair(value, left, right)) {
            modem.scripted.emplace_back(left, unescape(right));
        } else if (option == "--duration" && to_number(value, options.duration) &&
                   options.duration >= 0.0) {
        } else {
            error = "bad option or value: " + option + " " + value;
            return ParseOutcome::Error;
        }
    }
    return ParseOutcome::Run;
}
