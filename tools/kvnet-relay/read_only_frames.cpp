#include "read_only_frames.h"

#include <algorithm>
#include <array>

#include "relay_packets.h"

namespace kvnetrelay {
namespace {

// The commands that read and change nothing. Everything else (writes of the address, the value,
// the serial number, the clock, the power command, the long writes, the upgrade loader's
// commands, and codes not listed at all) is refused. The record fetch (0x82) is refused too:
// the coordinator hands each record out once, so a fetch through a read-only relay would take
// it from the station that records it.
constexpr std::array<int, 11> kReadingCommands = {
    0x01,  // identification
    0x03,  // type code
    0x04,  // basic value
    0x06,  // serial number
    0x09,  // date and time
    0x0B,  // firmware version
    0x0D,  // number of subordinates
    0x0E,  // a subordinate's description
    0x0F,  // restart code
    0x81,  // size of the record queue
    0x84,  // a long value
};

// Upper-case digits only: what the library writes, and nothing an instrument could read
// another way.
int UpperHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int HexPair(std::string_view text, std::size_t at) {
    const int high = UpperHexDigit(text[at]);
    const int low = UpperHexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::optional<int> CommandOf(std::string_view content) {
    constexpr std::size_t kFixed = wire::kFixedFieldsLength;
    constexpr std::size_t kChecksum = wire::kChecksumLength;
    if (content.size() < kFixed + kChecksum) return std::nullopt;
    for (std::size_t at = 0; at < kFixed; at += 2) {
        if (HexPair(content, at) < 0) return std::nullopt;
    }
    // The data between fields and checksum is printable text.
    const std::string_view text = content.substr(0, content.size() - kChecksum);
    unsigned checksum = 0;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        checksum ^= static_cast<unsigned char>(c);
    }
    const int given = HexPair(content, content.size() - kChecksum);
    if (given < 0 || static_cast<unsigned>(given) != checksum) return std::nullopt;
    return HexPair(content, kFixed - 2);
}

bool ReadsOnly(std::string_view content) {
    const std::optional<int> command = CommandOf(content);
    return command && std::ranges::find(kReadingCommands, *command) != kReadingCommands.end();
}

}  // namespace kvnetrelay
