// Temporary serial time-outs: callers that expect a slow answer lengthen the port's time-out
// for a while and then put the configured one back. CzasOczekiwaniaRS itself never changes.
#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"

signed char KVNet20_ZmienCzasOczekiwania(double newTimeOut) {
    if (!(newTimeOut > 0.0)) return 1;  // also refuses NaN
    return kvnet20::CurrentBackend().setTimeOut(newTimeOut) < 0 ? -1 : 0;
}

signed char KVNet20_PrzywrocCzasOczekiwania(void) {
    return kvnet20::CurrentBackend().setTimeOut(KVNet20_StanLacza.CzasOczekiwaniaRS) < 0 ? -1 : 0;
}
