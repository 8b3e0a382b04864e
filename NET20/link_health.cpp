// The line's health and its words, for a program that recovers the link by itself: each asks
// the backend of the link in force.
#include <cstdio>
#include <string>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"

namespace {

int Written(const std::string &words, char *text, int size) {
    if (text != nullptr && size > 0)
        std::snprintf(text, static_cast<std::size_t>(size), "%s", words.c_str());
    return static_cast<int>(words.size());
}

}  // namespace

using kvnet20::CurrentBackend;

int KVNet20_LinkLost(void) {
    return CurrentBackend().lost() ? 1 : 0;
}

int KVNet20_LinkName(char *text, int size) {
    return Written(CurrentBackend().name(), text, size);
}

int KVNet20_LinkLossReason(char *text, int size) {
    return Written(CurrentBackend().lossReason, text, size);
}

int KVNet20_LinkLostForGood(char *text, int size) {
    const char *why = CurrentBackend().lostForGood();
    return Written(why != nullptr ? why : "", text, size);
}

int KVNet20_LinkDeviceMissing(void) {
    return CurrentBackend().deviceMissing() ? 1 : 0;
}
