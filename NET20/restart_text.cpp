// The causes of an instrument's last restart as text. Processor types 1 and 3 share one layout
// of the restart code; type 2 keeps its own, which nobody has written out yet.
#include <array>
#include <string_view>

#include "NET20/KVNet20.h"

namespace {

struct RestartCause {
    unsigned char bit;
    std::string_view text;
};

// In the order the texts are listed.
constexpr std::array<RestartCause, 5> kCauses = {{
    {0x10, "JTAG"},
    {0x08, "WatchDog"},
    {0x04, "Brown-Out"},
    {0x02, "External input"},
    {0x01, "Power On Reset"},
}};

constexpr std::string_view kSeparator = ", ";
constexpr std::string_view kUnknownCause = "przyczyna nieznana";
constexpr std::string_view kNotWrittenOut = "funkcja jeszcze nie rozpisana";
constexpr std::string_view kUnknownProcessor = "nieznany typ procesora";

// Appends within the KVNet20_DlTekstuRestartu bytes of the caller's buffer.
class TextBuilder {
public:
    explicit TextBuilder(char *text) : text_(text) { text_[0] = '\0'; }
    bool Empty() const { return length_ == 0; }
    void Append(std::string_view part) {
        for (const char c : part) {
            if (length_ + 1 >= KVNet20_DlTekstuRestartu) break;
            text_[length_++] = c;
        }
        text_[length_] = '\0';
    }

private:
    char *text_;
    int length_ = 0;
};

}  // namespace

void KVNet20_ZamienKodRestartuDoTekstu(unsigned char restartCode, int processorType,
                                       char *restartText) {
    if (restartText == nullptr) return;
    TextBuilder text(restartText);
    if (processorType == 2) {
        text.Append(kNotWrittenOut);
        return;
    }
    if (processorType != 1 && processorType != 3) {
        text.Append(kUnknownProcessor);
        return;
    }
    for (const RestartCause &cause : kCauses) {
        if ((restartCode & cause.bit) == 0) continue;
        if (!text.Empty()) text.Append(kSeparator);
        text.Append(cause.text);
    }
    if (text.Empty()) text.Append(kUnknownCause);
}
