// kvnet-service: the library's dialogs for a service technician. It opens the link as the link
// configuration file says (asking for the link type when the file asks for that) and shows a
// main window from which the port choice, the ID assignment, the input/output editor, the
// service password and the modem dialogs are reached.
//
// Exit status: 0 after the window was closed, 1 when the user interface cannot start, 2 for a bad
// option, 5 when a panel cannot be loaded (the port choice ends the program that way too).
#include <array>
#include <cstdio>
#include <optional>

#include "NET20/KVNet20.h"
#include "options.h"
#include "platform/platform.h"
#include "service_window.h"
#include "tour.h"

int main(int argc, char *argv[]) {
    kvnetservice::RelayTlsFiles relayTls;
    if (const std::optional<int> exitCode = kvnetservice::ParseOptions(argc, argv, relayTls))
        return *exitCode;
    // The link configuration file stays as it is: TLS is this run's choice.
    KVNet20_SetRelayTls(relayTls.caFile.c_str(), relayTls.certificateFile.c_str(),
                        relayTls.keyFile.c_str());
    if (InitUserInterface(argc, argv) != 0) {
        std::fprintf(stderr, "kvnet-service: the user interface cannot start\n");
        return 1;
    }
    const char *tourFolder = kvnetservice::TourFolder();
    if (tourFolder != nullptr) kvnetservice::ScriptPopupsForTour();
    kvnetservice::RegisterWindowCallbacks();

    std::array<char, kMaxPathLen> panelFile{};
    const int panel = GetFullPathFromProject(kvnetservice::kPanelFile, panelFile.data()) == 0
                          ? LoadPanel(0, panelFile.data(), kvnetservice::kMainPanel)
                          : UI_FILE_NOT_FOUND;
    if (panel <= 0) {
        std::fprintf(stderr,
                     "kvnet-service: %s cannot be loaded from the program's folder or its data "
                     "folder (%d)\n",
                     kvnetservice::kPanelFile, panel);
        return 5;
    }
    DisplayPanel(panel);
    kvnetservice::OpenLink(panel);

    const int result =
        tourFolder != nullptr ? kvnetservice::RunTour(panel, tourFolder) : RunUserInterface();
    kvnetservice::CloseLink();
    DiscardPanel(panel);
    return result;
}
