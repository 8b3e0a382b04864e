#include "meter_test_support.h"

#include "NET20/KVNet20.h"
#include "app/app_state.h"
#include "app/callbacks.h"
#include "app/main_panel.h"
#include "app/preview.h"
#include "app/record_service.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <QApplication>
#include <QLabel>

#include <array>
#include <cstdlib>
#include <cstring>

namespace apptest {

std::vector<std::string> RecordsInDataFile(const std::string &text) {
    std::vector<std::string> records;
    const std::vector<std::string> lines = SplitLines(text);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines.empty() ? "?" : lines[0], "");  // the file begins with its line feed
    EXPECT_EQ((lines.size() - 1) % 8, 0u);
    for (std::size_t at = 1; at + 8 <= lines.size(); at += 8) {
        const std::string time = lines[at].substr(0, lines[at].find(" \t"));
        for (int k = 0; k < 8; ++k) {
            const std::string &line = lines[at + static_cast<std::size_t>(k)];
            EXPECT_EQ(line.substr(0, time.size() + 2), time + " \t");
            EXPECT_TRUE(line.ends_with(" \t" + std::to_string(k) + " \t")) << line;
        }
        records.push_back(time);
    }
    return records;
}

std::string PanelFile() {
    return std::string(GKM72_PANELS_DIR) + "/GKM72_G.uir";
}

void ProgramTest::SetUp() {
    ScratchTest::SetUp();
    StartUserInterface();
    Fun_RegisterCallbacks();
    InicjujZmienne();
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    std::strncpy(SciezkaGrafiki, PanelFile().c_str(), kKVNarzedPathSize - 1);
}

void ProgramTest::TearDown() {
    // The program keeps its meters to the end of the process; a test gives them back.
    for (DeviceListItem &entry : DeviceList) {
        if (entry.DataFile != -1) {
            CVI_CloseFile(entry.DataFile);
        }
        if (entry.PrevScrPanel > 0) {
            DiscardPanel(entry.PrevScrPanel);
        }
    }
    WycofajGrafikeEkrGl();
    if (coordinator_) {
        KVNet20_ZamZlacze();
        CloseCom(kCoordinatorPort);
        coordinator_.reset();
        testsupport::UnmapSerialPort(kCoordinatorPort);
    }
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    InicjujZmienne();
    ClearPopupLog();
    ScratchTest::TearDown();
}

void ProgramTest::StartWithCoordinator(const gkm724sim::ResponderConfig &config) {
    coordinator_ = std::make_unique<SimulatedCoordinator>(
        config, testsupport::CoordinatorOptions{.clockSetByTest = true});
    coordinator_->BecomePort(kCoordinatorPort);
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kCoordinatorPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.1;
    KVNet20_StanLacza.NrIdProg = 113;
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    ASSERT_EQ(WyswietlGrafikeEkrGl(PanelFile().c_str()), 0);
}

void ProgramTest::StartWithoutCoordinator() {
    ASSERT_EQ(WyswietlGrafikeEkrGl(PanelFile().c_str()), 0);
}

bool ProgramTest::Tick() {
    return SimulateTimerTick(PanelEkrGl, EKRGL_MAINTIMER) == 1;
}

void ProgramTest::Press(int control) {
    ASSERT_EQ(SimulateCommit(PanelEkrGl, control), 0);
}

void ProgramTest::ShowPreviews() {
    for (const DeviceListItem &entry : DeviceList) {
        if (entry.Used != 0 && entry.PrevScrPanel > 0) DisplayPanel(entry.PrevScrPanel);
    }
    Fun_ShowWaitingPreviewValues();
}

void ProgramTest::Serve(const std::string &record) {
    std::string copy = record;
    Fun_RecivedRecordService(copy.data());
}

std::vector<std::string> ProgramTest::ListedMeters() {
    int count = 0;
    GetNumListItems(PanelEkrGl, EKRGL_DEVICELIST, &count);
    std::vector<std::string> labels;
    for (int item = 0; item < count; ++item) {
        std::array<char, 512> label{};
        GetLabelFromIndex(PanelEkrGl, EKRGL_DEVICELIST, item, label.data(),
                          static_cast<int>(label.size()));
        labels.emplace_back(label.data());
    }
    return labels;
}

std::string ProgramTest::Text(int panel, int control) {
    std::array<char, 512> text{};
    GetCtrlVal(panel, control, text.data(), static_cast<int>(text.size()));
    return text.data();
}

int ProgramTest::Dimmed(int panel, int control) {
    int dimmed = -1;
    GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
    return dimmed;
}

std::vector<double> ProgramTest::ChartPoints(int index, int page) {
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    std::vector<double> points(20000);
    const int count = GetStripChartPoints(entry.TabPagePanel[page], PAGE_CHART, points.data(),
                                          static_cast<int>(points.size()));
    points.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return points;
}

std::string ProgramTest::DeviceListNote() {
    for (QWidget *widget : QApplication::allWidgets()) {
        // A main panel discarded by an earlier test is hidden until Qt deletes it.
        if (widget->objectName() == "deviceListLabel" && widget->window()->isVisible()) {
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                return label->text().toStdString();
            }
        }
    }
    return "(no label)";
}

}  // namespace apptest
