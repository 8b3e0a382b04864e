// A recorded data file streamed through the tool library's reader into the exposure engine.
#pragma once

#include "exposure/exposure.h"

#include <cstdint>
#include <string>
#include <vector>

struct FileExposure {
    std::vector<exposure::WindowFigures> windows;  // in time order
    std::int64_t samples = 0;
    std::int64_t malformed = 0;   // lines that are no sample
    std::int64_t outOfOrder = 0;  // records not after the one before, left out
    bool readTwice = false;       // a gap's hold needed the file's final median
};

// Reads `path`. "" when it was read, else what is wrong, for "gkm72-exposure: <path>: <fault>".
std::string ReadFileExposure(const std::string &path, const exposure::ExposureSettings &settings,
                             FileExposure &result);
