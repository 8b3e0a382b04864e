// The main window of kvnet-service (panel 1 of "KVNetService.uir"): what the link is, the
// instrument's address, a button for each dialog and service frame, and the outcome of the last
// one.
#pragma once

namespace kvnetservice {

constexpr char kPanelFile[] = "KVNetService.uir";
constexpr int kMainPanel = 1;

enum Control {
    KLink = 2,
    KAddress = 3,
    KPortChoice = 4,
    KIdAssignment = 5,
    KIoEditor = 6,
    KGivePassword = 7,
    KCancelPassword = 8,
    KModemConfig = 9,
    KModemConnect = 10,
    KOutcome = 11,
    KQuit = 20,
};

// Registers the window's callback by the name its panel file gives it.
void RegisterWindowCallbacks();
// Opens the link as the link configuration says (the user may be asked for the link type) and
// shows on `panel` what it is; a link that does not open is reported in a popup. True when open.
bool OpenLink(int panel);
// Closes the link if it is open.
void CloseLink();

}  // namespace kvnetservice
