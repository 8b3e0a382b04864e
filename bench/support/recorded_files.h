// Recorded data files of any length made with the program's own line writer, and a tool timed
// on them as a child process: what the plot and exposure benchmarks share.
#pragma once

#include <string>
#include <vector>

namespace bench {

// `lines` samples from 1 December 2026, eight a second (a record a second), a slow wave with a
// little noise around 800.
bool WriteRecordedFile(const std::string &path, long lines);
// Reads the file once, so that every reader finds it in the page cache.
void Warm(const std::string &path);

struct Timed {
    bool ok = false;
    double seconds = 0.0;     // wall clock
    double cpuSeconds = 0.0;  // user and system time: what a machine shared with others
                              // does not inflate
    long peakKiB = 0;
    std::string fault;
};

// Runs `program` with `arguments` to its end; ok when it ended with 0.
Timed RunTimed(const std::string &program, const std::vector<std::string> &arguments);

}  // namespace bench
