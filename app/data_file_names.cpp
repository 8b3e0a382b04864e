// The data file of each meter is named from the one pattern the user gave, so that every meter
// of a run records beside the others and a restart finds the same files again.
#include "app/data_file_names.h"
#include "app/app_state.h"
#include "app/device_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kCutFromPattern = 4;  // the pattern's extension, whatever it is
constexpr std::string_view kNameSeparator = "_";
constexpr std::string_view kDataFileExtension = ".Txt";
constexpr std::size_t kShortSerialLength = kShortSerialSize - 1;

}  // namespace

int Fun_MakeDataFileName(const char *pattern, const char *shortSerial, char *name) {
    name[0] = '\0';
    const std::string_view patternText = pattern != nullptr ? pattern : "";
    if (patternText.size() < kCutFromPattern) {
        return -1;
    }
    const std::string_view stem = patternText.substr(0, patternText.size() - kCutFromPattern);
    const char *serialEnd = std::find(shortSerial, shortSerial + kShortSerialLength, '\0');
    const std::string_view serial(shortSerial, static_cast<std::size_t>(serialEnd - shortSerial));
    const std::size_t length =
        stem.size() + kNameSeparator.size() + serial.size() + kDataFileExtension.size();
    if (length > static_cast<std::size_t>(kFileNameLength)) {
        return -2;
    }
    char *end = name;
    for (const std::string_view piece : {stem, kNameSeparator, serial, kDataFileExtension}) {
        std::memcpy(end, piece.data(), piece.size());
        end += piece.size();
    }
    *end = '\0';
    return 0;
}
