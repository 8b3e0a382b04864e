/*
 * Starts the relay tool and learns its port from the first line it prints, so a port chosen by the
 * system becomes known to the test.
 */
#include "tests/support/relay_process.h"

#include <cstdlib>

namespace testsupport {

int RelayProcess::StartRelay(const std::string &device, const RelayOptions &options) {
    std::vector<std::string> arguments = {"--device", device, "--listen", options.listen};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    if (!StartTool("kvnet-relay", arguments, {.stderrPath = options.log})) return 0;
    const std::string first = ReadLine();
    const std::size_t colon = first.rfind(':');
    if (first.rfind("LISTEN ", 0) != 0 || colon == std::string::npos) return 0;
    port_ = std::atoi(first.c_str() + colon + 1);
    address_ = first.substr(std::string("LISTEN ").size());
    return port_;
}

}  // namespace testsupport
