// The connect dialog and one connection attempt: the modem dials the number entered in the
// dialog, or the user dials it on the telephone set attached to the modem.
#include <array>

#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"
#include "NET20/modem/modem_panels.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

constexpr const char *kNotAvailable = "nie dostępny";
constexpr const char *kDialYourselfTitle = "Wykonaj.";
constexpr const char *kDialYourselfText =
    "Wybierz numer na aparacie telefonicznym podłączonym do modemu. Potem naciśnij klawisz";
constexpr int kCancelled = 4;

// Room for more than the longest number a dial command takes, so that a longer entry is refused
// by the dialling instead of being cut to a wrong number.
constexpr int kNumberFieldBytes = 256;

// The number field only counts while the modem dials.
void ReadDialMethod(int panel) {
    ModemSposobWybierania = ReadCharControl(panel, EkrPolaczModem_Sposob);
    SetCtrlAttribute(panel, EkrPolaczModem_Numer, ATTR_DIMMED, ModemSposobWybierania != 0 ? 1 : 0);
}

void ReadDialMode(int panel) {
    ModemTrybWybierania = ReadCharControl(panel, EkrPolaczModem_Tryb);
}

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_Polacz(int port, int panel) {
    if (!ValidPort(port)) {
        return kBadArgument;
    }
    ModemPanel waitPanel(EkrWybNr);
    if (!waitPanel.Loaded()) {
        return -1;
    }
    waitPanel.Show();
    if (ModemSposobWybierania == 0) {
        std::array<char, kNumberFieldBytes> number{};
        GetCtrlVal(panel, EkrPolaczModem_Numer, number.data(), static_cast<int>(number.size()));
        return KVNet20_WybierzNumer(port, number.data(), ModemTrybWybierania, waitPanel.Handle());
    }
    // The user dials: the modem must not wait for a dial tone of its own, and dials nothing.
    KVNet20_Modem_ZablokujSprSygnaluNaLaczu(port);
    MessagePopup(kDialYourselfTitle, kDialYourselfText);
    return KVNet20_WybierzNumer(port, "", ModemTrybWybierania, waitPanel.Handle());
}

int KVNet20_PolaczModem(int port) {
    if (!ValidPort(port)) {
        return kBadArgument;
    }
    const DialogTimeOut timeOut;
    ModemPanel dialog(EkrPolaczModem);
    if (!dialog.Loaded()) {
        return -1;
    }
    const int panel = dialog.Handle();
    RecallPanelState(panel, kPanelStateFile, kConnectState);
    dialog.Show();

    std::array<char, KVNet20_Modem_DlTekstu> productType{};
    const char identified = KVNet20_Modem_PodProductType(port, productType.data());
    SetCtrlVal(panel, EkrPolaczModem_Typ, identified == kDone ? productType.data() : kNotAvailable);
    SetCtrlAttribute(panel, EkrPolaczModem_Typ, ATTR_DIMMED, 0);
    ReadDialMethod(panel);
    ReadDialMode(panel);
    KVNet20_Modem_PodZnakKoncaTransmisjiDanych(port, &ModemZnakKoncaTransmisji);

    int result = kCancelled;
    for (;;) {
        const int control = kvnet20::dialogs::NextCommitOn(panel);
        if (control == 0) {
            break;  // the user interface is gone: leave as cancelled
        }
        if (control == EkrPolaczModem_Anuluj) {
            break;
        }
        if (control == EkrPolaczModem_Polacz) {
            result = KVNet20_Polacz(port, panel);
            break;
        }
        if (control == EkrPolaczModem_Sposob) {
            ReadDialMethod(panel);
        } else if (control == EkrPolaczModem_Tryb) {
            ReadDialMode(panel);
        }
    }

    SavePanelState(panel, kPanelStateFile, kConnectState);
    dialog.Remove();
    return result;
}
