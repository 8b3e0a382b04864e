// Modem link: no data moves through the link layer (the modem driver talks to the modem over
// a direct link on its port). Writes report the full count as taken, reads deliver nothing,
// and BladLacza keeps whatever it held.
#include "NET20/link_backend.h"

namespace kvnet20 {
namespace {

int ModemComWrt(const char *, int count) {
    return count;
}
int ModemComRd(char *, int) {
    return 0;
}
int ModemComWrtByte(int) {
    return 0;
}
signed char ModemComRdByte() {
    return 0;
}
int ModemNothing() {
    return 0;
}
int ModemComRdTerm(char *, int, int) {
    return 0;
}

// The modem driver opens, times and closes its own port: nothing here to open or to time.
int ModemOpen(bool) {
    return 0;
}
int ModemSetTimeOut(double) {
    return 0;
}

// The modem driver owns its line and its own recovery (it dials again): nothing here to lose.
bool ModemNeverLost() {
    return false;
}
const char *ModemNeverLostForGood() {
    return nullptr;
}
bool ModemNoDevice() {
    return false;
}

}  // namespace

const LinkBackend kModemBackend = {
    .configWord = "PolaczeniePrzezModem",
    .open = ModemOpen,
    .reopen = ModemNothing,
    .close = ModemNothing,
    .setTimeOut = ModemSetTimeOut,
    .comWrt = ModemComWrt,
    .comRd = ModemComRd,
    .comWrtByte = ModemComWrtByte,
    .comRdByte = ModemComRdByte,
    .flushInQ = ModemNothing,
    .flushOutQ = ModemNothing,
    .comRdTerm = ModemComRdTerm,
    .getInQLen = ModemNothing,
    .getOutQLen = ModemNothing,
    .lost = ModemNeverLost,
    .lostForGood = ModemNeverLostForGood,
    .deviceMissing = ModemNoDevice,
    .name = SerialLinkName,
    .lossReason = kSerialLossReason,
};

}  // namespace kvnet20
