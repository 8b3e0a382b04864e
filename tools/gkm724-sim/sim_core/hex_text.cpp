#include "sim_core/hex_text.h"

#include <array>

namespace gkm724sim {
namespace {

constexpr std::array<char, 16> kUpperDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
constexpr std::array<char, 16> kLowerDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void AppendHex(std::string &text, std::uint64_t value, int digits, HexCase letters) {
    const auto &digitSet = letters == HexCase::Lower ? kLowerDigits : kUpperDigits;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text.push_back(digitSet[(value >> shift) & 0xF]);
}

std::string ToHex(std::uint64_t value, int digits, HexCase letters) {
    std::string text;
    AppendHex(text, value, digits, letters);
    return text;
}

bool ParseHex(std::string_view digits, std::uint64_t &value) {
    if (digits.empty() || digits.size() > 16) return false;
    std::uint64_t result = 0;
    for (char c : digits) {
        const int d = DigitValue(c);
        if (d < 0) return false;
        result = (result << 4) | static_cast<std::uint64_t>(d);
    }
    value = result;
    return true;
}

std::uint8_t XorChecksum(std::string_view text) {
    std::uint8_t sum = 0;
    for (char c : text)
        sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

}  // namespace gkm724sim
