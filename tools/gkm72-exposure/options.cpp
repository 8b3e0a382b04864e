#include "options.h"

#include "cli/cli.h"

#include <cmath>
#include <cstdlib>

namespace {

auto TakePpm(std::optional<double> &field) {
    return [&field](const std::string &text) {
        char *end = nullptr;
        const double ppm = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(ppm) || ppm <= 0.0) return false;
        field = ppm;
        return true;
    };
}

// Whole seconds from 1 to a day: the median interval's histogram is that long at most.
auto TakeGap(exposure::Seconds &field) {
    return [&field](const std::string &text) {
        char *end = nullptr;
        const long seconds = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || seconds < 1 || seconds > 86400) return false;
        field = seconds;
        return true;
    };
}

gkmcli::ProgramText ProgramText() {
    return {
        .name = "gkm72-exposure",
        .forms = {"[OPTION]... FILE..."},
        .summary = "Reports what the data files that gkm72 records add up to against the\n"
                   "occupational exposure limits of the gas, per file and per day (or shift): the\n"
                   "8-hour time-weighted average (TWA), the greatest 15-minute average (STEL) and\n"
                   "when it ended, the peak, the time covered by data, and whether each limit was\n"
                   "exceeded. A record's eight samples stand for the time to the meter's next\n"
                   "record; the last record, and one followed by a pause longer than --gap, stand\n"
                   "for the file's median interval. Time without data counts neither as exposure\n"
                   "nor as time: it shows as less coverage. A sample that is not a number is not\n"
                   "counted. Files are read as a stream, in memory that does not grow with them.",
        .epilogue =
            "Profiles (limits in ppm, TWA / STEL):\n"
            "  osha   CO2 5000 / none;    N2O none by OSHA: NIOSH's 25 over the time exposed\n"
            "  acgih  CO2 5000 / 30000;   N2O 50 / none\n"
            "  eh40   CO2 5000 / 15000;   N2O 100 / none (the whole day as one 8-h exposure)\n"
            "  niosh  CO2 5000 / 30000;   N2O 25 / none, averaged over the time exposed\n"
            "The TWA is the dose over the window divided by 8 hours; under NIOSH's rule for\n"
            "N2O it is the dose divided by the time exposed.\n"
            "\n"
            "With --json each line is one JSON object per file and day: file, day (YYYY-MM-DD\n"
            "of the window's start), window, gas, profile, twa_basis, twa_ppm,\n"
            "eight_hour_twa_ppm, exposed_average_ppm, stel_max_ppm, stel_max_end (HH:MM:SS),\n"
            "peak_ppm, covered_s, limit_reached_at (HH:MM:SS or null), twa_limit_ppm,\n"
            "stel_limit_ppm (null where none), twa_exceeded, stel_exceeded (null without a\n"
            "limit). Times are as the files hold them, no time zone applied.\n"
            "\n"
            "Exit status:\n"
            "  0 every file was reported; 1 a file cannot be read or holds no recorded\n"
            "  samples (the others are still reported); 2 a bad command line.",
    };
}

}  // namespace

std::optional<int> ParseOptions(int argc, char **argv, Options &options) {
    CLI::App app;
    app.add_option("FILE", options.files, "a recorded data file")->required();
    gkmcli::AddValueOption(
        app, "--gas", "GAS", "co2 or n2o",
        [&options](const std::string &text) {
            const auto gas = exposure::GasNamed(text);
            if (gas) options.gas = *gas;
            return gas.has_value();
        },
        "the gas the files measure (default co2)");
    gkmcli::AddValueOption(
        app, "--profile", "NAME", "osha, acgih, eh40 or niosh",
        [&options](const std::string &text) {
            const auto profile = exposure::ProfileNamed(text);
            if (profile) options.profile = *profile;
            return profile.has_value();
        },
        "whose limits (default eh40)");
    gkmcli::AddValueOption(
        app, "--shift", "HH:MM-HH:MM", "a shift such as 06:00-14:00 or 22:00-06:00",
        [&options](const std::string &text) {
            const auto shift = exposure::ShiftNamed(text);
            if (shift) options.shift = *shift;
            return shift.has_value();
        },
        "the window of the TWA; it may cross midnight (default: the whole day)");
    gkmcli::AddValueOption(app, "--twa-limit", "PPM", "ppm above 0", TakePpm(options.twaLimit),
                           "the TWA limit instead of the profile's");
    gkmcli::AddValueOption(app, "--stel-limit", "PPM", "ppm above 0", TakePpm(options.stelLimit),
                           "the 15-minute limit instead of the profile's");
    gkmcli::AddValueOption(app, "--gap", "SEC", "whole seconds from 1 to 86400",
                           TakeGap(options.gapSeconds),
                           "a pause longer than SEC seconds is no data (default 300)");
    app.add_flag("--json", options.json, "one JSON object a line per file and day");
    gkmcli::DescribeProgram(app, ProgramText());
    return gkmcli::ParseCommandLine(app, argc, argv, kExitCommandLine);
}
