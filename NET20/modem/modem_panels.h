// The modem dialogs' panels: where the panel file is found, the panel-state file, and a panel
// that is shown as a modal popup for the length of one call.
#pragma once

#include "NET20/dialog_panel.h"

namespace kvnet20::modem {

// Control values of the dialogs between uses: state 1 the configuration, 2 the connect dialog.
constexpr const char *kPanelStateFile = "KVNet20.Gkp";
constexpr int kConfigurationState = 1;
constexpr int kConnectState = 2;

// Base time-out of the transactions while a modem dialog is open, seconds.
constexpr double kDialogTimeOutSeconds = 0.2;

// One modem panel of "KVNet20G.Uir", loaded for the length of a call and discarded after it.
class ModemPanel : public kvnet20::dialogs::LibraryPopup {
public:
    explicit ModemPanel(int resourceNumber);
};

// Gives ModemCzasOczekiwania the dialogs' value while it lives and its former value afterwards.
class DialogTimeOut {
public:
    DialogTimeOut();
    ~DialogTimeOut();
    DialogTimeOut(const DialogTimeOut &) = delete;
    DialogTimeOut &operator=(const DialogTimeOut &) = delete;

private:
    double remembered_;
};

// Reads a selector or switch into the char variable it mirrors.
char ReadCharControl(int panel, int control);

}  // namespace kvnet20::modem
