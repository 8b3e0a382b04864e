// The public link operations: one dispatch on the configured link type to that type's backend.
#include <cstring>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"

using kvnet20::CurrentBackend;

int KVNet20_ComWrt(const char *buffer, int count) {
    return CurrentBackend().comWrt(buffer, count);
}

int KVNet20_ComRd(char *buffer, int count) {
    // Whatever the link, what is read ends in a NUL: callers treat the buffer as text.
    if (buffer != nullptr && count >= 0)
        std::memset(buffer, 0, static_cast<std::size_t>(count) + 1);
    return CurrentBackend().comRd(buffer, count);
}

int KVNet20_ComWrtByte(int byte) {
    return CurrentBackend().comWrtByte(byte);
}
signed char KVNet20_ComRdByte(void) {
    return CurrentBackend().comRdByte();
}
int KVNet20_FlushInQ(void) {
    return CurrentBackend().flushInQ();
}
int KVNet20_FlushOutQ(void) {
    return CurrentBackend().flushOutQ();
}
int KVNet20_ComRdTerm(char *buffer, int count, int terminator) {
    return CurrentBackend().comRdTerm(buffer, count, terminator);
}
int KVNet20_GetInQLen(void) {
    return CurrentBackend().getInQLen();
}
int KVNet20_GetOutQLen(void) {
    return CurrentBackend().getOutQLen();
}
