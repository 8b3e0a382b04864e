// Temporary serial time-outs: callers that expect a slow answer lengthen the port's time-out
// for a while and then put the configured one back. CzasOczekiwaniaRS itself never changes.
#include "NET20/KVNet20.h"
#include "platform/platform.h"

namespace {

signed char SetSerialTimeOut(double seconds) {
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    if (link.TypLacza != PolaczenieBezposrednieRS) return 0;  // no port of ours to time
    return SetComTime(link.NrZlaczaRS, seconds) < 0 ? -1 : 0;
}

}  // namespace

signed char KVNet20_ZmienCzasOczekiwania(double newTimeOut) {
    if (!(newTimeOut > 0.0)) return 1;  // also refuses NaN
    return SetSerialTimeOut(newTimeOut);
}

signed char KVNet20_PrzywrocCzasOczekiwania(void) {
    return SetSerialTimeOut(KVNet20_StanLacza.CzasOczekiwaniaRS);
}
