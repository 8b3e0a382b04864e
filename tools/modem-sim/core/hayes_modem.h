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
    std::string Receive(std::string_view bytes, double now);
    // What falls due by `now` (the answer to a dial).
    std::string Due(double now);
    // When something falls due next, if anything will.
    std::optional<double> NextDue() const;

    // What the modem has seen: every command line (from "AT" up to the carriage return, as
    // typed), and "+++"-style escape sequences it recognised, in order.
    const std::vector<std::string> &Commands() const { return commands_; }
    // Every byte received.
    const std::string &Received() const { return received_; }

    int RegisterValue(int number) const { return registers_[static_cast<std::size_t>(number)]; }
    const std::string &Number(int slot) const { return numbers_[static_cast<std::size_t>(slot)]; }
    bool Echo() const { return echo_; }
    bool DataEcho() const { return dataEcho_; }
    bool InDataMode() const { return dataMode_; }
    bool OffHook() const { return offHook_; }
    bool Dialling() const { return dialling_; }
    int ExtendedResults() const { return extendedResults_; }
    const std::string &LastDialled() const { return lastDialled_; }

    // The behaviour may change while the modem runs (a test refusing a command from now on).
    ModemConfig &Config() { return config_; }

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
    static const Command *TakeCommand(CommandLine &line);

    void PowerOn();
    void CommandByte(char byte, double now, std::string &out);
    void DataByte(char byte, std::string &out);
    std::string Execute(const std::string &line, double now);
    std::string Interpret(std::string_view body, double now);
    std::string Result(std::string_view word) const;
    std::string Info(std::string_view text) const;
    std::string Cased(std::string text) const;

    // The commands' handlers (kCommands says which letters start which).
    Outcome Dial(int number, CommandLine &line, double now);
    Outcome SRegister(int number, CommandLine &line, double now);
    Outcome LoopTest(int number, CommandLine &line, double now);
    Outcome StoredNumber(int number, CommandLine &line, double now);
    Outcome PowerOnState(int number, CommandLine &line, double now);
    Outcome SetEcho(int number, CommandLine &line, double now);
    Outcome SetDataEcho(int number, CommandLine &line, double now);
    Outcome SetQuiet(int number, CommandLine &line, double now);
    Outcome SetVerbose(int number, CommandLine &line, double now);
    Outcome SetExtendedResults(int number, CommandLine &line, double now);
    Outcome SetHook(int number, CommandLine &line, double now);
    Outcome Identify(int number, CommandLine &line, double now);
    Outcome GoOnline(int number, CommandLine &line, double now);

    ModemConfig config_;
    std::array<int, 256> registers_{};
    std::array<std::string, 4> numbers_{};
    bool echo_ = true;
    bool dataEcho_ = false;
    bool quiet_ = false;
    bool verbose_ = true;
    int extendedResults_ = 4;
    bool offHook_ = false;
    bool connected_ = false;
    bool dataMode_ = false;
    bool dialling_ = false;
    double dialDue_ = 0.0;
    int escapeCount_ = 0;
    Scan scan_ = Scan::Idle;
    std::string line_;
    std::string lastDialled_;
    std::string connectWord_;
    std::vector<std::string> commands_;
    std::string received_;
};

}  // namespace modemsim
