#pragma once
// Command line of modem-sim.
#include <string>

#include "core/modem_config.h"

struct Options {
    std::string device_path;   // an existing tty instead of a new pseudo-terminal
    std::string link_path;     // symlink to the line, made at start and removed at exit
    double duration = 0.0;     // seconds until exit; 0: until SIGTERM or SIGINT
    bool quiet = false;        // no log of the commands on stderr
    modemsim::ModemConfig modem;
};

enum class ParseOutcome { Run, Help, Error };

ParseOutcome parse_options(int argc, char **argv, Options &options, std::string &error);

const char *usage_text();
