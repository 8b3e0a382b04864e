// The text of one modem command, built in a fixed buffer of the longest command the driver
// sends (52 characters with the carriage return). Appending past the end marks the text as
// overflowed instead of writing beyond it, so a caller can refuse the command before sending.
#pragma once

#include <array>
#include <string_view>

#include "NET20/modem/KVNet20Modem.h"

namespace kvnet20::modem {

class CommandText {
public:
    CommandText() = default;
    explicit CommandText(std::string_view text) { Append(text); }

    CommandText &Append(std::string_view text);
    CommandText &Append(char character);
    // The value in decimal without leading zeros.
    CommandText &AppendDecimal(int value);
    // The value in three decimal digits with leading zeros (register values 0 to 255).
    CommandText &AppendThreeDigits(int value);
    // The carriage return that ends every "AT" command.
    CommandText &EndLine() { return Append('\r'); }

    bool Overflowed() const { return overflowed_; }
    std::string_view View() const { return {bytes_.data(), length_}; }
    int Length() const { return static_cast<int>(length_); }

private:
    std::array<char, KVNet20_Modem_DlRozkazu> bytes_{};
    std::size_t length_ = 0;
    bool overflowed_ = false;
};

}  // namespace kvnet20::modem
