// gkm72-exposure: what the data files that gkm72 records add up to against the occupational
// exposure limits of the gas, per file and per day or shift, for the safety officer.
#include "file_exposure.h"
#include "options.h"
#include "report.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    Options options;
    if (const auto code = ParseOptions(argc, argv, options)) return *code;

    exposure::Limits limits = exposure::ProfileLimits(options.gas, options.profile);
    if (options.twaLimit) limits.twaPpm = *options.twaLimit;
    if (options.stelLimit) limits.stelPpm = *options.stelLimit;
    const exposure::ExposureSettings settings{.limits = limits,
                                              .shift = options.shift,
                                              .gapSeconds = options.gapSeconds,
                                              .fixedHoldSeconds = std::nullopt};
    int status = kExitOk;
    bool headed = false;
    for (const std::string &path : options.files) {
        FileExposure result;
        const std::string fault = ReadFileExposure(path, settings, result);
        if (!fault.empty()) {
            std::fprintf(stderr, "gkm72-exposure: %s: %s\n", path.c_str(), fault.c_str());
            status = kExitFileFault;
            continue;
        }
        if (result.malformed > 0) {
            std::fprintf(stderr, "gkm72-exposure: %s: %lld %s not a sample, skipped\n",
                         path.c_str(), static_cast<long long>(result.malformed),
                         result.malformed == 1 ? "line was" : "lines were");
        }
        if (result.outOfOrder > 0) {
            std::fprintf(stderr, "gkm72-exposure: %s: %lld %s not after the one before, left out\n",
                         path.c_str(), static_cast<long long>(result.outOfOrder),
                         result.outOfOrder == 1 ? "record was" : "records were");
        }
        const ReportContext context{.file = path, .options = &options, .limits = limits};
        for (const exposure::WindowFigures &figures : result.windows) {
            if (options.json) {
                std::printf("%s\n", JsonLine(context, figures).c_str());
            } else {
                if (!headed) std::printf("%s\n", TableHeading().c_str());
                headed = true;
                std::printf("%s\n", TableRow(context, figures).c_str());
            }
        }
    }
    return status;
}
