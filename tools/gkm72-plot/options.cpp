#include "options.h"

#include "cli/cli.h"

#include <cmath>
#include <cstdlib>

namespace {

// A whole number of pixels from 16 to 16384.
auto TakePixels(int &field) {
    return [&field](const std::string &text) {
        char *end = nullptr;
        const long pixels = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || pixels < 16 || pixels > 16384) return false;
        field = static_cast<int>(pixels);
        return true;
    };
}

auto TakeSeconds(double &field) {
    return [&field](const std::string &text) {
        char *end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0) {
            return false;
        }
        field = seconds;
        return true;
    };
}

auto TakeText(std::string &field) {
    return [&field](const std::string &text) {
        field = text;
        return !text.empty();
    };
}

gkmcli::ProgramText ProgramText() {
    return {
        .name = "gkm72-plot",
        .forms = {"[OPTION]... FILE..."},
        .summary =
            "Plots the data files that gkm72 records, value against time, one trace per file.\n"
            "Each file is read as a stream and drawn as the least and greatest value of each\n"
            "pixel column, so a file of any length draws in about the time it takes to read\n"
            "it. In the window the mouse wheel zooms the time axis (with Shift the value\n"
            "axis), dragging pans, a double click fits everything again.",
        .epilogue = "Times are shown as the files hold them (the clock of the PC or of the meter,\n"
                    "no time zone applied). Lines that are not samples are skipped and counted on\n"
                    "stderr.\n"
                    "\n"
                    "Exit status:\n"
                    "  0 the picture was written, or the window was closed; 1 a file cannot be\n"
                    "  read or is not a recorded data file, or the picture cannot be written; 2 a\n"
                    "  bad command line; 3 a window was asked for and there is no display.",
    };
}

}  // namespace

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    CLI::App app;
    app.add_option("FILE", options.files, "a recorded data file")->required();
    gkmcli::AddValueOption(app, "--png", "OUT", "a file name", TakeText(options.png),
                           "write the picture to OUT as PNG, with no window, and end");
    gkmcli::AddValueOption(app, "--svg", "OUT", "a file name", TakeText(options.svg),
                           "write the picture to OUT as SVG, with no window, and end");
    gkmcli::AddValueOption(app, "--width", "PX", "pixels from 16 to 16384",
                           TakePixels(options.width), "width of the picture (default 1200)");
    gkmcli::AddValueOption(app, "--height", "PX", "pixels from 16 to 16384",
                           TakePixels(options.height), "height of the picture (default 600)");
    gkmcli::AddValueOption(app, "--gap", "SEC", "seconds above 0", TakeSeconds(options.gapSeconds),
                           "draw a pause longer than SEC seconds as a gap (default 60)");
    app.add_flag("--print-ranges", options.printRanges,
                 "print the axis ranges and each file's samples on stdout");
    gkmcli::DescribeProgram(app, ProgramText());
    return gkmcli::ParseCommandLine(app, argc, argv, kExitCommandLine);
}
