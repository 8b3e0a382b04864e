// The library's one rule for the words a user types (gases, profiles, settings keys, "none"):
// the same letters, letter case aside (ASCII).
#pragma once

#include <cctype>
#include <string_view>

namespace exposure {

inline bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace exposure
