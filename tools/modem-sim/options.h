#pragma once
// Command line of modem-sim.
#include <optional>
#include <string>

#include "core/modem_config.h"

struct Options {
    std::string devicePath;  // an existing tty instead of a new pseudo-terminal
    std::string linkPath;    // symlink to the line, made at start and removed at exit
    double duration = 0.0;   // seconds until exit; 0: until SIGTERM or SIGINT
    bool quiet = false;      // no log of the commands on stderr
    modemsim::ModemConfig modem;
};

// Fills `options` from the command line. Nothing when the modem is to run; otherwise the exit
// code, with everything said: 0 after --help or --version, 2 after the line that says what is
// wrong.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);
