// Command line of kvnet-service: --help and --version, read before the user interface starts.
// Every other word is left to Qt ("-platform offscreen").
#pragma once

#include <optional>
#include <string>

namespace kvnetservice {

// TLS around the relay connection (--relay-tls-ca, --relay-tls-cert, --relay-tls-key): PEM
// files; no CA file, the plain relay protocol.
struct RelayTlsFiles {
    std::string caFile;
    std::string certificateFile;
    std::string keyFile;
};

// Nothing when the program is to run; otherwise its exit code, with everything said.
std::optional<int> ParseOptions(int argc, char *argv[], RelayTlsFiles &relayTls);

}  // namespace kvnetservice
