#include "core/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace modemsim {
namespace {

constexpr std::size_t kLongestLine = 255;
constexpr int kEscapeRegister = 2;

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool BeginsWith(std::string_view text, std::string_view prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[i]) != Upper(prefix[i])) return false;
    return true;
}

bool MatchesAny(std::string_view line, const std::vector<std::string> &prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string &prefix) { return BeginsWith(line, prefix); });
}

// Digits at `at` as a number; `fallback` when there are none (a bare "E" means "E0").
int ReadNumber(std::string_view body, std::size_t &at, int fallback, bool &hadDigits) {
    hadDigits = false;
    long value = 0;
    while (at < body.size() && std::isdigit(static_cast<unsigned char>(body[at]))) {
        if (value < 100000) value = value * 10 + (body[at] - '0');
        ++at;
        hadDigits = true;
    }
    return hadDigits ? static_cast<int>(value) : fallback;
}

// Numeric result codes of the answers the simulator gives.
int NumericCode(std::string_view word) {
    struct Code {
        std::string_view word;
        int code;
    };
    static constexpr Code kCodes[] = {{"OK", 0},         {"CONNECT", 1},  {"RING", 2},
                                      {"NO CARRIER", 3}, {"ERROR", 4},    {"NO DIAL TONE", 6},
                                      {"BUSY", 7},       {"NO ANSWER", 8}};
    for (const Code &c : kCodes)
        if (BeginsWith(word, c.word)) return c.code;
    return -1;
}

std::vector<std::string> SplitLines(const std::string &outcome) {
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
    PowerOn();
}

void HayesModem::PowerOn() {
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
    dataEcho_ = false;
    quiet_ = false;
    verbose_ = true;
    extendedResults_ = 4;
}

std::string HayesModem::Receive(std::string_view bytes, double now) {
    received_.append(bytes);
    std::string out;
    for (const char byte : bytes) {
        if (dataMode_)
            DataByte(byte, out);
        else
            CommandByte(byte, now, out);
    }
    return out;
}

void HayesModem::DataByte(char byte, std::string &out) {
    if (dataEcho_) out.push_back(byte);
    const int escape = registers_[kEscapeRegister];
    if (escape > 127 || static_cast<unsigned char>(byte) != escape) {
        escapeCount_ = 0;
        return;
    }
    if (++escapeCount_ < 3) return;
    escapeCount_ = 0;
    if (!config_.answerEscape) return;
    commands_.push_back(std::string(3, byte));
    dataMode_ = false;
    out += Result("OK");
}

void HayesModem::CommandByte(char byte, double now, std::string &out) {
    if (echo_) out.push_back(byte);
    switch (scan_) {
    case Scan::Idle:
        if (Upper(byte) == 'A') scan_ = Scan::SawA;
        return;
    case Scan::SawA:
        if (Upper(byte) == 'T') {
            line_.assign(1, 'A');
            line_.push_back(byte);
            scan_ = Scan::InLine;
        } else if (Upper(byte) != 'A') {
            scan_ = Scan::Idle;
        }
        return;
    case Scan::InLine: break;
    }
    if (byte == '\r') {
        scan_ = Scan::Idle;
        out += Execute(line_, now);
        line_.clear();
    } else if (byte == '\b') {
        if (line_.size() > 2) line_.pop_back();
    } else if (byte != '\n' && line_.size() <= kLongestLine) {
        line_.push_back(byte);
    }
}

std::string HayesModem::Execute(const std::string &line, double now) {
    commands_.push_back(line);
    // A command ends a dial that is still going.
    dialling_ = false;
    if (MatchesAny(line, config_.ignored)) return {};
    if (MatchesAny(line, config_.refused) || line.size() > kLongestLine) return Result("ERROR");
    for (const auto &[prefix, answer] : config_.scripted)
        if (BeginsWith(line, prefix)) return answer;
    return Interpret(std::string_view(line).substr(2), now);
}

