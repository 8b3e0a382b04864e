// gkm724-sim as the tests and benchmarks run it: a coordinator with meters on a pseudo-terminal
// of its own (or on the device given with --device), its log on stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/tool_process.h"

namespace testsupport {

// The simulator's summary of its records, as it logs it at its end.
struct SimulatorRecords {
    long long produced = 0;
    long long delivered = 0;
    long long lostToAFullQueue = 0;
    long long waiting = 0;  // still in its queue at the end
};

struct SimulatorOptions {
    // The simulator's own options ("--meters", "3", "--quiet", ...); --pty is added unless they
    // name a --device.
    std::vector<std::string> arguments{};
    // --link: the line is reached through a link at this path; empty, by its device's name.
    std::string link{};
    // Where its log (stderr) goes, as ToolOptions has it.
    std::optional<std::string> log{};
    // A command that runs it in its place, the simulator's path and arguments after its own
    // (setpriv with another user's ids, for a line that user's program may open); empty: none.
    std::vector<std::string> runAs{};
    // The simulator's path; empty: the build's.
    std::string executable{};
};

class SimulatorProcess : public ToolProcess {
public:
    // Starts it and waits for its first line, which names its line once it is open; false when
    // it did not come up.
    bool StartSimulator(const SimulatorOptions &options = {});
    // The path of its line: the link, or the device it named.
    const std::string &Line() const { return line_; }
    // The device it named on its first line.
    const std::string &Device() const { return device_; }
    // Ends it (SIGTERM) and reads the records it delivered from the summary in its log; -1 when
    // there is none.
    long long StopAndCountDelivered();
    // Ends it (SIGTERM) and reads the whole summary; nothing when there is none.
    std::optional<SimulatorRecords> StopAndReadRecords();

private:
    std::string line_;
    std::string device_;
};

}  // namespace testsupport
