#include "tests/support/simulator_process.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace testsupport {

bool SimulatorProcess::StartSimulator(const SimulatorOptions &options) {
    std::vector<std::string> arguments = options.arguments;
    if (std::find(arguments.begin(), arguments.end(), "--device") == arguments.end()) {
        arguments.push_back("--pty");
    }
    if (!options.link.empty()) arguments.insert(arguments.end(), {"--link", options.link});
    std::string program = options.executable.empty() ? "gkm724-sim" : options.executable;
    if (!options.runAs.empty()) {
        arguments.insert(arguments.begin(),
                         program.find('/') == std::string::npos ? BuildProgram(program) : program);
        arguments.insert(arguments.begin(), options.runAs.begin() + 1, options.runAs.end());
        program = options.runAs.front();
    }
    if (!StartTool(program, arguments, {.stderrPath = options.log})) return false;
    device_ = ReadLine();
    if (device_.empty()) return false;
    line_ = options.link.empty() ? device_ : options.link;
    return std::filesystem::exists(line_);
}

long long SimulatorProcess::StopAndCountDelivered() {
    const std::optional<SimulatorRecords> records = StopAndReadRecords();
    return records ? records->delivered : -1;
}

std::optional<SimulatorRecords> SimulatorProcess::StopAndReadRecords() {
    Stop();
    const std::string log = Stderr();
    const std::size_t at = log.rfind("gkm724-sim: records: ");
    if (at == std::string::npos) return std::nullopt;
    SimulatorRecords records;
    if (std::sscanf(log.c_str() + at,
                    "gkm724-sim: records: %lld produced, %lld delivered, %lld lost to a full "
                    "queue, %lld waiting",
                    &records.produced, &records.delivered, &records.lostToAFullQueue,
                    &records.waiting) != 4) {
        return std::nullopt;
    }
    return records;
}

}  // namespace testsupport
