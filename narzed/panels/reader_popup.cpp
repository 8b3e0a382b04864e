// The reader popups: finding the panel file, the modal window and its cancel button.
#include "narzed/panels/reader_panels.h"
#include "platform/platform.h"

#include <array>

namespace narzed {
namespace {

constexpr const char *kPanelFile = "KVNarz_G.Uir";
constexpr const char *kDeveloperPanelFile = "P:\\KVNarzed\\LWCVI\\KVNarz_G.Uir";

int LoadReaderPanel(int resourceNumber) {
    std::array<char, kMaxPathLen> programCopy{};
    if (GetFullPathFromProject(kPanelFile, programCopy.data()) == 0) {
        const int panel = LoadPanel(0, programCopy.data(), resourceNumber);
        if (panel > 0) return panel;
    }
    std::array<char, kMaxPathLen> found{};
    if (GetFirstFile(kPanelFile, found.data()) == 0) {  // in the current folder
        const int panel = LoadPanel(0, kPanelFile, resourceNumber);
        if (panel > 0) return panel;
    }
    return LoadPanel(0, kDeveloperPanelFile, resourceNumber);
}

}  // namespace

ReaderPopup::ReaderPopup(int resourceNumber, int cancelControl)
    : panel_(LoadReaderPanel(resourceNumber)), cancelControl_(cancelControl) {}

ReaderPopup::~ReaderPopup() {
    if (waitCursor_) SetWaitCursor(0);
    if (installed_) RemovePopup(panel_);
    if (Loaded()) DiscardPanel(panel_);
}

void ReaderPopup::Install() {
    if (Loaded() && !installed_) installed_ = InstallPopup(panel_) == 0;
    if (!waitCursor_) waitCursor_ = SetWaitCursor(1) == 0;
}

bool ReaderPopup::PollCancel() {
    if (!installed_ || cancelled_) return cancelled_;
    int panel = 0;
    int control = 0;
    // Drain what is pending: any commit but our cancel button is of no interest while modal.
    while (GetUserEvent(0, &panel, &control) == EVENT_COMMIT) {
        if (panel == panel_ && control == cancelControl_) {
            cancelled_ = true;
            break;
        }
    }
    return cancelled_;
}

void ShowCannotReadMessage() {
    MessagePopup("Wystąpił błąd.", "Nie umiem odczytać zbioru danych wejściowych.");
}

}  // namespace narzed
