// What the relay's tests say to it and hear from it: instrument frames, relay packets, command
// frames with their checksum. One copy for every test of the suite.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/relay_peer.h"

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

}  // namespace relaytest
