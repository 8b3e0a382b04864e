#include "NET20/modem/modem_panels.h"

#include "NET20/dialog_panel.h"
#include "NET20/modem/KVNet20Modem.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

// The library's development folder at the root of the current drive.
constexpr const char *kDevelopmentPanelFile = "\\KVNet20\\LWCVI\\KVNet20G.Uir";

// The panel file beside the program, else in the current folder, else in the development folder
// (the library's own lookup, with the modem dialogs' development folder).
int LoadFromPanelFile(int resourceNumber) {
    return kvnet20::dialogs::LoadLibraryPanel(resourceNumber, nullptr, kDevelopmentPanelFile);
}

}  // namespace

ModemPanel::ModemPanel(int resourceNumber) : handle_(LoadFromPanelFile(resourceNumber)) {}

ModemPanel::~ModemPanel() {
    if (!Loaded()) {
        return;
    }
    Remove();
    DiscardPanel(handle_);
}

void ModemPanel::Show() {
    if (Loaded() && !shown_) {
        shown_ = InstallPopup(handle_) == 0;
    }
}

void ModemPanel::Remove() {
    if (shown_) {
        RemovePopup(handle_);
        shown_ = false;
    }
}

DialogTimeOut::DialogTimeOut() : remembered_(ModemCzasOczekiwania) {
    ModemCzasOczekiwania = kDialogTimeOutSeconds;
}

DialogTimeOut::~DialogTimeOut() { ModemCzasOczekiwania = remembered_; }

char ReadCharControl(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return static_cast<char>(value);
}

}  // namespace kvnet20::modem
