#include "NET20/modem/modem_panels.h"

#include "NET20/modem/KVNet20Modem.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

// The library's development folder at the root of the current drive.
constexpr const char *kDevelopmentPanelFile = "\\KVNet20\\LWCVI\\KVNet20G.Uir";

// The program's panel file (beside it or in its installed data folder), else in the current
// folder, else in the development folder (the library's own lookup, with the modem dialogs'
// development folder).
int LoadFromPanelFile(int resourceNumber) {
    return kvnet20::dialogs::LoadLibraryPanel(resourceNumber, nullptr, kDevelopmentPanelFile);
}

}  // namespace

ModemPanel::ModemPanel(int resourceNumber) : LibraryPopup(LoadFromPanelFile(resourceNumber)) {}

DialogTimeOut::DialogTimeOut() : remembered_(ModemCzasOczekiwania) {
    ModemCzasOczekiwania = kDialogTimeOutSeconds;
}

DialogTimeOut::~DialogTimeOut() {
    ModemCzasOczekiwania = remembered_;
}

char ReadCharControl(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return static_cast<char>(value);
}

}  // namespace kvnet20::modem
