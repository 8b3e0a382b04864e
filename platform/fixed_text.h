// Internal to the run-time layer: copying texts into the fixed-size buffers that the C-form
// interface hands out (kMaxPathLen and the like).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform::detail {

// Copies `text` with its NUL when it fits in `size` bytes and returns true; otherwise leaves
// an empty text (when there is room for one) and returns false. A path cut short would name
// some other file, so callers of this one report the failure instead.
inline bool CopyWhole(std::string_view text, char *out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return false;
    }
    if (text.size() >= size) {
        out[0] = '\0';
        return false;
    }
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    out[text.size()] = '\0';
    return true;
}

// Copies as much of `text` as fits in `size` bytes, always NUL-terminated.
inline void CopyCut(std::string_view text, char *out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    const std::size_t length = text.size() < size ? text.size() : size - 1;
    if (length > 0) {
        std::memcpy(out, text.data(), length);
    }
    out[length] = '\0';
}

}  // namespace platform::detail
