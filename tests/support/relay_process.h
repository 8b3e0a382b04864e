// kvnet-relay as the tests and benchmarks run it: the real relay server on a serial line,
// started, listening, and stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/tool_process.h"

namespace testsupport {

struct RelayOptions {
    // Further options of the relay ("--timeout", "200", "--verbose", ...).
    std::vector<std::string> arguments{};
    // --listen: where it listens; a port of the system's choice on the loopback interface unless
    // the test needs a port of its own (a relay started again where the last one was).
    std::string listen = "127.0.0.1:0";
    // Where its log (stderr) goes, as ToolOptions has it.
    std::optional<std::string> log{};
};

class RelayProcess : public ToolProcess {
public:
    // Starts the relay on `device` and waits until it says where it listens ("LISTEN HOST:PORT"):
    // its port, or 0 when it did not come up.
    int StartRelay(const std::string &device, const RelayOptions &options = {});
    int Port() const { return port_; }
    // Where it listens, "HOST:PORT" as it said: the --listen of a relay started again in its
    // place, and the address the program names in what it logs about the relay.
    const std::string &Address() const { return address_; }

private:
    int port_ = 0;
    std::string address_;
};

}  // namespace testsupport
