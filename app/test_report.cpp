// The end-to-end tests' view of a run (see test_report.h).
#include "app/test_report.h"
#include "app/app_state.h"
#include "app/test_actions.h"
#include "app/text_file.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <array>
#include <cstdlib>
#include <string>

namespace {

// Gathers what a run showed and writes it to the file named in the environment. One shared state
// holds the path, the running flag and the main panel's lines; StartTestReport must fill in the
// path first, since the other entry points do nothing while it is empty. The panel's lines are
// noted while the panel exists and written out by a later report.
struct ReportState {
    std::string path;        // "" when no report was asked for
    bool running = false;    // the event loop was reached
    std::string panelLines;  // the main panel's lines, once noted
};

ReportState &Report() {
    static ReportState state;
    return state;
}

// Each call builds the whole text again from the popup log and the state and truncates the file,
// so the second write repeats no lines.
void WriteReport() {
    std::string text;
    for (const PopupRecord &popup : PopupLog()) {
        text += "popup\t" + popup.title + "\t" + popup.text + "\n";
    }
    if (Report().running) {
        text += "running\n";
    }
    text += Report().panelLines;
    TextFile file(Report().path.c_str(), FILE_WRITE, FILE_TRUNCATE);
    if (file.IsOpen()) {
        WriteFile(file.Handle(), text);
    }
}

}  // namespace

void StartTestReport(void) {
    const char *path = std::getenv("GKM72_TEST_REPORT");
    Report().path = path != nullptr ? path : "";
    if (!Report().path.empty()) {
        ScriptPopups(true);
    }
}

void NoteMainPanelForTestReport(int panel) {
    // Without a panel the noted lines stay empty, and the report then has no title or serial line.
    if (Report().path.empty() || panel <= 0) {
        return;
    }
    std::array<char, 512> title{};
    GetPanelAttribute(panel, ATTR_TITLE, title.data(), static_cast<int>(title.size()));
    std::array<char, 64> serial{};
    GetCtrlVal(panel, EKRGL_SERIALNUMBER, serial.data(), static_cast<int>(serial.size()));
    int dimmed = 0;
    GetCtrlAttribute(panel, EKRGL_SERIALNUMBER, ATTR_DIMMED, &dimmed);
    Report().panelLines = std::string("title\t") + title.data() + "\n" + "serial\t" +
                          serial.data() + "\t" + std::to_string(dimmed) + "\n";
    SavePanelImage(panel, (Report().path + ".png").c_str());
    NoteMetersForTestReport(Report().path);
}

void MarkRunningForTestReport(void) {
    if (!Report().path.empty()) {
        // Set before writing, so that this first report already contains the running line.
        Report().running = true;
        WriteReport();
    }
}

void FinishTestReport(void) {
    if (!Report().path.empty()) {
        WriteReport();
    }
}
