#include "tour.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "NET20/modem/KVNet20Modem.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "service_window.h"

namespace kvnetservice {
namespace {

struct Tour {
    std::string folder;
    std::string report;
    int dialogsShown = 0;
    int dialogsVisited = 0;

    std::string Picture(const std::string &name) const { return folder + "/" + name + ".png"; }
    void Note(const std::string &line) { report += line + "\n"; }
};

std::string Text(int panel, int control) {
    std::array<char, 512> text{};
    GetCtrlVal(panel, control, text.data(), static_cast<int>(text.size()));
    return text.data();
}

int Int(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

// What the technician does while a dialog waits: each step runs in one of the dialog's waits
// for the user and ends in a commit, so the dialog moves on.
using Step = std::function<void(int dialog)>;

// The last step of a dialog: its picture, then its closing control.
Step PictureThenClose(Tour &tour, const std::string &name, int closeControl) {
    return [&tour, name, closeControl](int dialog) {
        if (SavePanelImage(dialog, tour.Picture(name).c_str()) == 0) ++tour.dialogsShown;
        SimulateCommit(dialog, closeControl);
    };
}

std::vector<Step> StepsOf(Tour &tour, const std::string &dialog) {
    if (dialog == "port") return {PictureThenClose(tour, "port", EkrWybZl_Anuluj)};
    if (dialog == "id") {
        return {[](int panel) { SimulateCommit(panel, EkrNadNrId_Odczytaj); },
                [&tour](int panel) {
                    tour.Note("id\t" + std::to_string(Int(panel, EkrNadNrId_Odczytany)));
                    PictureThenClose(tour, "id", EkrNadNrId_Zamknij)(panel);
                }};
    }
    if (dialog == "editor") {
        return {[](int panel) { SimulateValue(panel, EkrEdyt_ZapPierwszy, 16.0); },
                [](int panel) { SimulateValue(panel, EkrEdyt_ZapIle, 2.0); },
                [](int panel) { SimulateValue(panel, EkrEdyt_ZapWart1, 171.0); },
                [](int panel) { SimulateValue(panel, EkrEdyt_ZapWart2, 205.0); },
                [](int panel) { SimulateCommit(panel, EkrEdyt_Zapisz); },
                [](int panel) { SimulateValue(panel, EkrEdyt_PodPierwszy, 16.0); },
                [](int panel) { SimulateValue(panel, EkrEdyt_PodIle, 3.0); },
                [](int panel) { SimulateCommit(panel, EkrEdyt_Odczytaj); },
                [&tour](int panel) {
                    tour.Note("editor\t" + std::to_string(Int(panel, EkrEdyt_Status)) + "\t" +
                              std::to_string(Int(panel, EkrEdyt_PodWart1)) + " " +
                              std::to_string(Int(panel, EkrEdyt_PodWart2)) + " " +
                              std::to_string(Int(panel, EkrEdyt_PodWart3)));
                    PictureThenClose(tour, "editor", EkrEdyt_Zamknij)(panel);
                }};
    }
    if (dialog == "modemconfig")
        return {PictureThenClose(tour, "modemconfig", EkrKonfModemu_Zamknij)};
    if (dialog == "modemconnect") {
        return {PictureThenClose(tour, "modemconnect", EkrPolaczModem_Anuluj)};
    }
    return {};
}

int ButtonOf(const std::string &dialog) {
    if (dialog == "port") return KPortChoice;
    if (dialog == "id") return KIdAssignment;
    if (dialog == "editor") return KIoEditor;
    if (dialog == "modemconfig") return KModemConfig;
    if (dialog == "modemconnect") return KModemConnect;
    return 0;
}

std::vector<std::string> DialogsToVisit() {
    const char *listed = std::getenv("KVNET_SERVICE_TOUR_DIALOGS");
    const std::string list = listed != nullptr && *listed != '\0' ? listed : "port,id,editor";
    std::vector<std::string> dialogs;
    std::string::size_type from = 0;
    for (;;) {
        const auto comma = list.find(',', from);
        dialogs.push_back(
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return dialogs;
        from = comma + 1;
    }
}

void Visit(Tour &tour, int panel, const std::string &dialog) {
    const int button = ButtonOf(dialog);
    if (button == 0) {
        tour.Note("unknown\t" + dialog);
        return;
    }
    ++tour.dialogsVisited;
    // The editor writes only after the service password.
    if (dialog == "editor") SimulateCommit(panel, KGivePassword);
    for (Step &step : StepsOf(tour, dialog)) {
        PushUserAction([step = std::move(step)] { step(ActivePopupPanel()); });
    }
    // The button's callback runs the dialog to its end before this returns.
    SimulateCommit(panel, button);
    ClearUserActions();  // steps a dialog did not take must not act in the next one
    tour.Note("outcome\t" + dialog + "\t" + Text(panel, KOutcome));
}

}  // namespace

const char *TourFolder() {
    const char *folder = std::getenv("KVNET_SERVICE_TOUR");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

void ScriptPopupsForTour() {
    ScriptPopups(true);
}

int RunTour(int panel, const char *folder) {
    Tour tour;
    tour.folder = folder;
    tour.Note("link\t" + Text(panel, KLink));
    SavePanelImage(panel, tour.Picture("main").c_str());
    for (const std::string &dialog : DialogsToVisit())
        Visit(tour, panel, dialog);
    for (const PopupRecord &popup : PopupLog())
        tour.Note("popup\t" + popup.title + "\t" + popup.text);

    const std::string path = tour.folder + "/tour.txt";
    if (const platform::UniqueFile file(path.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_BINARY);
        file.IsOpen()) {
        WriteFile(file.Handle(), tour.report);
    }
    return tour.dialogsShown == tour.dialogsVisited ? 0 : 1;
}

}  // namespace kvnetservice
