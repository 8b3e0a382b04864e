// This build tree installed with `cmake --install` into a scratch prefix: the installed gkm72
// finds its panels in share/gkm72 and polls the real gkm724-sim, a panel beside the program
// still comes first, and the desktop entry, icon and man pages are what the desktop and man
// expect.
#include "install_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::ReadBytes;
using apptest::WriteBytes;
using installtest::InstallTest;
using installtest::ProgramRun;

class InstalledTree : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        ASSERT_TRUE(Install(Prefix()));
    }
    fs::path Prefix() const { return Scratch("prefix"); }
    fs::path Program(const std::string &name) const { return Prefix() / "bin" / name; }
    fs::path PanelFolder() const { return Prefix() / "share" / "gkm72"; }
};

TEST_F(InstalledTree, TheProgramFindsItsPanelsInTheDataFolderAndPollsTheCoordinator) {
    for (const char *panelFile : {"GKM72_G.uir", "KVNet20G.Uir", "KVNarz_G.Uir"}) {
        EXPECT_TRUE(fs::exists(PanelFolder() / panelFile)) << panelFile;
        EXPECT_FALSE(fs::exists(Prefix() / "bin" / panelFile)) << panelFile;
    }

    const ProgramRun run = PollSimulator(Program("gkm72"));
    EXPECT_EQ(run.exitCode, 0) << run.log;
    ASSERT_EQ(run.report.size(), 3u) << run.log;
    EXPECT_EQ(run.report[0], "running");
    EXPECT_EQ(run.report[2], std::string("serial\t") + installtest::kSimulatorSerial + "\t0");
    EXPECT_EQ(run.meters.size(), static_cast<std::size_t>(installtest::kSimulatedMeters));
    EXPECT_TRUE(fs::exists(Scratch("report.txt.meter0.png")));  // a preview panel was shown
}

struct PanelPlacement {
    const char *name;
    std::function<void(const fs::path &bin, const fs::path &data)> arrange;
    const char *popup;
};

void PrintTo(const PanelPlacement &placement, std::ostream *out) {
    *out << placement.name;
}

class PanelPlacements : public InstalledTree,
                        public ::testing::WithParamInterface<PanelPlacement> {};

TEST_P(PanelPlacements, DecideWhatTheProgramShows) {
    GetParam().arrange(Prefix() / "bin", PanelFolder());
    const ProgramRun run = RunUntilItEnds(Program("gkm72"), {"port:3"});
    EXPECT_EQ(run.exitCode, 1) << run.log;
    EXPECT_EQ(run.report, std::vector<std::string>{GetParam().popup}) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    InstalledTree, PanelPlacements,
    ::testing::Values(
        // In neither place: the program says so, as it does without an installation.
        PanelPlacement{
            "Nowhere",
            [](const fs::path &, const fs::path &data) { fs::remove(data / "GKM72_G.uir"); },
            "popup\tWystąpił błąd.\tNie możliwe jest odnalezienie zbioru z grafiką "
            "interfejsu użytkownika."},
        // Beside the program comes first, even when that file is of no use.
        PanelPlacement{"BrokenBesideTheProgram",
                       [](const fs::path &bin, const fs::path &) {
                           WriteBytes(bin / "GKM72_G.uir",
                                      "<panels><panel resource=\"2\"/></panels>");
                       },
                       "popup\tError ocures\tCan not read the graphic of main screen from file."}),
    [](const ::testing::TestParamInfo<PanelPlacement> &info) { return info.param.name; });

// The launcher record names the installed executable and the icon where it was installed.
TEST_F(InstalledTree, AnAssociateRunNamesTheIconInTheDataFolder) {
    fs::create_directories(DataFolder());
    const ProgramRun run = RunUntilItEnds(Program("gkm72"), {"associate"});
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const std::string record = ReadBytes(DataFolder() / "KVNet20 Programs Associates.kfg");
    const fs::path real = fs::canonical(Prefix());
    EXPECT_NE(record.find("\tProgram:\"" + (real / "bin").string() + "\\gkm72\""),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\tIcon:\"" + (real / "share/gkm72/GKM72.ico").string() + "\""),
              std::string::npos)
        << record;
}