// The rest of a command line, taken command by command, and the information the commands
// answered with so far.
class HayesModem::CommandLine {
public:
    explicit CommandLine(std::string_view body) : body_(body) {}

    bool AtEnd() const { return at_ >= body_.size(); }
    // Takes `text` (any letter case) when the line goes on with it.
    bool Take(std::string_view text) {
        if (!BeginsWith(body_.substr(at_), text)) return false;
        at_ += text.size();
        return true;
    }
    // The digits that follow, as a number; `fallback` when there are none.
    int Number(int fallback) {
        bool digits = false;
        return ReadNumber(body_, at_, fallback, digits);
    }
    std::string_view TakeRest() {
        const std::string_view rest = body_.substr(at_);
        at_ = body_.size();
        return rest;
    }
    std::string &Information() { return information_; }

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
    {"D", std::nullopt, &HayesModem::Dial},
    {"S", std::nullopt, &HayesModem::SRegister},
    // Rates and the profile: accepted within their ranges, nothing changes.
    {"&B", NumberRange{0, 2}, nullptr},
    {"&N", NumberRange{0, 38}, nullptr},
    {"&U", NumberRange{0, 38}, nullptr},
    {"&W", NumberRange{0, 1}, nullptr},
    {"&T", NumberRange{0, 8}, &HayesModem::LoopTest},
    {"&F", NumberRange{0, kAnyNumber}, &HayesModem::PowerOnState},
    {"&Z", NumberRange{0, 3}, &HayesModem::StoredNumber},
    {"E", NumberRange{0, 1}, &HayesModem::SetEcho},
    {"F", NumberRange{0, 1}, &HayesModem::SetDataEcho},
    {"Q", NumberRange{0, 1}, &HayesModem::SetQuiet},
    {"V", NumberRange{0, 1}, &HayesModem::SetVerbose},
    {"X", NumberRange{0, 4}, &HayesModem::SetExtendedResults},
    {"Y", NumberRange{0, 4}, nullptr},
    {"Z", NumberRange{0, 5}, &HayesModem::PowerOnState},
    {"H", NumberRange{0, 1}, &HayesModem::SetHook},
    {"I", NumberRange{0, 9}, &HayesModem::Identify},
    {"O", NumberRange{0, kAnyNumber}, &HayesModem::GoOnline},
}};

const HayesModem::Command *HayesModem::TakeCommand(CommandLine &line) {
    for (const Command &command : kCommands)
        if (line.Take(command.letters)) return &command;
    return nullptr;
}

std::string HayesModem::Interpret(std::string_view body, double now) {
    CommandLine line(body);
    while (!line.AtEnd()) {
        if (line.Take(" ")) continue;
        const Command *command = TakeCommand(line);
        if (command == nullptr) return Result("ERROR");
        int number = 0;
        if (command->number) {
            number = line.Number(0);
            if (number < command->number->lowest || number > command->number->highest)
                return Result("ERROR");
        }
        if (command->run == nullptr) continue;
        if (Outcome answer = (this->*command->run)(number, line, now)) return std::move(*answer);
    }
    return line.Information() + Result("OK");
}

HayesModem::Outcome HayesModem::Dial(int /*number*/, CommandLine &line, double now) {
    std::string_view dialled = line.TakeRest();
    if (!dialled.empty() && (Upper(dialled.front()) == 'T' || Upper(dialled.front()) == 'P'))
        dialled.remove_prefix(1);
    lastDialled_ = std::string(dialled);
    offHook_ = true;
    dialling_ = true;
    dialDue_ = now + config_.dialDelaySeconds;
    return line.Information();  // the dial's answer comes later
}

