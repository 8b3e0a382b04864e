// Setting the link up and taking it down: the configuration with the user's choice of link
// type, then opening or closing what the link type needs, as its backend does it.
#include "NET20/KVNet20.h"
#include "NET20/config_words.h"
#include "NET20/link_backend.h"
#include "platform/platform.h"

namespace {

// Where the library's panel file lies on the maker's development machines; used when there
// is no configuration file to say otherwise.
constexpr char kDevelopmentPanelFile[] = "P:\\KVNet20\\SoftWare\\LWCVI\\KVNet20G.UIR";

// Asks whether to reach the network directly or through the relay server. There is no modem
// choice: a modem link type from the file is replaced either way.
unsigned char AskForLinkType() {
    const int button = GenericMessagePopup(
        "Wybierz typ połączenia.", "Sposób realizacji sieci KVNet20.",
        "bezpośrednie połączenia przez RS", "poprzez sieć TCP i server ZEVEZIdu20", nullptr, 1);
    return button == 2 ? PolaczeniePrzezKVNetTCP : PolaczenieBezposrednieRS;
}

}  // namespace

void KVNet20_OdczytajKonfiguracjeKVNet20(void) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    if (KVNet20_OdczytajZbiorKonfig() != 0) {
        kvnet20::CopyCut(kDevelopmentPanelFile, link.NazwaZbioruZGrafika,
                         KVNet20_DlNazwyZbioruZGrafika);
    }
    if (link.CzyPytacOPolaczenie == 1) link.TypLacza = AskForLinkType();
}

int KVNet20_IniZlacze(int readConfig) {
    if (readConfig != 0 && readConfig != 1) return 1;
    if (readConfig == 1) KVNet20_OdczytajKonfiguracjeKVNet20();
    return kvnet20::CurrentBackend().open(true);
}

int KVNet20_ReopenLink(void) {
    return kvnet20::CurrentBackend().reopen();
}

signed char KVNet20_ZamZlacze(void) {
    return kvnet20::CurrentBackend().close() < 0 ? -1 : 0;
}
