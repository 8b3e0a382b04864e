// Hexadecimal text and the checksum of the command frame. Digits are written upper case; both
// cases are read, since the checksum covers the characters as they came and an instrument may
// write either.
#include <array>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"

namespace kvnet20::frame {

bool DecodeHex(std::string_view digits, std::uint64_t &value) {
    if (digits.empty() || digits.size() > 16) return false;
    std::uint64_t decoded = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        decoded = (decoded << 4) | static_cast<std::uint64_t>(digit);
    }
    value = decoded;
    return true;
}

std::uint8_t XorOf(std::string_view text) {
    std::uint8_t sum = 0;
    for (const char c : text)
        sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

}  // namespace kvnet20::frame

void KVNet20_FormatHex(unsigned long long value, int digits, char *text) {
    static constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    if (text == nullptr || digits < 1 || digits > 16) return;
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = kDigits[value & 0xF];
        value >>= 4;
    }
}
