// A link that reaches nobody: every operation fails as "no connection" (BladLacza -99), writes
// take nothing and reads deliver nothing. It serves any link type number that the library does
// not know, so that a stray setting can never reach a transport.
#include <string>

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
int NeverOpens(bool) {
    return -1;
}
int NeverReopens() {
    return -1;
}
int NothingToClose() {
    return 0;
}
int NoPortToTime(double) {
    return 0;
}
bool AlwaysLost() {
    return true;
}
// Retried all the same: the settings may name a link type that is known by then.
const char *NotForGood() {
    return nullptr;
}
bool NoDevice() {
    return false;
}
std::string UnknownTypeName() {
    return "link type " + std::to_string(KVNet20_StanLacza.TypLacza) +
           ", which the library does not know";
}

}  // namespace

const LinkBackend kUnconnectedBackend = {
    .configWord = nullptr,
    .open = NeverOpens,
    .reopen = NeverReopens,
    .close = NothingToClose,
    .setTimeOut = NoPortToTime,
    .comWrt = RefusedWrt,
    .comRd = RefusedRd,
    .comWrtByte = RefusedWrtByte,
    .comRdByte = RefusedRdByte,
    .flushInQ = Refused,
    .flushOutQ = Refused,
    .comRdTerm = RefusedRdTerm,
    .getInQLen = Refused,
    .getOutQLen = Refused,
    .lost = AlwaysLost,
    .lostForGood = NotForGood,
    .deviceMissing = NoDevice,
    .name = UnknownTypeName,
    .lossReason = "no link of this type can be opened",
};

}  // namespace kvnet20
