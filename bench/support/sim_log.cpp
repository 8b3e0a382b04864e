#include "support/sim_log.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

constexpr const char *kPrefix = "gkm724-sim: ";

struct LoggedLine {
    double time = 0.0;
    std::string kind;  // "request", "reply", "other"
    int bytes = 0;
    std::string text;  // the frame's text, between the quotes
};

bool IsByte(const std::string &word) {
    return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
           std::isxdigit(static_cast<unsigned char>(word[1]));
}

// "     1.872  reply    FF FF 00 37 ... 01  "7128..."  (note)"
bool ParseLine(const std::string &line, LoggedLine &parsed) {
    if (line.rfind(kPrefix, 0) != 0) return false;
    std::istringstream words(line.substr(std::string(kPrefix).size()));
    std::string time;
    if (!(words >> time >> parsed.kind)) return false;
    char *end = nullptr;
    parsed.time = std::strtod(time.c_str(), &end);
    if (end == time.c_str() || *end != '\0') return false;
    parsed.bytes = 0;
    for (std::string word; words >> word && IsByte(word);)
        ++parsed.bytes;
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    parsed.text = close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
    return true;
}

}  // namespace

std::vector<LoggedExchange> ReadLoggedExchanges(const std::string &logPath) {
    std::vector<LoggedExchange> exchanges;
    std::ifstream log(logPath);
    bool awaitingReply = false;
    for (std::string line; std::getline(log, line);) {
        LoggedLine parsed;
        if (!ParseLine(line, parsed)) continue;
        if (parsed.kind == "request") {
            LoggedExchange exchange;
            exchange.time = parsed.time;
            exchange.requestBytes = parsed.bytes;
            if (parsed.text.size() >= 8) {
                exchange.command =
                    static_cast<int>(std::strtol(parsed.text.substr(6, 2).c_str(), nullptr, 16));
            }
            exchanges.push_back(exchange);
            awaitingReply = true;
        } else if (parsed.kind == "reply" && awaitingReply) {
            exchanges.back().replyBytes = parsed.bytes;
            awaitingReply = false;
        } else {
            awaitingReply = false;
        }
    }
    return exchanges;
}

}  // namespace bench
