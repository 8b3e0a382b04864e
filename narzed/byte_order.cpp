// Byte-order reversal of a 64-bit value (for numbers exchanged with big-endian instruments).
#include "narzed/KVNarzed.h"

std::int64_t KVNarzed_ChangeByteOrderIn64Int(std::int64_t value) {
    const auto in = static_cast<std::uint64_t>(value);
    std::uint64_t out = 0;
    for (int k = 0; k < 8; ++k)
        out |= ((in >> (8 * k)) & 0xFFu) << (8 * (7 - k));
    return static_cast<std::int64_t>(out);
}
