/*
 * Opens the library's link by filling its global state and then initialising it, so a second call
 * replaces the settings of the first.
 */
#include "support/library_links.h"

#include <cstdio>

#include "NET20/KVNet20.h"

namespace bench {

bool OpenDirectLink(int port, double timeOutSeconds) {
    // Starting from a fresh value keeps settings of an earlier relay link out of this one.
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = port;
    KVNet20_StanLacza.CzasOczekiwaniaRS = timeOutSeconds;
    KVNet20_StanLacza.NrIdProg = kProgramId;
    return KVNet20_IniZlacze(0) == 0;
}

bool OpenRelayLink(int port, double timeOutMs) {
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezKVNetTCP;
    KVNet20_StanLacza.NrPortuTCP = port;
    std::snprintf(KVNet20_StanLacza.NazwaServeraKVNetTCP,
                  sizeof KVNet20_StanLacza.NazwaServeraKVNetTCP, "127.0.0.1");
    // This time-out is in milliseconds, the serial one in seconds.
    KVNet20_StanLacza.TCPIP_TimeOut = timeOutMs;
    KVNet20_StanLacza.NrIdProg = kProgramId;
    return KVNet20_IniZlacze(0) == 0;
}

}  // namespace bench
