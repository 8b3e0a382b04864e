// The public link operations: one dispatch on the configured link type to that type's backend.
#include <array>
#include <cstring>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"

namespace kvnet20 {
namespace {

// Indexed by link type.
const std::array<const LinkBackend *, 3> kBackends = {
    &kSerialBackend,  // PolaczenieBezposrednieRS
    &kModemBackend,   // PolaczeniePrzezModem
    &kRelayBackend,   // PolaczeniePrzezKVNetTCP
};

const LinkBackend &Current() {
    return BackendFor(KVNet20_StanLacza.TypLacza);
}

}  // namespace

const LinkBackend &BackendFor(unsigned char linkType) {
    if (linkType < kBackends.size()) return *kBackends[linkType];
    return kUnconnectedBackend;
}

}  // namespace kvnet20

using kvnet20::Current;

int KVNet20_ComWrt(const char *buffer, int count) {
    return Current().comWrt(buffer, count);
}

int KVNet20_ComRd(char *buffer, int count) {
    // Whatever the link, what is read ends in a NUL: callers treat the buffer as text.
    if (buffer != nullptr && count >= 0)
        std::memset(buffer, 0, static_cast<std::size_t>(count) + 1);
    return Current().comRd(buffer, count);
}

int KVNet20_ComWrtByte(int byte) {
    return Current().comWrtByte(byte);
}
signed char KVNet20_ComRdByte(void) {
    return Current().comRdByte();
}
int KVNet20_FlushInQ(void) {
    return Current().flushInQ();
}
int KVNet20_FlushOutQ(void) {
    return Current().flushOutQ();
}
int KVNet20_ComRdTerm(char *buffer, int count, int terminator) {
    return Current().comRdTerm(buffer, count, terminator);
}
int KVNet20_GetInQLen(void) {
    return Current().getInQLen();
}
int KVNet20_GetOutQLen(void) {
    return Current().getOutQLen();
}
