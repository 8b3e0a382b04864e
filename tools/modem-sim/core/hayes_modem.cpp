#include "core/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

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

// The rest of a command line, taken command by command, and the information the commands
// answered with so far.
class HayesModem::CommandLine {
public:
    explicit CommandLine(std::string_view body) : body_(body) {}

    bool at_end() const { return at_ >= body_.size(); }
    // Takes `text` (any letter case) when the line goes on with it.
    bool take(std::string_view text) {
        if (!begins_with(body_.substr(at_), text)) return false;
        at_ += text.size();
        return true;
    }
    // The digits that follow, as a number; `fallback` when there are none.
    int number(int fallback) {
        bool digits = false;
        return read_number(body_, at_, fallback, digits);
    }
    std::string_view take_rest() {
        const std::string_view rest = body_.substr(at_);
        at_ = body_.size();
        return rest;
    }
    std::string &information() { return information_; }

private:
    std::string_view body_;
    std::size_t at_ = 0;
    std::string information_;
};

namespace {

constexpr int kAnyNumber = std::numeric_limits<int>::max();

}  // namespace

// The commands a line may hold, one after another: the letters that start each, the range of
// the number after them, and what it does. "&F" and "O" take any number and ignore it.
const std::array<HayesModem::Command, 19> HayesModem::kCommands = {{
    // The dial takes the rest of the line: its number, which may hold any letter.
    {"D", std::nullopt, &HayesModem::dial},
    {"S", std::nullopt, &HayesModem::s_register},
    // Rates and the profile: accepted within their ranges, nothing changes.
    {"&B", NumberRange{0, 2}, nullptr},
    {"&N", NumberRange{0, 38}, nullptr},
    {"&U", NumberRange{0, 38}, nullptr},
    {"&W", NumberRange{0, 1}, nullptr},
    {"&T", NumberRange{0, 8}, &HayesModem::loop_test},
    {"&F", NumberRange{0, kAnyNumber}, &HayesModem::power_on_state},
    {"&Z", NumberRange{0, 3}, &HayesModem::stored_number},
    {"E", NumberRange{0, 1}, &HayesModem::set_echo},
    {"F", NumberRange{0, 1}, &HayesModem::set_data_echo},
    {"Q", NumberRange{0, 1}, &HayesModem::set_quiet},
    {"V", NumberRange{0, 1}, &HayesModem::set_verbose},
    {"X", NumberRange{0, 4}, &HayesModem::set_extended_results},
    {"Y", NumberRange{0, 4}, nullptr},
    {"Z", NumberRange{0, 5}, &HayesModem::power_on_state},
    {"H", NumberRange{0, 1}, &HayesModem::set_hook},
    {"I", NumberRange{0, 9}, &HayesModem::identify},
    {"O", NumberRange{0, kAnyNumber}, &HayesModem::go_online},
}};

const HayesModem::Command *HayesModem::take_command(CommandLine &line) {
    for (const Command &command : kCommands)
        if (line.take(command.letters)) return &command;
    return nullptr;
}

std::string HayesModem::interpret(std::string_view body, double now) {
    CommandLine line(body);
    while (!line.at_end()) {
        if (line.take(" ")) continue;
        const Command *command = take_command(line);
        if (command == nullptr) return result("ERROR");
        int number = 0;
        if (command->number) {
            number = line.number(0);
            if (number < command->number->lowest || number > command->number->highest)
                return result("ERROR");
        }
        if (command->run == nullptr) continue;
        if (Outcome answer = (this->*command->run)(number, line, now)) return std::move(*answer);
    }
    return line.information() + result("OK");
}

HayesModem::Outcome HayesModem::dial(int /*number*/, CommandLine &line, double now) {
    std::string_view dialled = line.take_rest();
    if (!dialled.empty() && (upper(dialled.front()) == 'T' || upper(dialled.front()) == 'P'))
        dialled.remove_prefix(1);
    last_dialled_ = std::string(dialled);
    off_hook_ = true;
    dialling_ = true;
    dial_due_ = now + config_.dialDelaySeconds;
    return line.information();  // the dial's answer comes later
}

// "S<register>?" asks for a register's value, "S<register>=<value>" sets it.
HayesModem::Outcome HayesModem::s_register(int /*number*/, CommandLine &line, double /*now*/) {
    const int reg = line.number(-1);
    if (reg < 0 || reg > 255) return result("ERROR");
    if (line.take("?")) {
        char value[8];
        std::snprintf(value, sizeof value, "%03d", registers_[static_cast<std::size_t>(reg)]);
        line.information() += info(value);
        return std::nullopt;
    }
    if (!line.take("=")) return result("ERROR");
    const int value = line.number(0);
    if (value < 0 || value > 255) return result("ERROR");
    registers_[static_cast<std::size_t>(reg)] = value;
    return std::nullopt;
}

// The loop tests are accepted, all but &T2.
HayesModem::Outcome HayesModem::loop_test(int number, CommandLine & /*line*/, double /*now*/) {
    if (number == 2) return result("ERROR");
    return std::nullopt;
}

// "&Z<slot>?" asks for a stored number, "&Z<slot>=<number>" stores the rest of the line.
HayesModem::Outcome HayesModem::stored_number(int number, CommandLine &line, double /*now*/) {
    std::string &stored = numbers_[static_cast<std::size_t>(number)];
    if (line.take("?")) {
        line.information() += info(stored);
        return std::nullopt;
    }
    if (!line.take("=")) return result("ERROR");
    stored = std::string(line.take_rest());
    return std::nullopt;
}

HayesModem::Outcome HayesModem::power_on_state(int /*number*/, CommandLine & /*line*/,
                                               double /*now*/) {
    power_on();
    return std::nullopt;
}

HayesModem::Outcome HayesModem::set_echo(int number, CommandLine & /*line*/, double /*now*/) {
    echo_ = number == 1;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::set_data_echo(int number, CommandLine & /*line*/, double /*now*/) {
    data_echo_ = number == 0;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::set_quiet(int number, CommandLine & /*line*/, double /*now*/) {
    quiet_ = number == 1;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::set_verbose(int number, CommandLine & /*line*/, double /*now*/) {
    verbose_ = number == 1;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::set_extended_results(int number, CommandLine & /*line*/,
                                                     double /*now*/) {
    extended_results_ = number;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::set_hook(int number, CommandLine & /*line*/, double /*now*/) {
    off_hook_ = number == 1;
    if (number == 0) connected_ = false;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::identify(int number, CommandLine &line, double /*now*/) {
    line.information() += info(number == 3 ? config_.productType : std::string("modem-sim"));
    return std::nullopt;
}

HayesModem::Outcome HayesModem::go_online(int /*number*/, CommandLine &line, double /*now*/) {
    if (!connected_) return result("NO CARRIER");
    data_mode_ = true;
    return line.information() + result(connect_word_);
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
