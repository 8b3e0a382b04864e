// Command line of gkm72-plot.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Options {
    std::vector<std::string> files;  // the recorded data files, one trace each
    std::string png;                 // write the picture as PNG here and end
    std::string svg;                 // write the picture as SVG here and end
    int width = 1200;                // size of the picture (and of the window at start)
    int height = 600;
    double gapSeconds = 60.0;  // a pause longer than this is drawn as a gap
    bool printRanges = false;  // say the axis ranges and each file's extent on stdout
};

// Exit codes, as --help lists them.
constexpr int kExitOk = 0;
constexpr int kExitFileFault = 1;    // a file that cannot be read, or a picture not written
constexpr int kExitCommandLine = 2;  // a bad command line
constexpr int kExitNoDisplay = 3;    // a window was asked for and there is no display

// Fills `options` from the command line. Nothing when the program is to run; otherwise the exit
// code, with everything said.
std::optional<int> ParseOptions(int argc, char **argv, Options &options);
