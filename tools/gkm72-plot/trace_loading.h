// A recorded data file streamed through the tool library's reader into a trace's bins.
#pragma once

#include "platform/series/series.h"

#include <cstdint>
#include <string>

struct Trace {
    std::string path;
    std::string name;  // the file's name, for the legend
    // The whole file, and the file read again for the range shown when that is finer than the
    // overview.
    platform::series::RangeBins overview;
    platform::series::RangeBins closer;
    bool hasCloser = false;
    std::int64_t malformed = 0;  // lines skipped
};

// Reads `path` into `bins`. "" when it was read, else what is wrong, for the line
// "gkm72-plot: <path>: <fault>".
std::string ReadTrace(const std::string &path, platform::series::RangeBins &bins,
                      std::int64_t *malformed);
