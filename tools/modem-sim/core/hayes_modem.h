#pragma once
// A Hayes-style modem as a command interpreter without I/O: bytes from the computer go in, the
// bytes the modem sends back come out, and the dial's answer falls due at a later time. The
// line front end (pty_modem, the executable) moves the bytes and keeps the clock.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/modem_config.h"

namespace modemsim {

class HayesModem {
public:
    explicit HayesModem(ModemConfig config);

    // Bytes from the computer at `now` (seconds on any steady clock); returns what the modem
    // sends back at once (echo, answers).
    std::string receive(std::string_view bytes, double now);
    // What falls due by `now` (the answer to a dial).
    std::string due(double now);
    // When something falls due next, if anything will.
    std::optional<double> next_due() const;

    // What the modem has seen: every command line (from "AT" up to the carriage return, as
    // typed), and "+++"-style escape sequences it recognised, in order.
    const std::vector<std::string> &commands() const { return commands_; }
    // Every byte received.
    const std::string &received() const { return received_; }

    int register_value(int number) const { return registers_[static_cast<std::size_t>(number)]; }
    const std::string &number(int slot) const { return numbers_[static_cast<std::size_t>(slot)]; }
    bool echo() const { return echo_; }
    bool data_echo() const { return data_echo_; }
    bool in_data_mode() const { return data_mode_; }
    bool off_hook() const { return off_hook_; }
    bool dialling() const { return dialling_; }
    int extended_results() const { return extended_results_; }
    const std::string &last_dialled() const { return last_dialled_; }

    // The behaviour may change while the modem runs (a test refusing a command from now on).
    ModemConfig &config() { return config_; }

private:
    enum class Scan {
        Idle,
        SawA,
        InLine
    };

    // The rest of a command line after "AT", as its commands take it.
    class CommandLine;
    // What a command leaves: nothing, and the line goes on with its next command; or the answer
    // that ends the line.
    using Outcome = std::optional<std::string>;
    using Handler = Outcome (HayesModem::*)(int number, CommandLine &line, double now);
    struct NumberRange {
        int lowest;
        int highest;
    };
    // One command of the table: the letters that start it, the number that follows them (a
    // bare command means 0; a number out of its range is an error), and what it does.
    struct Command {
        std::string_view letters;           // any letter case
        std::optional<NumberRange> number;  // none: the command reads what follows itself
        Handler run;                        // nullptr: the number is checked, nothing changes
    };
    static const std::array<Command, 19> kCommands;
    // The command the line goes on with, its letters taken; nullptr when none does.
    static const Command *take_command(CommandLine &line);

    void power_on();
    void command_byte(char byte, double now, std::string &out);
    void data_byte(char byte, std::string &out);
    std::string execute(const std::string &line, double now);
    std::string interpret(std::string_view body, double now);
    std::string result(std::string_view word) const;
    std::string info(std::string_view text) const;
    std::string cased(std::string text) const;

    // The commands' handlers (kCommands says which letters start which).
    Outcome dial(int number, CommandLine &line, double now);
    Outcome s_register(int number, CommandLine &line, double now);
    Outcome loop_test(int number, CommandLine &line, double now);
    Outcome stored_number(int number, CommandLine &line, double now);
    Outcome power_on_state(int number, CommandLine &line, double now);
    Outcome set_echo(int number, CommandLine &line, double now);
    Outcome set_data_echo(int number, CommandLine &line, double now);
    Outcome set_quiet(int number, CommandLine &line, double now);
    Outcome set_verbose(int number, CommandLine &line, double now);
    Outcome set_extended_results(int number, CommandLine &line, double now);
    Outcome set_hook(int number, CommandLine &line, double now);
    Outcome identify(int number, CommandLine &line, double now);
    Outcome go_online(int number, CommandLine &line, double now);

    ModemConfig config_;
    std::array<int, 256> registers_{};
    std::array<std::string, 4> numbers_{};
    bool echo_ = true;
    bool data_echo_ = false;
    bool quiet_ = false;
    bool verbose_ = true;
    int extended_results_ = 4;
    bool off_hook_ = false;
    bool connected_ = false;
    bool data_mode_ = false;
    bool dialling_ = false;
    double dial_due_ = 0.0;
    int escape_count_ = 0;
    Scan scan_ = Scan::Idle;
    std::string line_;
    std::string last_dialled_;
    std::string connect_word_;
    std::vector<std::string> commands_;
    std::string received_;
};

}  // namespace modemsim
