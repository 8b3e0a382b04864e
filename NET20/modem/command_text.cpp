/*
 * Builds a command by chained appends that all end in the single-character Append, the one place
 * that checks the buffer's room.
 */
#include "NET20/modem/command_text.h"

#include <charconv>

namespace kvnet20::modem {

CommandText &CommandText::Append(std::string_view text) {
    for (const char character : text) {
        Append(character);
    }
    return *this;
}

CommandText &CommandText::Append(char character) {
    if (length_ < bytes_.size()) {
        bytes_[length_++] = character;
    } else {
        // Never cleared here, so one check after the whole chain is enough.
        overflowed_ = true;
    }
    return *this;
}

CommandText &CommandText::AppendDecimal(int value) {
    // Sixteen characters hold any 32-bit int with its sign, so `error` is not examined.
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

CommandText &CommandText::AppendThreeDigits(int value) {
    // 47 gives "047"; thousands are dropped, so 1234 gives "234".
    Append(static_cast<char>('0' + value / 100 % 10));
    Append(static_cast<char>('0' + value / 10 % 10));
    return Append(static_cast<char>('0' + value % 10));
}

}  // namespace kvnet20::modem
