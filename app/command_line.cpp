// The command-line words: "port:<n>" picks the serial port of a direct link, a word containing
// "associate" registers the program with the launcher instead of running it. A port word that
// cannot work is taken as it always was, but the user is told why it will not work.
#include "app/command_line.h"
#include "app/event_log.h"
#include "platform/platform.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kPortWord = "port:";
constexpr const char *kAssociateWord = "associate";

// The decimal integer at the start of `text` (blanks before it skipped, a sign allowed, anything
// after it ignored), when there is one that fits an int.
bool LeadingInteger(std::string_view text, int &value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end == text.data()) {
        return false;
    }
    value = parsed;
    return true;
}

// Whether what follows "port:" begins like a number, blanks and a sign aside: such a word that
// LeadingInteger refuses holds a number too large for an int.
bool LooksLikeANumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) != 0;
}

bool StartsWithPortWord(std::string_view word) {
    if (word.size() < kPortWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kPortWord.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kPortWord[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void Fun_ScanCommandLine(int argc, char *argv[], CommandLineWords *words) {
    *words = CommandLineWords{};
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view word = argv[i];
        int port = 0;
        if (StartsWithPortWord(word) && LeadingInteger(word.substr(kPortWord.size()), port)) {
            words->portGiven = 1;
            words->portNumber = port;
        }
        if (FindPattern(argv[i], 0, -1, kAssociateWord, 0) >= 0) {
            words->associate = 1;
        }
    }
}

std::string Fun_PortWordProblem(const char *word) {
    const std::string_view text = word != nullptr ? word : "";
    if (!StartsWithPortWord(text)) {
        return {};
    }
    const std::string named(text);
    int port = 0;
    if (!LeadingInteger(text.substr(kPortWord.size()), port)) {
        if (LooksLikeANumber(text.substr(kPortWord.size()))) {
            return named + ": serial ports are numbered 1 to 99, ignored";
        }
        return named + ": no port number after \"port:\", ignored";
    }
    const std::string device = ComPortDevice(port);
    if (device.empty()) {
        return named + ": serial ports are numbered 1 to 99";
    }
    if (!ComPortDeviceExists(port)) {
        const std::string number = std::to_string(port);
        return named + ": port " + number + " is " + device +
               ", which does not exist (set KVNET_COM" + number + " to its device)";
    }
    return {};
}

void Fun_ReportPortWordProblems(int argc, char *argv[]) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (const std::string problem = Fun_PortWordProblem(argv[i]); !problem.empty()) {
            Fun_LogEvent("%s", problem.c_str());
        }
    }
}
