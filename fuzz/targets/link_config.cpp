// The link configuration reader: any bytes as "C:\KVNet20.Kfg". Whatever the file holds, every
// setting ends within what the reader accepts and every text within its field.
#include <cstdlib>
#include <cstring>
#include <string>

#include "NET20/KVNet20.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"

namespace {

template <std::size_t N>
bool EndsInside(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

}  // namespace

GKM72_FUZZ_TARGET(link_config) {
    static const std::string file = [] {
        const std::string drives = gkm72fuzz::ScratchFolder() + "/drives";
        if (std::system(("mkdir -p '" + drives + "/c'").c_str()) != 0) std::abort();
        setenv("KVNET_DRIVES", drives.c_str(), 1);
        return drives + "/c/KVNet20.Kfg";
    }();
    gkm72fuzz::WriteWholeFile(file, std::string_view(reinterpret_cast<const char *>(data), size));
    KVNet20_StanLacza.BladLacza = 12345;
    KVNet20_StanLacza.CzyJestEcho = 1;
    FUZZ_CHECK(KVNet20_OdczytajZbiorKonfig() == 0);
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    FUZZ_CHECK(link.TypLacza <= PolaczeniePrzezKVNetTCP);
    FUZZ_CHECK(link.NrZlaczaRS >= 1 && link.NrZlaczaRS <= 100);
    FUZZ_CHECK(link.CzasOczekiwaniaRS >= 0.05 && link.CzasOczekiwaniaRS <= 5.0);
    FUZZ_CHECK(link.TCPIP_TimeOut >= 5.0);  // NaN fails this too
    FUZZ_CHECK(link.CzyPytacOPolaczenie == 0 || link.CzyPytacOPolaczenie == 1);
    FUZZ_CHECK(EndsInside(link.NazwaServeraKVNetTCP));
    FUZZ_CHECK(EndsInside(link.NazwaZbioruZGrafika));
    // The reading owns the settings only.
    FUZZ_CHECK(link.BladLacza == 12345 && link.CzyJestEcho == 1);
    return 0;
}
