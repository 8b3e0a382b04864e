// The port choice: the four serial ports with what can be told of each, one of them chosen by
// the user. A port whose device is missing cannot be chosen; one that another program (or this
// one) holds can, since the user may be about to free it.
#include <array>
#include <cstdlib>
#include <string>

#include "NET20/KVNet20.h"
#include "NET20/dialog_panel.h"
#include "platform/platform.h"

namespace {

using kvnet20::dialogs::LibraryPopup;

constexpr int kPorts = 4;
constexpr int kNoChoice = 0;
constexpr signed char kChosen = 0;
constexpr signed char kCancelled = 4;
// The program cannot go on without this dialog.
constexpr int kExitWithoutPanel = 5;

// Indexed by port number - 1.
constexpr std::array<int, kPorts> kChoiceButtons = {EkrWybZl_COM1, EkrWybZl_COM2, EkrWybZl_COM3,
                                                    EkrWybZl_COM4};
constexpr std::array<int, kPorts> kStateTexts = {EkrWybZl_StanCOM1, EkrWybZl_StanCOM2,
                                                 EkrWybZl_StanCOM3, EkrWybZl_StanCOM4};

struct PortLook {
    const char *text;
    int colour;
    bool dimmed;
};

PortLook LookOf(int availability) {
    switch (availability) {
    case PORT_BUSY: return {"zajęty", COLOR_RED, false};
    case PORT_FREE: return {"wolny", COLOR_GREEN, false};
    default: return {"niedostępny", COLOR_BLUE, true};
    }
}

// Shows each port's device and state; which ports can be chosen.
std::array<bool, kPorts> ShowPortStates(int panel) {
    std::array<bool, kPorts> available{};
    for (int port = 1; port <= kPorts; ++port) {
        const int availability = GetPortAvailability(port);
        const PortLook look = LookOf(availability);
        const auto index = static_cast<std::size_t>(port - 1);
        // A port number alone does not tell which device it is on this machine.
        const std::string device = ComPortDevice(port);
        const std::string label =
            "COM" + std::to_string(port) + (device.empty() ? "" : "  " + device);
        SetCtrlAttribute(panel, kChoiceButtons[index], ATTR_LABEL_TEXT, label.c_str());
        SetCtrlVal(panel, kStateTexts[index], look.text);
        SetCtrlAttribute(panel, kStateTexts[index], ATTR_TEXT_COLOR, look.colour);
        SetCtrlAttribute(panel, kChoiceButtons[index], ATTR_DIMMED, look.dimmed ? 1 : 0);
        available[index] = availability != PORT_UNAVAILABLE;
    }
    return available;
}

// The buttons act as one radio group: `port` on, the others off (all off for kNoChoice).
void ShowChoice(int panel, int port) {
    for (int n = 1; n <= kPorts; ++n) {
        SetCtrlVal(panel, kChoiceButtons[static_cast<std::size_t>(n - 1)], n == port ? 1 : 0);
    }
}

// The port whose choice button `control` is, or 0.
int PortOfButton(int control) {
    for (int port = 1; port <= kPorts; ++port) {
        if (kChoiceButtons[static_cast<std::size_t>(port - 1)] == control) return port;
    }
    return kNoChoice;
}

}  // namespace

signed char KVNet20_WybNrZl(void) {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    LibraryPopup dialog(kvnet20::dialogs::LoadLibraryPanel(
        EkrWybZl, link.NazwaZbioruZGrafika, kvnet20::dialogs::kDevelopmentPanelFile));
    if (!dialog.Loaded()) std::exit(kExitWithoutPanel);
    const int panel = dialog.Handle();
    dialog.Show();

    const std::array<bool, kPorts> available = ShowPortStates(panel);
    int choice = kNoChoice;
    if (link.NrZlaczaRS >= 1 && link.NrZlaczaRS <= kPorts &&
        available[static_cast<std::size_t>(link.NrZlaczaRS - 1)]) {
        choice = link.NrZlaczaRS;
    }
    ShowChoice(panel, choice);

    signed char result = kCancelled;
    for (;;) {
        const int control = kvnet20::dialogs::NextCommitOn(panel);
        if (control == 0 || control == EkrWybZl_Anuluj) break;
        if (control == EkrWybZl_OK) {
            if (choice != kNoChoice) {
                link.NrZlaczaRS = choice;
                result = kChosen;
                break;
            }
            MessagePopup("wiadomość", "musisz coś wybrać");
            continue;
        }
        // A port that cannot be chosen (its button is dimmed) stays as it was.
        if (const int port = PortOfButton(control);
            port != kNoChoice && available[static_cast<std::size_t>(port - 1)]) {
            choice = port;
        }
        // A click may have switched a button off: the choice shows as it stands either way.
        ShowChoice(panel, choice);
    }
    dialog.Remove();
    return result;
}
