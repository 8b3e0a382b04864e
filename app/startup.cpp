// The run of gkm72: its own options, the user interface, the command line, the paths, the
// associations; then either the launcher record, or the configuration, the link to the
// coordinator, the main panel and the event loop until the exit control ends it.
#include "app/startup.h"
#include "NET20/KVNet20.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/callbacks.h"
#include "app/command_line.h"
#include "app/config_reader.h"
#include "app/event_log.h"
#include "app/launcher_association.h"
#include "app/link_opening.h"
#include "app/main_panel.h"
#include "app/program_options.h"
#include "app/publishing.h"
#include "app/recording.h"
#include "app/run_observer.h"
#include "app/serial_ports.h"
#include "app/setting_lines.h"
#include "app/station_settings.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <cstring>
#include <string_view>

namespace {

constexpr const char *kErrorTitle = "Error ocures";
constexpr const char *kLinkFailed = "Error in initialization of KVNet20 connection.";

// The executable's file name without its folder, as the first command-line word is on the
// system the program comes from.
void TakeProgramName(int argc, char *argv[]) {
    std::string_view name = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (name.empty()) {
        name = "gkm72";
    }
    name = name.substr(0, kKVNarzedPathSize - 1);
    std::memcpy(NazwaProgramu, name.data(), name.size());
    NazwaProgramu[name.size()] = '\0';
}

// Tells the run's observer that the user interface is up, and that the run ended, however it
// ends.
struct ObservedRun {
    ObservedRun() { CurrentRunObserver().Started(); }
    ~ObservedRun() { CurrentRunObserver().Ended(); }
    ObservedRun(const ObservedRun &) = delete;
    ObservedRun &operator=(const ObservedRun &) = delete;
};

// A headless run's popups: the event log has them (and stderr through it).
void ReportPopup(const char *title, const char *text) {
    Fun_LogEvent("%s: %s", title, text);
}

}  // namespace

int Gkm72Main(int argc, char *argv[]) {
    ProgramOptions options;
    if (const std::optional<int> exitCode = Fun_ParseProgramOptions(argc, argv, &options)) {
        return *exitCode;
    }
    if (options.listPorts) {
        return Fun_ListSerialPorts();
    }
    // Said before the user interface starts, so that a run without a display hears it too.
    Fun_ReportPortWordProblems(argc, argv);
    Fun_RegisterCallbacks();
    if (options.headless) {
        SetHeadlessRun(ReportPopup);
    }
    if (InitUserInterface(argc, argv) != 0) {
        return -1;
    }
    const ObservedRun observedRun;
    TakeProgramName(argc, argv);
    CommandLineWords words{};
    Fun_ScanCommandLine(argc, argv, &words);
    SetSystemAttribute(ATTR_USE_LOCALIZED_DECIMAL_SYMBOL, 1);

    if (KVNarzed_ZbierzInfoOSystemie(kProgramName) != 0) {
        return 1;
    }
    const int associations = KVNarzed_ReadSerialAssociatesFile();
    if (words.associate != 0) {
        return Fun_WriteAssociation();
    }

    Fun_OpenEventLog();
    if (associations != 0 && SciezkaSerialAssociates[0] != '\0') {
        Fun_SayIgnoredSettingsFile(SciezkaSerialAssociates);
    }
    OdczytanieZbioruKonfiguracyjnego(SciezkaZbioruKonfig);
    Fun_ReadStationSettings();
    Fun_StartAlarms();
    InicjujZmienne();
    // Publishing settings that cannot work end the run here, before anything is polled that
    // would not reach the broker.
    if (Fun_StartPublishing(options) != 0) {
        return 2;
    }
    if (Fun_OpenCoordinatorLink(words, options) != 0) {
        Fun_ReportLinkFailure();
        MessagePopup(kErrorTitle, kLinkFailed);
        return 1;
    }
    // Without a main panel nothing could end the event loop: the run ends here.
    if (WyswietlGrafikeEkrGl(SciezkaGrafiki) != 0) {
        KVNet20_ZamZlacze();
        return 1;
    }
    int silent = 0;
    GetCtrlAttribute(PanelEkrGl, EKRGL_SERIALNUMBER, ATTR_DIMMED, &silent);
    if (silent != 0) {
        Fun_ReportSilentCoordinator();
    }
    SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_ENABLED, 1);
    if (options.record || (stationSettings.resumeRecording && stationSettings.recordingOn)) {
        Fun_StartRecordingUnattended();
    }
    CurrentRunObserver().Running();
    RunUserInterface();
    return 0;
}
