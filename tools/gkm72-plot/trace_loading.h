// A recorded data file streamed through the tool library's reader into a trace's bins.
#pragma once

#include "trace_bins.h"

#include <cstdint>
#include <string>

struct Trace {
    std::string path;
    std::string name;    // the file's name, for the legend
    TraceBins overview;  // the whole file
    TraceBins closer;    // read again for the range shown, when it is finer than the overview
    bool hasCloser = false;
    std::int64_t malformed = 0;  // lines skipped
};

// Reads `path` into `bins`. "" when it was read, else what is wrong, for the line
// "gkm72-plot: <path>: <fault>".
std::string ReadTrace(const std::string &path, TraceBins &bins, std::int64_t *malformed);
