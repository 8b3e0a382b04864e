// Command line of gkm72-exposure.
#pragma once

#include "exposure/exposure.h"

#include <optional>
#include <string>
#include <vector>

struct Options {
    std::vector<std::string> files;
    exposure::Gas gas = exposure::Gas::Co2;
    exposure::Profile profile = exposure::Profile::Eh40;  // the whole day as one 8-h exposure
    exposure::Shift shift = exposure::kWholeDay;
    std::optional<double> twaLimit;   // the profile's, unless given
    std::optional<double> stelLimit;  // likewise
    exposure::Seconds gapSeconds = 300;
    bool json = false;
};

// Exit codes, as --help lists them.
constexpr int kExitOk = 0;
constexpr int kExitFileFault = 1;    // a file that cannot be read or holds no recorded samples
constexpr int kExitCommandLine = 2;  // a bad command line

// Fills `options` from the command line. Nothing when the program is to run; otherwise the exit
// code, with everything said.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);
