#pragma once
// Hexadecimal text fields of the instrument frame: numbers travel as zero-padded digits, most
// significant first. Letters are written upper case unless asked otherwise (a coordinator that
// writes lower case is a case the PC must cope with); either case is accepted on input.
#include <cstdint>
#include <string>
#include <string_view>

namespace gkm724sim {

enum class HexCase {
    Upper,
    Lower
};

// Appends `value` as exactly `digits` hexadecimal digits (1..16); higher digits are cut.
void AppendHex(std::string &text, std::uint64_t value, int digits,
               HexCase letters = HexCase::Upper);
std::string ToHex(std::uint64_t value, int digits, HexCase letters = HexCase::Upper);

// Decodes 1..16 hexadecimal digits. False (value untouched) when the field is empty, too long or
// holds anything but hexadecimal digits.
bool ParseHex(std::string_view digits, std::uint64_t &value);

// XOR of the character codes: the frame checksum.
std::uint8_t XorChecksum(std::string_view text);

}  // namespace gkm724sim
