// What the relay's tests say to it and hear from it: instrument frames, relay packets, command
// frames with their checksum; and the relay most of them talk to, on an instrument that echoes.
// One copy for every test of the suite.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pty_peer.h"
#include "tests/support/relay_peer.h"
#include "tests/support/relay_process.h"

namespace relaytest {

// Generous: it bounds a hang, it does not measure speed.
inline constexpr std::chrono::milliseconds kWait{10000};

// `content` between the frame's start bytes and its end byte, as it goes on the line.
inline std::string Framed(const std::string &content) {
    return std::string("\xFF\xFF\x00", 3) + content + "\x01";
}

// "b", four hexadecimal length digits and `content`.
inline std::string Packet(const std::string &content) {
    return testsupport::RelayPacket('b', content);
}

// A command frame's content as the library writes it: destination, source, tag and command as
// two hexadecimal digits each, the data, and the XOR of all that as two digits.
inline std::string CommandFrame(int command, const std::string &data = "") {
    char fields[9];
    std::snprintf(fields, sizeof fields, "%02X%02X%02X%02X", 0x28, 0x71, 0x35, command);
    std::string text = fields + data;
    unsigned checksum = 0;
    for (const char c : text)
        checksum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", checksum);
    return text + digits;
}

inline bool Has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The real relay, started with `arguments`, on an instrument that answers "R" and the frame.
struct EchoingLine {
    explicit EchoingLine(const std::vector<std::string> &arguments,
                         const std::string &listen = "127.0.0.1:0")
        : instrument(testsupport::PtyPeer::PerFrame(
              [](const std::string &frame) { return Framed("R" + frame); })),
          port(relay.StartRelay(instrument.Path(), {.arguments = arguments, .listen = listen})) {}

    // Stops the relay and returns what it wrote on stderr.
    std::string Stop() {
        relay.Signal(SIGTERM);
        EXPECT_EQ(relay.WaitForExit(kWait), 0);
        return relay.Stderr();
    }

    testsupport::PtyPeer instrument;
    testsupport::RelayProcess relay;
    int port;  // the relay's; 0 when it did not come up
};

}  // namespace relaytest
