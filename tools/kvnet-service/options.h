// Command line of kvnet-service: --help and --version, read before the user interface starts.
// Every other word is left to Qt ("-platform offscreen").
#pragma once

#include <optional>

namespace kvnetservice {

// Nothing when the program is to run; otherwise its exit code, with everything said.
std::optional<int> ParseOptions(int argc, char *argv[]);

}  // namespace kvnetservice