// kvnet-service's own panel and the library's port choice ("KVNet20G.Uir") come from the data
// folder too; the tour (tools/kvnet-service/tour.h) shows the dialog and ends by itself.
TEST_F(InstalledTree, TheServiceProgramFindsItsPanelAndTheLibrarysInTheDataFolder) {
    WriteBytes(DriveC("KVNet20.Kfg"),
               "#TypLacza PolaczenieBezposrednieRS\n#NrZlaczaRS 1\n#CzyPytacOPolaczenie NIE\n");
    const fs::path tour = Scratch("tour");
    fs::create_directories(tour);
    // The dialogs keep their panel states in the current folder: the scratch folder's.
    const fs::path previous = fs::current_path();
    fs::current_path(Scratch());
    const int code =
        RunTool("service", Program("kvnet-service").string(), {}, testsupport::kPatience,
                {{"QT_QPA_PLATFORM", "offscreen"},
                 {"KVNET_COM1", Scratch("no-such-line").string()},
                 {"KVNET_SERVICE_TOUR", tour.string()},
                 {"KVNET_SERVICE_TOUR_DIALOGS", "port"},
                 {"ASAN_OPTIONS", "detect_leaks=0"}});
    fs::current_path(previous);
    EXPECT_EQ(code, 0) << ToolOutput("service");
    EXPECT_TRUE(fs::exists(tour / "main.png"));
    EXPECT_TRUE(fs::exists(tour / "port.png"));
}

TEST_F(InstalledTree, TheDesktopEntryIsValidAndItsIconIsInstalled) {
    const fs::path entry = Prefix() / "share/applications/gkm72.desktop";
    EXPECT_EQ(RunTool("validate", GKM72_DESKTOP_FILE_VALIDATE, {entry.string()}), 0)
        << ToolOutput("validate");
    const std::string text = ReadBytes(entry);
    EXPECT_NE(text.find("\nExec=gkm72\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(Program("gkm72")));
    EXPECT_NE(text.find("\nIcon=gkm72\n"), std::string::npos);
    const std::string icon = ReadBytes(Prefix() / "share/icons/hicolor/scalable/apps/gkm72.svg");
    EXPECT_NE(icon.find("<svg"), std::string::npos);
}

// The station's systemd user unit starts the installed program headless and recording; systemd
// itself finds nothing wrong with it (the program's man page aside, which is not installed
// where man looks).
TEST_F(InstalledTree, TheStationServiceIsAUserUnitThatSystemdAccepts) {
    const fs::path unit = Prefix() / "lib/systemd/user/gkm72.service";
    const std::string text = ReadBytes(unit);
    EXPECT_NE(text.find("\nExecStart=" + Program("gkm72").string() +
                        " --headless --record $GKM72_ARGS\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nWantedBy=default.target\n"), std::string::npos) << text;
    if (std::string(GKM72_SYSTEMD_ANALYZE).empty()) {
        GTEST_SKIP() << "systemd-analyze was not found when the build was configured";
    }
    EXPECT_EQ(RunTool("verify", GKM72_SYSTEMD_ANALYZE, {"verify", "--man=no", unit.string()}), 0)
        << ToolOutput("verify");
}

// Every program has a page that help2man made from its --help and --version.
TEST_F(InstalledTree, EveryProgramHasAManPage) {
    if (GKM72_MAN_PAGES == 0) {
        GTEST_SKIP() << "help2man was not found when the build was configured";
    }
    for (const char *program : {"gkm72", "gkm724-sim", "kvnet-relay", "kvnet-service", "modem-sim",
                                "gkm72-plot", "gkm72-exposure"}) {
        std::string title = program;
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::string text =
            ReadBytes(Prefix() / "share/man/man1" / (std::string(program) + ".1"));
        EXPECT_NE(text.find(".TH " + title + " \"1\""), std::string::npos) << program << text;
        EXPECT_NE(text.find(std::string(program) + " " + GKM72_PROJECT_VERSION), std::string::npos)
            << program << ": the version line " << text;
        EXPECT_NE(text.find("\\-\\-help"), std::string::npos) << program << text;
    }
}

}  // namespace
