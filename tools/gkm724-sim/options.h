#pragma once
// Command line of gkm724-sim.
#include <optional>
#include <string>

#include "sim_core/responder.h"

struct Options {
    bool useDevice = false;  // an existing tty instead of a new pseudo-terminal
    std::string devicePath;
    std::string linkPath;     // symlink to the line, made at start and removed at exit
    double baud = 0.0;        // pace the output at this many bit/s; 0: as fast as it goes
    double duration = 0.0;    // seconds until exit; 0: until SIGTERM or SIGINT
    bool quiet = false;       // no summary at start and exit
    bool verbose = false;     // every request and reply on stderr
    bool clockGiven = false;  // --date-time set the coordinator's clock; else it starts at now
    gkm724sim::ResponderConfig sim;
};

// Fills `options` from the command line. Nothing when the simulator is to run; otherwise the
// exit code, with everything said: 0 after --help or --version, 2 after the line that says what
// is wrong.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);
