// A relay client on a plain socket, for the tests of the relay server itself: it sends what the
// test gives it byte for byte, well-formed or not, and reads whole replies.
#pragma once

#include <chrono>
#include <string>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"

namespace testsupport {

class RawRelayClient {
public:
    // Connects to the relay at 127.0.0.1:`port` from the loopback address `from`.
    explicit RawRelayClient(int port, const char *from = "127.0.0.1");

    bool Connected() const { return static_cast<bool>(connection_); }
    // The connection, for a test that reads it byte by byte.
    int Fd() const { return connection_.get(); }
    void Send(const std::string &bytes) const;
    // One reply: the letter, four length digits and that many bytes; "" when the relay closed
    // the connection or nothing whole came within `timeout`.
    std::string Reply(std::chrono::milliseconds timeout = kPatience) const;
    // Sends `message` and returns its reply.
    std::string Exchange(const std::string &message) const { return Send(message), Reply(); }
    // True when the relay has closed the connection (waiting at most `timeout`).
    bool ClosedByRelay(std::chrono::milliseconds timeout = kPatience) const;
    void Close() { connection_.reset(); }

private:
    platform::detail::UniqueFd connection_;
};

}  // namespace testsupport
