#include "core/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace modemsim {
namespace {

constexpr std::size_t kLongestLine = 255;
constexpr int kEscapeRegister = 2;

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool begins_with(std::string_view text, std::string_view prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    return true;
}

bool matches_any(std::string_view line, const std::vector<std::string> &prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string &prefix) { return begins_with(line, prefix); });
}

// Digits at `at` as a number; `fallback` when there are none (a bare "E" means "E0").
int read_number(std::string_view body, std::size_t &at, int fallback, bool &had_digits) {
    had_digits = false;
    long value = 0;
    while (at < body.size() && std::isdigit(static_cast<unsigned char>(body[at]))) {
        if (value < 100000) value = value * 10 + (body[at] - '0');
        ++at;
        had_digits = true;
    }
    return had_digits ? static_cast<int>(value) : fallback;
}

// Numeric result codes of the answers the simulator gives.
int numeric_code(std::string_view word) {
    struct Code {
        std::string_view word;
        int code;
    };
    static constexpr Code codes[] = {{"OK", 0},         {"CONNECT", 1},  {"RING", 2},
                                     {"NO CARRIER", 3}, {"ERROR", 4},    {"NO DIAL TONE", 6},
                                     {"BUSY", 7},       {"NO ANSWER", 8}};
    for (const Code &c : codes)
        if (begins_with(word, c.word)) return c.code;
    return -1;
}

std::vector<std::string> split_lines(const std::string &outcome) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = outcome.find('|', start);
        lines.push_back(outcome.substr(start, bar - start));
        if (bar == std::string::npos) return lines;
        start = bar + 1;
    }
}

}  // namespace

HayesModem::HayesModem(ModemConfig config) : config_(std::move(config)) {
    power_on();
}

void HayesModem::power_on() {
    registers_.fill(0);
    registers_[2] = '+';
    registers_[3] = '\r';
    registers_[4] = '\n';
    registers_[5] = 8;
    registers_[7] = 50;
    registers_[8] = 2;
    registers_[10] = 14;
    for (const auto &[number, value] : config_.registers)
        if (number >= 0 && number < static_cast<int>(registers_.size()))
            registers_[static_cast<std::size_t>(number)] = value & 0xFF;
    numbers_ = config_.numbers;
    echo_ = config_.echo;
    data_echo_ = false;
    quiet_ = false;
    verbose_ = true;
    extended_results_ = 4;
}

std::string HayesModem::receive(std::string_view bytes, double now) {
    received_.append(bytes);
    std::string out;
    for (const char byte : bytes) {
        if (data_mode_)
            data_byte(byte, out);
        else
            command_byte(byte, now, out);
    }
    return out;
}

void HayesModem::data_byte(char byte, std::string &out) {
    if (data_echo_) out.push_back(byte);
    const int escape = registers_[kEscapeRegister];
    if (escape > 127 || static_cast<unsigned char>(byte) != escape) {
        escape_count_ = 0;
        return;
    }
    if (++escape_count_ < 3) return;
    escape_count_ = 0;
    if (!config_.answerEscape) return;
    commands_.push_back(std::string(3, byte));
    data_mode_ = false;
    out += result("OK");
}

void HayesModem::command_byte(char byte, double now, std::string &out) {
    if (echo_) out.push_back(byte);
    switch (scan_) {
    case Scan::Idle:
        if (upper(byte) == 'A') scan_ = Scan::SawA;
        return;
    case Scan::SawA:
        if (upper(byte) == 'T') {
            line_.assign(1, 'A');
            line_.push_back(byte);
            scan_ = Scan::InLine;
        } else if (upper(byte) != 'A') {
            scan_ = Scan::Idle;
        }
        return;
    case Scan::InLine: break;
    }
    if (byte == '\r') {
        scan_ = Scan::Idle;
        out += execute(line_, now);
        line_.clear();
    } else if (byte == '\b') {
        if (line_.size() > 2) line_.pop_back();
    } else if (byte != '\n' && line_.size() <= kLongestLine) {
        line_.push_back(byte);
    }
}

std::string HayesModem::execute(const std::string &line, double now) {
    commands_.push_back(line);
    // A command ends a dial that is still going.
    dialling_ = false;
    if (matches_any(line, config_.ignored)) return {};
    if (matches_any(line, config_.refused) || line.size() > kLongestLine) return result("ERROR");
    for (const auto &[prefix, answer] : config_.scripted)
        if (begins_with(line, prefix)) return answer;
    return interpret(std::string_view(line).substr(2), now);
}

