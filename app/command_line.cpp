// The command-line words: "port:<n>" picks the serial port of a direct link, a word containing
// "associate" registers the program with the launcher instead of running it.
#include "app/app.h"
#include "platform/platform.h"

#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kPortWord = "port:";
constexpr const char *kAssociateWord = "associate";

// The decimal integer at the start of `text` (blanks before it skipped, a sign allowed, anything
// after it ignored), when there is one that fits an int.
bool LeadingInteger(std::string_view text, int &value)
{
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

bool StartsWithPortWord(std::string_view word)
{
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

void Fun_ScanCommandLine(int argc, char *argv[], CommandLineWords *words)
{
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
