// The family's serial-number associations: names that the user gives meters in a shared text
// file, read once into a table of 63 entries and looked up by short serial number.
#include "narzed/KVNarzed.h"
#include "narzed/line_file.h"
#include "platform/files.h"
#include "platform/text.h"

#include <cstring>
#include <string_view>

KVNarzed_SerialAssociate SerialAssociates[kKVNarzedMaxAssociations] = {};
int SerialAssociatesCount = 0;

namespace {

struct AssociationLine {
    std::string_view key;
    std::string_view shortComment;
    std::string_view fullComment;
};

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Copies at most `maxChars` characters of `text` into `out` and terminates it.
void CopyCut(std::string_view text, char *out, int maxChars) {
    const std::size_t length = text.size() < static_cast<std::size_t>(maxChars)
                                   ? text.size()
                                   : static_cast<std::size_t>(maxChars);
    if (length > 0) {
        std::memcpy(out, text.data(), length);
    }
    out[length] = '\0';
}

// The text after the next double quote of `rest`, up to the one after it (or the end of the
// line when that one is missing); `rest` moves past the closing quote. Empty when `rest` holds
// no double quote.
std::string_view NextQuoted(std::string_view &rest) {
    const std::size_t open = rest.find('"');
    if (open == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(open + 1);
    const std::size_t close = rest.find('"');
    const std::string_view quoted = rest.substr(0, close);
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    return quoted;
}

// "#<key> ... "<short>" ... "<full>"". A line that lacks its quoted comments gives empty ones,
// never texts of another line.
bool ParseLine(std::string_view line, AssociationLine &parsed) {
    if (line.empty() || line.front() != '#') {
        return false;
    }
    std::string_view rest = line.substr(1);
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    std::size_t keyEnd = 0;
    while (keyEnd < rest.size() && !IsBlank(rest[keyEnd])) {
        ++keyEnd;
    }
    parsed.key = rest.substr(0, keyEnd);
    rest.remove_prefix(keyEnd);
    parsed.shortComment = NextQuoted(rest);
    parsed.fullComment = NextQuoted(rest);
    return !parsed.key.empty();
}

int CopyComment(int i, char *text, const char *(*field)(const KVNarzed_SerialAssociate &),
                int size) {
    if (text == nullptr) {
        return -1;
    }
    if (i < 0 || i >= SerialAssociatesCount) {
        text[0] = '\0';
        return -1;
    }
    CopyCut(field(SerialAssociates[i]), text, size - 1);
    return 0;
}

}  // namespace

int KVNarzed_ReadSerialAssociatesFile(void) {
    // Read only: the programs never write this file, so a read-only copy serves as well and a
    // missing one is not created. Only a regular file of a few kB: a FIFO or a device in its
    // place must not hold the start.
    narzed::LineFile file(SciezkaSerialAssociates, narzed::LineFile::Settings::kOnly);
    if (!file.IsOpen()) {
        return 2;
    }
    SerialAssociatesCount = 0;
    std::string_view line;
    while (file.Next(line)) {
        AssociationLine parsed;
        if (!ParseLine(line, parsed)) {
            continue;
        }
        char key[kKVNarzedAssocKeyLength + 1];
        CopyCut(parsed.key, key, kKVNarzedAssocKeyLength);
        if (KVNarzed_FindIndexForSerialNumber(key) >= 0) {
            continue;  // the first line for a meter wins
        }
        char shortComment[kKVNarzedShortCommentLength + 1];
        char fullComment[kKVNarzedFullCommentLength + 1];
        CopyCut(parsed.shortComment, shortComment, kKVNarzedShortCommentLength);
        CopyCut(parsed.fullComment, fullComment, kKVNarzedFullCommentLength);
        KVNarzed_AddSerialNumberAssociation(key, shortComment, fullComment);  // full: dropped
    }
    return 0;
}

int KVNarzed_FindIndexForSerialNumber(const char *key) {
    if (key == nullptr) {
        return -1;
    }
    for (int i = 0; i < SerialAssociatesCount; ++i) {
        if (CompareStrings(SerialAssociates[i].ShortSerialNumber, key, 0) == 0) {
            return i;
        }
    }
    return -1;
}

int KVNarzed_AddSerialNumberAssociation(const char *key, const char *shortComment,
                                        const char *fullComment) {
    if (SerialAssociatesCount < 0 || SerialAssociatesCount >= kKVNarzedMaxAssociations) {
        return -1;
    }
    KVNarzed_SerialAssociate &entry = SerialAssociates[SerialAssociatesCount];
    CopyCut(key != nullptr ? key : "", entry.ShortSerialNumber, kKVNarzedAssocKeyLength);
    CopyCut(shortComment != nullptr ? shortComment : "", entry.ShortComment,
            kKVNarzedShortCommentLength);
    CopyCut(fullComment != nullptr ? fullComment : "", entry.FullComment,
            kKVNarzedFullCommentLength);
    ++SerialAssociatesCount;
    return 0;
}

int KVNarzed_GetFullCommentFromIndex(int i, char *text) {
    return CopyComment(
        i, text, [](const KVNarzed_SerialAssociate &e) -> const char * { return e.FullComment; },
        kKVNarzedFullCommentLength + 1);
}

int KVNarzed_GetShortCommentFromIndex(int i, char *text) {
    return CopyComment(
        i, text, [](const KVNarzed_SerialAssociate &e) -> const char * { return e.ShortComment; },
        kKVNarzedShortCommentLength + 1);
}
