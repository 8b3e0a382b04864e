// The ID assignment: renumbers an instrument on the network, or reads the ID of the one on the
// line. The outcome shows only in the new ID's colour and in the ID read; there are no messages.
#include "NET20/KVNet20.h"
#include "NET20/dialog_panel.h"
#include "platform/platform.h"

namespace {

unsigned char ReadId(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return static_cast<unsigned char>(value);  // the control keeps it within 0 to 255
}

// Gives the instrument at `oldId` the new ID of the panel; the new ID turns black when that
// worked, red when it did not.
void Assign(int panel, unsigned char oldId) {
    const int result = KVNet20_ZapNrId(oldId, ReadId(panel, EkrNadNrId_Nowy));
    SetCtrlAttribute(panel, EkrNadNrId_Nowy, ATTR_TEXT_COLOR,
                     result == KVNet20_CmdDone ? COLOR_BLACK : COLOR_RED);
}

void ReadConnectedId(int panel) {
    unsigned char id = 0;
    const int result = KVNet20_PodNrId(&id);
    SetCtrlVal(panel, EkrNadNrId_Odczytany, result == KVNet20_CmdDone ? static_cast<int>(id) : 0);
}

}  // namespace

signed char KVNet20_NadNrId(void) {
    kvnet20::dialogs::LibraryPopup dialog(
        kvnet20::dialogs::LoadLibraryPanel(EkrNadNrId, KVNet20_StanLacza.NazwaZbioruZGrafika,
                                           kvnet20::dialogs::kDevelopmentPanelFile));
    if (!dialog.Loaded()) return -1;
    const int panel = dialog.Handle();
    dialog.Show();
    for (;;) {
        const int control = kvnet20::dialogs::NextCommitOn(panel);
        if (control == 0 || control == EkrNadNrId_Zamknij) break;
        switch (control) {
        case EkrNadNrId_NadajWgNr: Assign(panel, ReadId(panel, EkrNadNrId_Stary)); break;
        case EkrNadNrId_NadajKazdemu:
            Assign(panel, 0);  // whichever instrument is on the line
            break;
        case EkrNadNrId_Odczytaj: ReadConnectedId(panel); break;
        default: break;
        }
    }
    dialog.Remove();
    return 0;
}
