// Reading and replacing the program's own settings files (setting_lines.h).
#include "app/setting_lines.h"

#include "app/event_log.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

#include <array>
#include <set>
#include <string>

namespace {

constexpr int kMaxLineLength = 600;
constexpr std::string_view kNewFileSuffix = ".new";

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// Whether the existing file at `path` may be written: a missing one may be made.
bool MayReplace(const char *path) {
    if (GetFileInfo(path, nullptr) != 1) {
        return true;
    }
    platform::UniqueFile existing(path, FILE_READ_WRITE, FILE_OPEN_AS_IS, FILE_ASCII);
    return existing.IsOpen();
}

}  // namespace

std::string_view Fun_FirstWord(std::string_view text) {
    text = SkipBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

bool Fun_SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool Fun_SplitSettingLine(std::string_view line, std::string_view *key, std::string_view *value) {
    if (line.empty() || line.front() != '#') {
        return false;
    }
    const std::string_view afterHash = line.substr(1);
    *key = Fun_FirstWord(afterHash);
    *value =
        afterHash.substr(static_cast<std::size_t>(key->data() - afterHash.data()) + key->size());
    return true;
}

bool Fun_QuotedText(std::string_view value, std::string_view *text) {
    const std::size_t open = value.find('"');
    if (open == std::string_view::npos) {
        *text = {};
        return false;
    }
    std::string_view quoted = value.substr(open + 1);
    *text = quoted.substr(0, quoted.find('"'));
    return true;
}

void Fun_SayIgnoredSettingsFile(const char *path) {
    static std::set<std::string> said;
    const std::string problem = SettingsFileProblem(path);
    if (!problem.empty() && said.insert(MapPath(path)).second) {
        Fun_LogEvent("%s is ignored: %s", MapPath(path).c_str(), problem.c_str());
    }
}

int Fun_ReadSettingLines(const char *path, const SettingTaker &take) {
    platform::UniqueFile file(OpenSettingsFile(path));
    if (!file.IsOpen()) {
        Fun_SayIgnoredSettingsFile(path);
        return -1;
    }
    const std::string shownPath = MapPath(path);
    std::array<char, kMaxLineLength + 1> line{};
    int lineNumber = 0;
    int settings = 0;
    for (int length = 0; (length = ReadLine(file.Handle(), line.data(), kMaxLineLength)) >= 0;) {
        ++lineNumber;
        std::string_view key;
        std::string_view value;
        if (!Fun_SplitSettingLine(std::string_view(line.data(), static_cast<std::size_t>(length)),
                                  &key, &value)) {
            continue;
        }
        ++settings;
        // Only a key of the reader's own is judged, so the key shown is one of ours, in the
        // letter case the file gave it.
        if (const char *why = take(key, value)) {
            Fun_LogEvent("%s line %d: %.*s ignored: %s", shownPath.c_str(), lineNumber,
                         static_cast<int>(key.size()), key.data(), why);
        }
    }
    if (settings == 0) {
        Fun_LogEvent("%s holds no setting: the defaults are used", shownPath.c_str());
    }
    return 0;
}

int Fun_ReplaceFileWhole(const char *path, const std::string &text) {
    if (path == nullptr || path[0] == '\0' || !MayReplace(path)) {
        return -1;
    }
    const std::string newPath = std::string(path) + std::string(kNewFileSuffix);
    platform::UniqueFile file(newPath.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    if (!file.IsOpen()) {
        return -1;
    }
    const bool written = WriteFile(file.Handle(), text) == static_cast<int>(text.size());
    const int closed = file.Close();
    if (!written || closed != 0 || RenameFile(newPath.c_str(), path) != 0) {
        // The new file exists here, so deleting it keeps the reason of the failure above.
        DeleteFile(newPath.c_str());
        return -1;
    }
    return 0;
}
