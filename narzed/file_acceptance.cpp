// The checks that decide whether a reader looks at a file at all.
#include "narzed/file_acceptance.h"
#include "narzed/KVNarzed.h"
#include "narzed/type1_lines.h"
#include "platform/files.h"
#include "platform/text.h"

#include <array>
#include <string_view>

namespace narzed {

bool IsAcceptedFile(const char *path, const char *extension) {
    if (path == nullptr || path[0] == '\0') return false;
    long size = 0;
    if (GetFileInfo(path, &size) != 1 || size <= 0) return false;

    std::array<char, kMaxPathLen> fileName{};
    SplitPath(path, nullptr, nullptr, fileName.data());
    const std::string_view name(fileName.data());
    const std::string_view wanted = extension != nullptr ? extension : "";
    return !name.empty() && name.size() >= wanted.size() &&
           EqualNoCase(name.substr(name.size() - wanted.size()), wanted);
}

bool IsAcceptedDataRequest(const char *path, const char *extension, int columns,
                           double *const *columnArrays, const int *pointsRead) {
    if (!IsAcceptedFile(path, extension)) return false;
    if (columns < 1 || columns > kKVNarzedMaxColumns) return false;
    if (columnArrays == nullptr || pointsRead == nullptr) return false;
    for (int i = 0; i < columns; ++i)
        if (columnArrays[i] == nullptr) return false;
    return true;
}

}  // namespace narzed
