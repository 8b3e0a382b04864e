/*
 * Tries each place for the panel file in turn until a load gives a handle above 0, then ties that
 * handle to a scope, so leaving a dialog early still takes its panel down.
 */
#include "NET20/dialog_panel.h"

#include <array>

#include "platform/platform.h"

namespace kvnet20::dialogs {
namespace {

constexpr char kPanelFile[] = "KVNet20G.Uir";

}  // namespace

int LoadLibraryPanel(int resourceNumber, const char *configuredPath, const char *developmentPath) {
    int outcome = UI_FILE_NOT_FOUND;
    if (configuredPath != nullptr && *configuredPath != '\0') {
        outcome = LoadPanel(0, configuredPath, resourceNumber);
        if (outcome > 0) return outcome;
    }
    std::array<char, kMaxPathLen> programCopy{};
    if (GetFullPathFromProject(kPanelFile, programCopy.data()) == 0) {
        outcome = LoadPanel(0, programCopy.data(), resourceNumber);
        if (outcome > 0) return outcome;
    }
    // With no development path, this load's error is the one returned, even if an earlier load
    // failed differently.
    outcome = LoadPanel(0, kPanelFile, resourceNumber);
    if (outcome > 0 || developmentPath == nullptr) return outcome;
    return LoadPanel(0, developmentPath, resourceNumber);
}

// The popup comes down before its panel is discarded; a dialog that already called Remove loses
// nothing, as shown_ is false by then.
LibraryPopup::~LibraryPopup() {
    if (!Loaded()) return;
    Remove();
    DiscardPanel(handle_);
}

// Only an install that returned 0 sets shown_, so RemovePopup never runs for a popup that was not
// installed.
void LibraryPopup::Show() {
    if (Loaded() && !shown_) shown_ = InstallPopup(handle_) == 0;
}

void LibraryPopup::Remove() {
    if (shown_) {
        RemovePopup(handle_);
        shown_ = false;
    }
}

int NextCommitOn(int panel) {
    for (;;) {
        int eventPanel = 0;
        int control = 0;
        const int event = GetUserEvent(1, &eventPanel, &control);
        // The dialogs' loops end on 0 just as on their close button.
        if (event < 0) return 0;
        if (event == EVENT_COMMIT && eventPanel == panel) return control;
    }
}

}  // namespace kvnet20::dialogs