// "S<register>?" asks for a register's value, "S<register>=<value>" sets it.
HayesModem::Outcome HayesModem::SRegister(int /*number*/, CommandLine &line, double /*now*/) {
    const int reg = line.Number(-1);
    if (reg < 0 || reg > 255) return Result("ERROR");
    if (line.Take("?")) {
        char value[8];
        std::snprintf(value, sizeof value, "%03d", registers_[static_cast<std::size_t>(reg)]);
        line.Information() += Info(value);
        return std::nullopt;
    }
    if (!line.Take("=")) return Result("ERROR");
    const int value = line.Number(0);
    if (value < 0 || value > 255) return Result("ERROR");
    registers_[static_cast<std::size_t>(reg)] = value;
    return std::nullopt;
}

// The loop tests are accepted, all but &T2.
HayesModem::Outcome HayesModem::LoopTest(int number, CommandLine & /*line*/, double /*now*/) {
    if (number == 2) return Result("ERROR");
    return std::nullopt;
}

// "&Z<slot>?" asks for a stored number, "&Z<slot>=<number>" stores the rest of the line.
HayesModem::Outcome HayesModem::StoredNumber(int number, CommandLine &line, double /*now*/) {
    std::string &stored = numbers_[static_cast<std::size_t>(number)];
    if (line.Take("?")) {
        line.Information() += Info(stored);
        return std::nullopt;
    }
    if (!line.Take("=")) return Result("ERROR");
    stored = std::string(line.TakeRest());
    return std::nullopt;
}

HayesModem::Outcome HayesModem::PowerOnState(int /*number*/, CommandLine & /*line*/,
                                             double /*now*/) {
    PowerOn();
    return std::nullopt;
}

HayesModem::Outcome HayesModem::SetEcho(int number, CommandLine & /*line*/, double /*now*/) {
    echo_ = number == 1;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::SetDataEcho(int number, CommandLine & /*line*/, double /*now*/) {
    dataEcho_ = number == 0;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::SetQuiet(int number, CommandLine & /*line*/, double /*now*/) {
    quiet_ = number == 1;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::SetVerbose(int number, CommandLine & /*line*/, double /*now*/) {
    verbose_ = number == 1;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::SetExtendedResults(int number, CommandLine & /*line*/,
                                                   double /*now*/) {
    extendedResults_ = number;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::SetHook(int number, CommandLine & /*line*/, double /*now*/) {
    offHook_ = number == 1;
    if (number == 0) connected_ = false;
    return std::nullopt;
}

HayesModem::Outcome HayesModem::Identify(int number, CommandLine &line, double /*now*/) {
    line.Information() += Info(number == 3 ? config_.productType : std::string("modem-sim"));
    return std::nullopt;
}

HayesModem::Outcome HayesModem::GoOnline(int /*number*/, CommandLine &line, double /*now*/) {
    if (!connected_) return Result("NO CARRIER");
    dataMode_ = true;
    return line.Information() + Result(connectWord_);
}

std::string HayesModem::Due(double now) {
    if (!dialling_ || config_.dialOutcome.empty() || now < dialDue_) return {};
    dialling_ = false;
    std::string out;
    for (const std::string &line : SplitLines(config_.dialOutcome)) {
        out += Result(line);
        if (BeginsWith(line, "CONNECT")) {
            connected_ = true;
            dataMode_ = true;
            connectWord_ = line;
        }
    }
    if (!connected_) offHook_ = false;
    return out;
}

std::optional<double> HayesModem::NextDue() const {
    if (dialling_ && !config_.dialOutcome.empty()) return dialDue_;
    return std::nullopt;
}

std::string HayesModem::Result(std::string_view word) const {
    if (quiet_) return {};
    if (verbose_) return Cased("\r\n" + std::string(word) + "\r\n");
    const int code = NumericCode(word);
    return Cased((code >= 0 ? std::to_string(code) : std::string(word)) + "\r");
}

std::string HayesModem::Info(std::string_view text) const {
    return Cased(verbose_ ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\r\n");
}

std::string HayesModem::Cased(std::string text) const {
    if (config_.lowerCase)
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace modemsim
