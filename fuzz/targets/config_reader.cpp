// The program configuration reader: any bytes as GKM72.kfg. Whatever the file holds, every
// setting ends within its accepted range, and what the program then writes reads back as the
// same settings (the reals with the one digit after the point that the file keeps).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/config_reader.h"
#include "app/config_writer.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"

namespace {

// A real as the file keeps it: one digit after the point, read back.
double AsKept(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::strtod(text, nullptr);
}

void SetSettings(double polling, const char *name, double upper, double lower, int source) {
    PollingInterval = polling;
    std::snprintf(OutputDataFileLastName, sizeof OutputDataFileLastName, "%s", name);
    DisplayRange_UpperValue = upper;
    DisplayRange_LowerValue = lower;
    TimeSource = source;
}

}  // namespace

GKM72_FUZZ_TARGET(config_reader) {
    static const std::string input = gkm72fuzz::ScratchFolder() + "/GKM72.kfg";
    static const std::string written = gkm72fuzz::ScratchFolder() + "/written/GKM72.kfg";
    static const bool made = [] {
        return std::system(("mkdir -p '" + gkm72fuzz::ScratchFolder() + "/written'").c_str()) == 0;
    }();
    FUZZ_CHECK(made);

    gkm72fuzz::WriteWholeFile(input, std::string_view(reinterpret_cast<const char *>(data), size));
    SetSettings(3.0, "before", 5000.0, 0.0, TIME_SOURCE_PC);
    FUZZ_CHECK(OdczytanieZbioruKonfiguracyjnego(input.c_str()) == 0);
    FUZZ_CHECK(PollingInterval >= 0.2 && PollingInterval <= 50.0);
    FUZZ_CHECK(std::isfinite(DisplayRange_UpperValue) && DisplayRange_UpperValue >= 0.0);
    FUZZ_CHECK(std::isfinite(DisplayRange_LowerValue));
    FUZZ_CHECK(TimeSource == TIME_SOURCE_PC || TimeSource == TIME_SOURCE_MODULE);
    FUZZ_CHECK(std::memchr(OutputDataFileLastName, '\0', sizeof OutputDataFileLastName) != nullptr);

    const double polling = PollingInterval;
    const std::string name = OutputDataFileLastName;
    const double upper = DisplayRange_UpperValue;
    const double lower = DisplayRange_LowerValue;
    const int source = TimeSource;
    FUZZ_CHECK(ZapiszZbiorKonfiguracyjny(written.c_str()) == 0);

    // Values no file gives, so that a setting missing from the written file shows.
    SetSettings(7.7, "sentinel", 1234.5, -1234.5, 1 - source);
    FUZZ_CHECK(OdczytanieZbioruKonfiguracyjnego(written.c_str()) == 0);
    FUZZ_CHECK(PollingInterval == AsKept(polling));
    FUZZ_CHECK(name == OutputDataFileLastName);
    FUZZ_CHECK(DisplayRange_UpperValue == AsKept(upper));
    FUZZ_CHECK(DisplayRange_LowerValue == AsKept(lower));
    FUZZ_CHECK(TimeSource == source);
    return 0;
}
