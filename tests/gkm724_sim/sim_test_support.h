#pragma once
// Frames and records built and read by hand, independently of the simulator's own codec, so the
// tests check the simulator against the frame format rather than against itself.
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "sim_core/responder.h"

namespace simtest {

inline std::string HexByte(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

inline unsigned ChecksumOf(std::string_view text) {
    unsigned sum = 0;
    for (char c : text)
        sum ^= static_cast<unsigned char>(c);
    return sum;
}

// FF FF 00, the text, its checksum, 01: a request or a reply as it goes on the line.
inline std::string LineFrame(std::string_view text) {
    return std::string("\xFF\xFF", 2) + '\0' + std::string(text) + HexByte(ChecksumOf(text)) +
           '\x01';
}

inline std::uint64_t HexValue(std::string_view digits) {
    return std::stoull(std::string(digits), nullptr, 16);
}

// The text of a reply frame (between 00 and the checksum), or "" when `bytes` is not one
// well-formed reply frame with a matching checksum.
inline std::string ReplyText(std::string_view bytes) {
    const auto start = bytes.find('\0');
    if (start == bytes.npos || bytes.size() < start + 4 || bytes.back() != '\x01') return "";
    const std::string_view body = bytes.substr(start + 1, bytes.size() - start - 2);
    const std::string_view text = body.substr(0, body.size() - 2);
    // The checksum digits may come in either letter case.
    std::string digits(body.substr(body.size() - 2));
    for (char &c : digits)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (HexByte(ChecksumOf(text)) != digits) return "";
    return std::string(text);
}

struct DecodedRecord {
    std::uint64_t serial = 0;
    unsigned shortAddress = 0;
    unsigned level = 0;
    unsigned flags = 0;
    std::uint32_t timeCode = 0;
    unsigned sequence = 0;
    unsigned sampleByte[8] = {};
    float sampleValue[8] = {};
};

inline DecodedRecord DecodeRecord(std::string_view record) {
    DecodedRecord r;
    r.sequence = static_cast<unsigned>(HexValue(record.substr(2, 2)));
    r.serial = HexValue(record.substr(4, 16));
    r.shortAddress = static_cast<unsigned>(HexValue(record.substr(20, 4)));
    r.level = static_cast<unsigned>(HexValue(record.substr(50, 2)));
    r.flags = static_cast<unsigned>(HexValue(record.substr(58, 2)));
    r.timeCode = static_cast<std::uint32_t>(HexValue(record.substr(60, 8)));
    for (int k = 0; k < 8; ++k) {
        const std::size_t at = 68 + 10 * static_cast<std::size_t>(k);
        r.sampleByte[k] = static_cast<unsigned>(HexValue(record.substr(at, 2)));
        r.sampleValue[k] =
            std::bit_cast<float>(static_cast<std::uint32_t>(HexValue(record.substr(at + 2, 8))));
    }
    return r;
}

// Sends one request text (as the PC at address 0x71 with tag 0x35 would) and returns the reply
// text, or "" when nothing or nothing valid came back.
inline std::string Exchange(gkm724sim::Responder &sim, std::string_view requestText,
                            double now = 0.0) {
    return ReplyText(sim.Receive(LineFrame(requestText), now));
}

}  // namespace simtest
