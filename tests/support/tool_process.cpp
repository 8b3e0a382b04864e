#include "tests/support/tool_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/text_files.h"

namespace testsupport {

std::string BinDir() {
    return GKM72_BIN_DIR;
}

std::string BuildProgram(const std::string &name) {
    return BinDir() + "/" + name;
}

ToolProcess::~ToolProcess() {
    if (ownStderrFile_) std::remove(stderrPath_.c_str());
}

bool ToolProcess::StartTool(const std::string &program, const std::vector<std::string> &arguments,
                            const ToolOptions &options) {
    if (Pid() != -1) return false;
    if (options.stderrPath) {
        stderrPath_ = *options.stderrPath;
    } else if (stderrPath_.empty()) {
        std::string pattern = "/tmp/gkm72-tool-XXXXXX";
        const int file = ::mkstemp(pattern.data());
        if (file < 0) return false;
        ::close(file);
        stderrPath_ = pattern;
        ownStderrFile_ = true;
    }
    const std::string path =
        program.find('/') == std::string::npos ? BuildProgram(program) : program;
    return Start(path, arguments, {.environment = options.environment, .stderrPath = stderrPath_});
}

std::string ToolProcess::Stderr() const {
    return stderrPath_.empty() ? std::string() : ReadBytes(stderrPath_);
}

}  // namespace testsupport
