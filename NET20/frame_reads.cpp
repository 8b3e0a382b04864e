// Reading a reply off the link. Every read is one wait of the port's time-out; BladLacza says
// whether it was whole, and on the relay link, where a short read leaves BladLacza at 0, the
// count says it.
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"

namespace kvnet20::frame {

bool ReadChars(char *buffer, int count) {
    const int got = KVNet20_ComRd(buffer, count);
    return KVNet20_StanLacza.BladLacza == 0 && got == count;
}

bool ReadHexByte(std::array<char, 3> &digits, std::uint8_t &value) {
    std::uint64_t decoded = 0;
    if (!ReadChars(digits.data(), 2) || !DecodeHex(std::string_view(digits.data(), 2), decoded)) {
        return false;
    }
    value = static_cast<std::uint8_t>(decoded);
    return true;
}

bool SkipPastFrameStart() {
    for (int skipped = 0; skipped <= kMaxBytesBeforeStart; ++skipped) {
        // The byte read and a time-out (-99) can hold the same value: only BladLacza tells.
        const signed char byte = KVNet20_ComRdByte();
        if (KVNet20_StanLacza.BladLacza != 0) return false;
        if (byte == kStartByte) return true;
    }
    return false;
}

}  // namespace kvnet20::frame
