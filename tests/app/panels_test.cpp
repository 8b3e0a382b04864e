// The panels of GKM72_G.uir: the main panel as start-up fills it, the preview panel the device
// list will use, a panel file that cannot give the main panel, and the icon beside them.
#include "app_test_support.h"

#include "NET20/KVNet20.h"
#include "app/app_state.h"
#include "app/main_panel.h"
#include "app/station_status.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <QImageReader>

#include <cstring>
#include <string>

namespace {

using apptest::ScratchTest;

std::string PanelFile() {
    return std::string(GKM72_PANELS_DIR) + "/GKM72_G.uir";
}

class Panels : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        apptest::StartUserInterface();
        InicjujZmienne();
        KVNet20_StanLacza = KVNet20_TypStanuLacza{};  // no link open
    }
    void TearDown() override {
        WycofajGrafikeEkrGl();
        ScratchTest::TearDown();
    }
};

TEST_F(Panels, TheMainPanelShowsTheSettingsAndADimmedSerialNumberWithoutACoordinator) {
    PollingInterval = 2.5;
    std::strcpy(OutputDataFileLastName, "C:\\Program Files\\Gas data\\run 1.txt");
    DisplayRange_UpperValue = 1200.5;
    DisplayRange_LowerValue = -20.0;
    TimeSource = TIME_SOURCE_MODULE;

    ASSERT_EQ(WyswietlGrafikeEkrGl(PanelFile().c_str()), 0);
    ASSERT_GT(PanelEkrGl, 0);
    EXPECT_TRUE(PopupLog().empty());

    char text[512] = {};
    GetPanelAttribute(PanelEkrGl, ATTR_TITLE, text, sizeof text);
    EXPECT_STREQ(text,
                 "User program for Ventrox ZigBee Coordinator, model GKM72, software version:1.11");

    int dimmed = 0;
    GetCtrlAttribute(PanelEkrGl, EKRGL_SERIALNUMBER, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    GetCtrlVal(PanelEkrGl, EKRGL_SERIALNUMBER, text, sizeof text);
    EXPECT_STREQ(text, "");

    // The timer runs at the polling interval, but only once start-up enables it.
    double interval = 0.0;
    int enabled = 1;
    GetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_INTERVAL, &interval);
    GetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_ENABLED, &enabled);
    EXPECT_DOUBLE_EQ(interval, 2.5);
    EXPECT_EQ(enabled, 0);

    GetCtrlVal(PanelEkrGl, EKRGL_FILENAME, text, sizeof text);
    EXPECT_STREQ(text, "C:\\Program Files\\Gas data\\run 1.txt");
    double value = 0.0;
    GetCtrlVal(PanelEkrGl, EKRGL_RANGEUPPER, &value);
    EXPECT_DOUBLE_EQ(value, 1200.5);
    GetCtrlVal(PanelEkrGl, EKRGL_RANGELOWER, &value);
    EXPECT_DOUBLE_EQ(value, -20.0);
    int source = 0;
    GetCtrlVal(PanelEkrGl, EKRGL_TIMESOURCE, &source);
    EXPECT_EQ(source, TIME_SOURCE_MODULE);

    // Recording starts from the start button; stop is dimmed until then.
    GetCtrlAttribute(PanelEkrGl, EKRGL_WRITEEND, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
    GetCtrlAttribute(PanelEkrGl, EKRGL_WRITEBEGIN, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);

    // The meter list takes items with check marks.
    EXPECT_EQ(InsertListItem(PanelEkrGl, EKRGL_DEVICELIST, -1, "GKM72 SN.:2D1C0F8A", 0), 0);
    EXPECT_EQ(CheckListItem(PanelEkrGl, EKRGL_DEVICELIST, 0, 1), 0);
    EXPECT_EQ(SavePanelImage(PanelEkrGl, "gkm72_main_panel.png"), 0);

    WycofajGrafikeEkrGl();
    EXPECT_EQ(PanelEkrGl, 0);
}

