#include "service_window.h"

#include <algorithm>
#include <array>
#include <string>

#include "NET20/KVNet20.h"
#include "NET20/modem/KVNet20Modem.h"
#include "platform/platform.h"

namespace kvnetservice {
namespace {

bool gLinkOpen = false;

bool DirectLink() {
    return KVNet20_StanLacza.TypLacza == PolaczenieBezposrednieRS;
}

std::string LinkText() {
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    std::string text;
    switch (link.TypLacza) {
    case PolaczenieBezposrednieRS:
        text = "bezpośrednie RS, COM" + std::to_string(link.NrZlaczaRS);
        break;
    case PolaczeniePrzezKVNetTCP:
        text = std::string("serwer KVNet20 ") + link.NazwaServeraKVNetTCP + ":" +
               std::to_string(link.NrPortuTCP);
        break;
    case PolaczeniePrzezModem: text = "modem"; break;
    default:
        // A link type of the program's own: the library's name for it.
        text.resize(static_cast<std::size_t>(std::max(KVNet20_LinkName(nullptr, 0), 0)));
        KVNet20_LinkName(text.data(), static_cast<int>(text.size()) + 1);
        break;
    }
    return text + (gLinkOpen ? "" : " (nie otwarte)");
}

// The modem dialogs work on the serial port of an open direct link.
void ShowLink(int panel) {
    SetCtrlVal(panel, KLink, LinkText().c_str());
    const int noModem = DirectLink() && gLinkOpen ? 0 : 1;
    SetCtrlAttribute(panel, KModemConfig, ATTR_DIMMED, noModem);
    SetCtrlAttribute(panel, KModemConnect, ATTR_DIMMED, noModem);
}

void ShowOutcome(int panel, const std::string &text) {
    SetCtrlVal(panel, KOutcome, text.c_str());
}

unsigned char Address(int panel) {
    int address = 0;
    GetCtrlVal(panel, KAddress, &address);
    return static_cast<unsigned char>(address);  // the control keeps it within 2 to 255
}

// A service frame's result in words.
std::string ServiceResult(int result) {
    switch (result) {
    case KVNet20_CmdDone: return "0, wykonano";
    case KVNet20_CmdBadArgument: return "1, zły argument";
    case KVNet20_CmdSendFailed: return "2, błąd łącza";
    case KVNet20_CmdBadReply: return "3, brak odpowiedzi lub zła odpowiedź";
    default: return std::to_string(result);
    }
}

// A port chosen for a direct link is opened at once in place of the old one.
void ChoosePort(int panel) {
    const int previousPort = KVNet20_StanLacza.NrZlaczaRS;
    const signed char result = KVNet20_WybNrZl();
    if (result != 0) {
        ShowOutcome(panel, "Wybór złącza: anulowano");
        return;
    }
    std::string text = "Wybór złącza: COM" + std::to_string(KVNet20_StanLacza.NrZlaczaRS);
    if (DirectLink() && (KVNet20_StanLacza.NrZlaczaRS != previousPort || !gLinkOpen)) {
        if (gLinkOpen) {
            const int chosenPort = KVNet20_StanLacza.NrZlaczaRS;
            KVNet20_StanLacza.NrZlaczaRS = previousPort;
            KVNet20_ZamZlacze();
            KVNet20_StanLacza.NrZlaczaRS = chosenPort;
        }
        gLinkOpen = KVNet20_IniZlacze(0) == 0;
        text += gLinkOpen ? ", łącze otwarte" : ", łącza nie można otworzyć";
    }
    ShowLink(panel);
    ShowOutcome(panel, text);
}

void RunAction(int panel, int control) {
    const int port = KVNet20_StanLacza.NrZlaczaRS;
    switch (control) {
    case KPortChoice: ChoosePort(panel); break;
    case KIdAssignment:
        ShowOutcome(panel, "Nadawanie numeru ID: " + std::to_string(KVNet20_NadNrId()));
        break;
    case KIoEditor:
        ShowOutcome(panel,
                    "Edytor wejść/wyjść: " + std::to_string(KVNet20_EdytorWeWy(Address(panel))));
        break;
    case KGivePassword:
        ShowOutcome(panel, "Podanie hasła: " + ServiceResult(KVNet20_PodajeHaslo(Address(panel))));
        break;
    case KCancelPassword:
        ShowOutcome(panel, "Kasowanie hasła: " + ServiceResult(KVNet20_KasujHaslo(Address(panel))));
        break;
    case KModemConfig:
        ShowOutcome(panel,
                    "Konfiguracja modemu: " + std::to_string(KVNet20_KonfiguracjaModemu(port)));
        break;
    case KModemConnect:
        ShowOutcome(panel, "Połączenie przez modem: " + std::to_string(KVNet20_PolaczModem(port)));
        break;
    case KQuit: QuitUserInterface(0); break;
    default: break;
    }
}

int ObsEkrSerwis(int panel, int control, int event, void *, int, int) {
    if (event == EVENT_COMMIT) RunAction(panel, control);
    return 0;
}

}  // namespace

void RegisterWindowCallbacks() {
    static constexpr std::array<CallbackEntry, 1> kCallbacks = {{{"ObsEkrSerwis", ObsEkrSerwis}}};
    RegisterCallbacks(kCallbacks.data(), static_cast<int>(kCallbacks.size()));
}

bool OpenLink(int panel) {
    gLinkOpen = KVNet20_IniZlacze(1) == 0;
    ShowLink(panel);
    if (!gLinkOpen) {
        // The relay's own failure has its popup already; a serial port has none.
        if (DirectLink()) {
            MessagePopup("Wystąpił błąd.", ("Nie można otworzyć złącza COM" +
                                            std::to_string(KVNet20_StanLacza.NrZlaczaRS) + ".")
                                               .c_str());
        }
        ShowOutcome(panel, "Łącze nie jest otwarte: wybierz złącze.");
    }
    return gLinkOpen;
}

void CloseLink() {
    if (gLinkOpen) KVNet20_ZamZlacze();
    gLinkOpen = false;
}

}  // namespace kvnetservice
