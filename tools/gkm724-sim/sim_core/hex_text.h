#pragma once
// Hexadecimal text fields of the instrument frame: numbers travel as zero-padded digits, most
// significant first. We always write upper-case letters and accept either case on input.
#include <cstdint>
#include <string>
#include <string_view>

namespace gkm724sim {

// Appends `value` as exactly `digits` hexadecimal digits (1..16); higher digits are cut.
void append_hex(std::string &text, std::uint64_t value, int digits);
std::string to_hex(std::uint64_t value, int digits);

// Decodes 1..16 hexadecimal digits. False (value untouched) when the field is empty, too long or
// holds anything but hexadecimal digits.
bool parse_hex(std::string_view digits, std::uint64_t &value);

// XOR of the character codes: the frame checksum.
std::uint8_t xor_checksum(std::string_view text);

} // namespace gkm724sim