std::string HayesModem::interpret(std::string_view body, double now) {
    std::string information;
    std::size_t at = 0;
    bool digits = false;
    const auto in = [](int value, int lowest, int highest) {
        return value >= lowest && value <= highest;
    };
    while (at < body.size()) {
        const char command = upper(body[at++]);
        if (command == ' ') continue;
        if (command == 'D') {
            std::string_view dialled = body.substr(at);
            if (!dialled.empty() &&
                (upper(dialled.front()) == 'T' || upper(dialled.front()) == 'P'))
                dialled.remove_prefix(1);
            last_dialled_ = std::string(dialled);
            off_hook_ = true;
            dialling_ = true;
            dial_due_ = now + config_.dialDelaySeconds;
            return information;  // the dial's answer comes later
        }
        if (command == 'S') {
            const int reg = read_number(body, at, -1, digits);
            if (!in(reg, 0, 255) || at >= body.size()) return result("ERROR");
            if (body[at] == '?') {
                ++at;
                char value[8];
                std::snprintf(value, sizeof value, "%03d",
                              registers_[static_cast<std::size_t>(reg)]);
                information += info(value);
                continue;
            }
            if (body[at] != '=') return result("ERROR");
            ++at;
            const int value = read_number(body, at, 0, digits);
            if (!in(value, 0, 255)) return result("ERROR");
            registers_[static_cast<std::size_t>(reg)] = value;
            continue;
        }
        if (command == '&') {
            if (at >= body.size()) return result("ERROR");
            const char extended = upper(body[at++]);
            const int value = read_number(body, at, 0, digits);
            switch (extended) {
            case 'B':
                if (!in(value, 0, 2)) return result("ERROR");
                break;
            case 'N':
            case 'U':
                if (!in(value, 0, 38)) return result("ERROR");
                break;
            case 'W':
                if (!in(value, 0, 1)) return result("ERROR");
                break;
            case 'T':
                if (!in(value, 0, 8) || value == 2) return result("ERROR");
                break;
            case 'F': power_on(); break;
            case 'Z':
                if (!in(value, 0, 3) || at >= body.size()) return result("ERROR");
                if (body[at] == '?') {
                    information += info(numbers_[static_cast<std::size_t>(value)]);
                    ++at;
                    break;
                }
                if (body[at] != '=') return result("ERROR");
                // The number takes the rest of the line.
                numbers_[static_cast<std::size_t>(value)] = std::string(body.substr(at + 1));
                at = body.size();
                break;
            default: return result("ERROR");
            }
            continue;
        }
        const int value = read_number(body, at, 0, digits);
        switch (command) {
        case 'E':
            if (!in(value, 0, 1)) return result("ERROR");
            echo_ = value == 1;
            break;
        case 'F':
            if (!in(value, 0, 1)) return result("ERROR");
            data_echo_ = value == 0;
            break;
        case 'Q':
            if (!in(value, 0, 1)) return result("ERROR");
            quiet_ = value == 1;
            break;
        case 'V':
            if (!in(value, 0, 1)) return result("ERROR");
            verbose_ = value == 1;
            break;
        case 'X':
            if (!in(value, 0, 4)) return result("ERROR");
            extended_results_ = value;
            break;
        case 'Y':
            if (!in(value, 0, 4)) return result("ERROR");
            break;
        case 'Z':
            if (!in(value, 0, 5)) return result("ERROR");
            power_on();
            break;
        case 'H':
            if (!in(value, 0, 1)) return result("ERROR");
            off_hook_ = value == 1;
            if (value == 0) connected_ = false;
            break;
        case 'I':
            if (!in(value, 0, 9)) return result("ERROR");
            information += info(value == 3 ? config_.productType : std::string("modem-sim"));
            break;
        case 'O':
            if (!connected_) return result("NO CARRIER");
            data_mode_ = true;
            return information + result(connect_word_);
        default: return result("ERROR");
        }
    }
    return information + result("OK");
}

std::string HayesModem::due(double now) {
    if (!dialling_ || config_.dialOutcome.empty() || now < dial_due_) return {};
    dialling_ = false;
    std::string out;
    for (const std::string &line : split_lines(config_.dialOutcome)) {
        out += result(line);
        if (begins_with(line, "CONNECT")) {
            connected_ = true;
            data_mode_ = true;
            connect_word_ = line;
        }
    }
    if (!connected_) off_hook_ = false;
    return out;
}

std::optional<double> HayesModem::next_due() const {
    if (dialling_ && !config_.dialOutcome.empty()) return dial_due_;
    return std::nullopt;
}

std::string HayesModem::result(std::string_view word) const {
    if (quiet_) return {};
    if (verbose_) return cased("\r\n" + std::string(word) + "\r\n");
    const int code = numeric_code(word);
    return cased((code >= 0 ? std::to_string(code) : std::string(word)) + "\r");
}

std::string HayesModem::info(std::string_view text) const {
    return cased(verbose_ ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\r\n");
}

std::string HayesModem::cased(std::string text) const {
    if (config_.lowerCase)
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace modemsim
