// Setting the link up and taking it down: the configuration with the user's choice of link
// type, then opening or closing what the link type needs.
#include <string>

#include "NET20/KVNet20.h"
#include "NET20/config_words.h"
#include "NET20/link_backend.h"
#include "platform/platform.h"

namespace {

// Where the library's panel file lies on the maker's development machines; used when there
// is no configuration file to say otherwise.
constexpr char kDevelopmentPanelFile[] = "P:\\KVNet20\\SoftWare\\LWCVI\\KVNet20G.UIR";

// Serial line of every instrument of the network: 38400 bit/s, 8N1, 1 KiB queues.
constexpr long kBaudRate = 38400;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kQueueSize = 1024;

// Asks whether to reach the network directly or through the relay server. There is no modem
// choice: a modem link type from the file is replaced either way.
unsigned char AskForLinkType() {
    const int button = GenericMessagePopup(
        "Wybierz typ połączenia.", "Sposób realizacji sieci KVNet20.",
        "bezpośrednie połączenia przez RS", "poprzez sieć TCP i server ZEVEZIdu20", nullptr, 1);
    return button == 2 ? PolaczeniePrzezKVNetTCP : PolaczenieBezposrednieRS;
}

int OpenSerialLink() {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    if (OpenComConfig(link.NrZlaczaRS, "", kBaudRate, PARITY_NONE, kDataBits, kStopBits, kQueueSize,
                      kQueueSize) < 0) {
        return -1;
    }
    // Past this point a failure leaves the port open; the caller gives up on the link anyway.
    if (SetComTime(link.NrZlaczaRS, link.CzasOczekiwaniaRS) < 0) return -1;
    if (KVNet20_SprawCzyJestEcho() != 0) return -1;
    kvnet20::kSerialBackend.opened();
    return 0;
}

// A relay server that does not answer a connection within this time is taken for absent:
// the program's start waits no longer than that for it.
constexpr int kRelayConnectTimeOutMs = 3000;

// `tellUser`: a failed connection is shown in a message box (the set-up at start); a reopen
// by the recovery above the library stays silent and only returns its result.
int OpenRelayLink(bool tellUser) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    // Opening the relay link again does not leave the earlier connection open behind it.
    if (link.TCP_Polaczony != 0) DisconnectFromTCPServer(link.TCP_Uchwyt);
    link.TCP_Polaczony = 0;
    link.TCP_IleNad = 5;  // an empty relay message: its header alone
    unsigned handle = 0;
    const TcpTlsSettings *tls = kvnet20::RelayTls();
    if (ConnectToTCPServerTls(&handle, link.NrPortuTCP, link.NazwaServeraKVNetTCP, tls,
                              KVNet20_TCP_Client_Message, nullptr,
                              kRelayConnectTimeOutMs) != TCP_OK) {
        if (tellUser) {
            // Over TLS the reason (a certificate refused, and why) is the user's to fix.
            const std::string message =
                tls == nullptr ? std::string("Brak połączenia ze serverem KVNet20.")
                               : std::string("Brak połączenia ze serverem KVNet20.\n") +
                                     GetTCPSystemErrorString();
            MessagePopup("Wystapił błąd.", message.c_str());
        }
        return -1;
    }
    link.TCP_Uchwyt = handle;
    link.TCP_Polaczony = 1;
    kvnet20::kRelayBackend.opened();
    return 0;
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
    switch (KVNet20_StanLacza.TypLacza) {
    case PolaczenieBezposrednieRS: return OpenSerialLink();
    case PolaczeniePrzezModem: return 0;  // the modem driver opens its own port
    case PolaczeniePrzezKVNetTCP: return OpenRelayLink(true);
    default: return -1;  // a link type this library does not know cannot be opened
    }
}

int KVNet20_LinkLost(void) {
    return kvnet20::BackendFor(KVNet20_StanLacza.TypLacza).lost() ? 1 : 0;
}

int KVNet20_ReopenLink(void) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    switch (link.TypLacza) {
    case PolaczenieBezposrednieRS:
        // The old descriptor goes first: a device that vanished and came back on the same path
        // is a new device, and the old one would only ever report a hang-up.
        CloseCom(link.NrZlaczaRS);
        if (OpenSerialLink() != 0) {
            // Nothing stays held between attempts, so that each one starts from the path.
            CloseCom(link.NrZlaczaRS);
            return -1;
        }
        return 0;
    case PolaczeniePrzezModem: return 0;
    case PolaczeniePrzezKVNetTCP: return OpenRelayLink(false);
    default: return -1;
    }
}

signed char KVNet20_ZamZlacze(void) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    switch (link.TypLacza) {
    case PolaczenieBezposrednieRS: return CloseCom(link.NrZlaczaRS) < 0 ? -1 : 0;
    case PolaczeniePrzezKVNetTCP:
        link.TCP_Polaczony = 0;
        DisconnectFromTCPServer(link.TCP_Uchwyt);  // an unknown handle is refused harmlessly
        return 0;
    default: return 0;
    }
}
