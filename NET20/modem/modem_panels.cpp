#include "NET20/modem/modem_panels.h"

#include <array>

#include "NET20/modem/KVNet20Modem.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

constexpr const char *kPanelFile = "KVNet20G.Uir";
// The library's development folder at the root of the current drive.
constexpr const char *kDevelopmentPanelFile = "\\KVNet20\\LWCVI\\KVNet20G.Uir";

// The panel file beside the program, else in the current folder, else in the development folder.
int LoadFromPanelFile(int resourceNumber) {
    std::array<char, kMaxPathLen> besideProgram{};
    if (GetFullPathFromProject(kPanelFile, besideProgram.data()) == 0) {
        if (const int panel = LoadPanel(0, besideProgram.data(), resourceNumber); panel > 0) {
            return panel;
        }
    }
    if (const int panel = LoadPanel(0, kPanelFile, resourceNumber); panel > 0) {
        return panel;
    }
    return LoadPanel(0, kDevelopmentPanelFile, resourceNumber);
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
