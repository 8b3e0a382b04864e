#include "tests/support/simulator_process.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace testsupport {

bool SimulatorProcess::StartSimulator(const SimulatorOptions &options) {
    std::vector<std::string> arguments = options.arguments;
    if (std::find(arguments.begin(), arguments.end(), "--device") == arguments.end()) {
        arguments.push_back("--pty");
    }
    if (!options.link.empty()) arguments.insert(arguments.end(), {"--link", options.link});
    if (!StartTool("gkm724-sim", arguments, {.stderrPath = options.log})) return false;
    device_ = ReadLine();
    if (device_.empty()) return false;
    line_ = options.link.empty() ? device_ : options.link;
    return std::filesystem::exists(line_);
}

long long SimulatorProcess::StopAndCountDelivered() {
    Stop();
    const std::string log = Stderr();
    const std::size_t at = log.rfind("gkm724-sim: records: ");
    if (at == std::string::npos) return -1;
    unsigned long long produced = 0;
    unsigned long long delivered = 0;
    if (std::sscanf(log.c_str() + at, "gkm724-sim: records: %llu produced, %llu delivered",
                    &produced, &delivered) != 2) {
        return -1;
    }
    return static_cast<long long>(delivered);
}

}  // namespace testsupport
