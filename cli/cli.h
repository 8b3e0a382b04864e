// The command line that every program of GKM72 shares: --help in the GNU manner (a "Usage:"
// line, the options by group, the environment the program reads), --version as
// "<program> <version>" from gkm72_version.h, and a bad command line said in one line on stderr.
// A program builds its own options on a CLI::App (CLI11), describes itself with
// DescribeProgram and parses with ParseCommandLine. help2man makes the manual pages from the
// two texts, so their shape matters.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gkmcli {

// An environment variable that a program reads, as its --help lists it.
struct EnvironmentVariable {
    std::string name;     // "KVNET_COM<n>"
    std::string meaning;  // lines after the first are broken with "\n"
};

// The variables that the run-time layer reads on behalf of a program with panels (gkm72,
// kvnet-service): the drive root, the serial ports, the Windows version and the display.
std::vector<EnvironmentVariable> RuntimeEnvironment();

// What a program's --help says besides its options.
struct ProgramText {
    std::string name{};                // as --help and --version show it, whatever argv[0] is
    std::vector<std::string> forms{};  // what follows the name on each usage line
    std::string summary{};             // paragraphs between the usage lines and the options
    std::vector<EnvironmentVariable> environment{};  // none: no "Environment:" section
    std::string epilogue{};             // paragraphs after the environment (protocol, exit status)
    std::string infoGroup = "Options";  // the group in which --help and --version are listed
    bool shortHelp = true;              // -h as well as --help
};

// Gives `app` the program's name, its help text, --help and --version, and the defaults every
// program keeps: a repeated option takes its last value, and a flag takes no value ("--echo=yes"
// is an error; CLI11 lets only the flag's own "--echo=true" pass). Call it after adding the
// program's own options, so that --help and --version come last in their group.
void DescribeProgram(CLI::App &app, ProgramText text);

// Adds an option that takes one value (--name VALUE or --name=VALUE), which `take` checks and
// stores; given more than once, every value is handed over in order. A value it refuses ends
// the parse with "<first name>: expected <expected>, not "<value>"", or without the value when
// `repeatValue` is false (a password). `names` as CLI11 takes them ("--garble,--corrupt"),
// `valueName` as --help shows it ("PATH").
CLI::Option *AddValueOption(CLI::App &app, const std::string &names, const std::string &valueName,
                            const std::string &expected,
                            std::function<bool(const std::string &)> take, const std::string &help,
                            bool repeatValue = true);

// Parses the command line. Nothing when the program is to run. Otherwise the exit code, with
// everything said: 0 after --help or --version (the text on stdout), `errorExitCode` after one
// line on stderr, "<program>: <what is wrong> (see --help)".
std::optional<int> ParseCommandLine(CLI::App &app, int argc, char **argv, int errorExitCode);

}  // namespace gkmcli
