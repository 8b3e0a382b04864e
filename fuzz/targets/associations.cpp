// The serial-number associations reader: any bytes as "serial number associates.txt". The
// table never passes 63 entries, every text ends within its field, no key is there twice, and
// each key is found at its own entry.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

namespace {

template <std::size_t N>
bool EndsInside(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

}  // namespace

GKM72_FUZZ_TARGET(associations) {
    static const std::string file = [] {
        const std::string path = gkm72fuzz::ScratchFolder() + "/serial number associates.txt";
        std::snprintf(SciezkaSerialAssociates, sizeof SciezkaSerialAssociates, "%s", path.c_str());
        return path;
    }();
    gkm72fuzz::WriteWholeFile(file, std::string_view(reinterpret_cast<const char *>(data), size));
    SerialAssociatesCount = 5;  // left from an earlier reading: the file replaces it
    FUZZ_CHECK(KVNarzed_ReadSerialAssociatesFile() == 0);
    FUZZ_CHECK(SerialAssociatesCount >= 0 && SerialAssociatesCount <= kKVNarzedMaxAssociations);
    for (int i = 0; i < SerialAssociatesCount; ++i) {
        const KVNarzed_SerialAssociate &entry = SerialAssociates[i];
        FUZZ_CHECK(EndsInside(entry.ShortSerialNumber));
        FUZZ_CHECK(EndsInside(entry.ShortComment));
        FUZZ_CHECK(EndsInside(entry.FullComment));
        FUZZ_CHECK(KVNarzed_FindIndexForSerialNumber(entry.ShortSerialNumber) == i);
        std::string comment(kKVNarzedFullCommentLength + 1, 'x');
        FUZZ_CHECK(KVNarzed_GetFullCommentFromIndex(i, comment.data()) == 0);
        FUZZ_CHECK(std::strcmp(comment.c_str(), entry.FullComment) == 0);
        comment.assign(kKVNarzedShortCommentLength + 1, 'x');
        FUZZ_CHECK(KVNarzed_GetShortCommentFromIndex(i, comment.data()) == 0);
        FUZZ_CHECK(std::strcmp(comment.c_str(), entry.ShortComment) == 0);
    }
    return 0;
}