// The line keeper and the recording each set their own part of the status line; a part set
// before the panel loads shows once it does, and neither part hides the other.
TEST_F(Panels, TheStatusLineShowsTheLineAndTheRecordingPartsEachKeptByItsOwner) {
    Fun_SetLineStatus("Line OK");
    Fun_SetRecordingStatus("");
    ASSERT_EQ(WyswietlGrafikeEkrGl(PanelFile().c_str()), 0);
    const auto shown = [] {
        char text[512] = {};
        GetCtrlVal(PanelEkrGl, EKRGL_STATUS, text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(shown(), "Line OK");
    Fun_SetRecordingStatus("Cannot write run.txt");
    EXPECT_EQ(shown(), "Line OK | Cannot write run.txt");
    Fun_SetLineStatus("");
    EXPECT_EQ(shown(), "Cannot write run.txt");
    Fun_SetRecordingStatus(nullptr);
    EXPECT_EQ(shown(), "");
}

TEST_F(Panels, APanelFileWithoutTheMainPanelIsReportedAndLeavesNoHandle) {
    const std::string onlyPreview = Scratch("only_preview.uir").string();
    std::string text = apptest::ReadBytes(PanelFile());
    const auto mainStart = text.find("<panel resource=\"1\"");
    const auto mainEnd = text.find("</panel>", mainStart) + std::strlen("</panel>");
    text.erase(mainStart, mainEnd - mainStart);
    apptest::WriteBytes(onlyPreview, text);

    for (const std::string &file : {onlyPreview, Scratch("missing.uir").string()}) {
        ClearPopupLog();
        EXPECT_EQ(WyswietlGrafikeEkrGl(file.c_str()), -1) << file;
        EXPECT_EQ(PanelEkrGl, 0);
        ASSERT_EQ(PopupLog().size(), 1u);
        EXPECT_EQ(PopupLog()[0].title, "Error ocures");
        EXPECT_EQ(PopupLog()[0].text, "Can not read the graphic of main screen from file.");
    }
}

// The preview of one meter, with the controls the device list and the record service use.
TEST_F(Panels, ThePreviewPanelHasItsControlsAndThreeChartPages) {
    const int preview = LoadPanel(0, PanelFile().c_str(), kPreviewPanelResource);
    ASSERT_GT(preview, 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_LABEL, "GKM72 SN.:2D1C0F8A"), 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_COMMENT, "-"), 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_GAS, "CO2"), 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_AVERAGE, 412.37), 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_LEVEL, 100.0), 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_ADDRESS, 0xBEEF), 0);
    EXPECT_EQ(SetCtrlVal(preview, PREVSCR_POWER, 1), 0);
    EXPECT_EQ(SetCtrlAttribute(preview, PREVSCR_AVERAGE, ATTR_DIMMED, 1), 0);

    int address = 0;
    GetCtrlVal(preview, PREVSCR_ADDRESS, &address);
    EXPECT_EQ(address, 0xBEEF);
    double level = 0.0;
    GetCtrlVal(preview, PREVSCR_LEVEL, &level);
    EXPECT_DOUBLE_EQ(level, 100.0);

    for (int page = 0; page < kPreviewPages; ++page) {
        int pagePanel = 0;
        ASSERT_EQ(GetPanelHandleFromTabPage(preview, PREVSCR_TAB, page, &pagePanel), 0);
        EXPECT_EQ(
            SetAxisRange(pagePanel, PAGE_CHART, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, -20.0, 1200.0), 0);
        for (const double value : {100.0, 400.0, 900.0}) {
            EXPECT_EQ(PlotStripChartPoint(pagePanel, PAGE_CHART, value), 0);
        }
        int points = 0;
        GetNumStripChartPoints(pagePanel, PAGE_CHART, &points);
        EXPECT_EQ(points, 3);
    }
    int pagePanel = 0;
    EXPECT_NE(GetPanelHandleFromTabPage(preview, PREVSCR_TAB, kPreviewPages, &pagePanel), 0);
    EXPECT_EQ(SavePanelImage(preview, "gkm72_preview_panel.png"), 0);
    DiscardPanel(preview);
}

TEST(Icon, HoldsSmallAndLargeImages) {
    apptest::StartUserInterface();  // image plugins need the application
    QImageReader reader(QString::fromUtf8(GKM72_PANELS_DIR "/GKM72.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    int images = 0;
    bool anyOpaque = false;
    do {
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        anyOpaque = anyOpaque || qAlpha(image.pixel(image.width() / 2, image.height() / 2)) == 255;
        ++images;
    } while (reader.jumpToNextImage());
    EXPECT_EQ(images, 3);
    EXPECT_TRUE(anyOpaque);
}

}  // namespace
