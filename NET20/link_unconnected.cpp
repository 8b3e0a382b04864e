// A link that reaches nobody: every operation fails as "no connection" (BladLacza -99), writes
// take nothing and reads deliver nothing. It serves any link type number that the library does
// not know, so that a stray setting can never reach a transport.
#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "NET20/wire.h"

namespace kvnet20 {
namespace {

constexpr int kNoConnection = wire::kTimeOutCode;

int Refused() {
    KVNet20_StanLacza.BladLacza = kNoConnection;
    return 0;
}
int RefusedWrt(const char *, int) {
    return Refused();
}
int RefusedRd(char *, int) {
    return Refused();
}
int RefusedWrtByte(int) {
    return Refused();
}
signed char RefusedRdByte() {
    return static_cast<signed char>(Refused());
}
int RefusedRdTerm(char *, int, int) {
    return Refused();
}

// It never reaches anybody, and opening it again cannot change that.
bool AlwaysLost() {
    return true;
}
void NothingOpened() {}

}  // namespace

const LinkBackend kUnconnectedBackend = {
    RefusedWrt,    RefusedRd, RefusedWrtByte, RefusedRdByte, Refused,       Refused,
    RefusedRdTerm, Refused,   Refused,        AlwaysLost,    NothingOpened,
};

}  // namespace kvnet20
