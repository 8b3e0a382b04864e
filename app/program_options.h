// The program's own options, read before the user interface starts, so that none needs a
// display. Every other word is left alone: the port and associate words (app/command_line.h),
// and the rest, which goes on to Qt ("-platform offscreen").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProgramOptions {
    bool listPorts = false;  // --list-ports: print the serial devices present and end
    bool headless = false;   // --headless: no display, popups go to stderr and the event log
    std::string portDevice;  // --port DEVICE: a direct link on that device
    bool record = false;     // --record: start recording once the main panel is up
    // --mqtt URL, --mqtt-ca FILE, ...: publishing settings for this run, over the station's.
    std::vector<std::pair<std::string, std::string>> publishing;
};
// Nothing when the program is to run (`options` then says how); otherwise its exit code, with
// everything said (--help, --version, a bad option).
std::optional<int> Fun_ParseProgramOptions(int argc, char *argv[], ProgramOptions *options);
