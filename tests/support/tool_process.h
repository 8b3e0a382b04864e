// A program of the build (gkm724-sim, kvnet-relay, modem-sim, kvnet-service, or any executable)
// started by a test or a benchmark, with what it says on stderr kept for the test to read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

// The folder of the build's programs and panel files, and the path of one of them there.
std::string BinDir();
std::string BuildProgram(const std::string &name);

struct ToolOptions {
    // Added to our environment; an empty value removes the variable.
    std::map<std::string, std::string> environment{};
    // Where its stderr goes: unset, a file of its own, removed with the object; "", the test's
    // own stderr, so that what it says shows in the test's output; otherwise the file named.
    std::optional<std::string> stderrPath{};
};

class ToolProcess : public ChildProcess {
public:
    ToolProcess() = default;
    ~ToolProcess();

    // Starts `program` (a name of the build's, or a path) with `arguments`; its stdout comes
    // through a pipe (ReadLine, ReadRest).
    bool StartTool(const std::string &program, const std::vector<std::string> &arguments,
                   const ToolOptions &options = {});
    // What it has written on stderr so far ("" when it goes to the test's own).
    std::string Stderr() const;

private:
    std::string stderrPath_;
    bool ownStderrFile_ = false;
};

}  // namespace testsupport
