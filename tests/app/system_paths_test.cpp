// Where the program finds itself and its files, on each Windows version it may report.
#include "app_test_support.h"

#include "app/config_writer.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

using apptest::ScratchTest;

std::string TestProgramFolder() {
    char folder[kMaxPathLen] = {};
    GetProjectDir(folder);
    return folder;
}

class SystemPaths : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        apptest::StartUserInterface();
        std::strcpy(NazwaProgramu, "gkm72");
    }
};

struct VersionCase {
    const char *version;
    const char *dataFolder;  // nullptr: the program's own folder
    const char *configPath;  // nullptr: the program's own folder + "\GKM72.kfg"
    const char *associationsPath;
};

void PrintTo(const VersionCase &c, std::ostream *out) {
    *out << c.version;
}

class PathsByVersion : public SystemPaths, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PathsByVersion, DataFolderConfigurationAndAssociations) {
    SetWindowsVersion(GetParam().version);
    ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);

    const std::string programFolder = TestProgramFolder();
    EXPECT_STREQ(KatalogProgramu, programFolder.c_str());
    EXPECT_EQ(std::string(SciezkaProgramu), programFolder + "\\gkm72");
    EXPECT_EQ(std::string(SciezkaIkony), programFolder + "\\GKM72.ico");
    EXPECT_EQ(std::string(SciezkaGrafiki), programFolder + "/GKM72_G.uir");
    EXPECT_STREQ(NazwaZbioruKonfig, "GKM72.kfg");
    const std::string dataFolder =
        GetParam().dataFolder != nullptr ? GetParam().dataFolder : programFolder;
    EXPECT_EQ(std::string(KatalogDanych), dataFolder);
    const std::string configPath =
        GetParam().configPath != nullptr ? GetParam().configPath : programFolder + "\\GKM72.kfg";
    EXPECT_EQ(std::string(SciezkaZbioruKonfig), configPath);
    EXPECT_STREQ(SciezkaSerialAssociates, GetParam().associationsPath);
    EXPECT_TRUE(PopupLog().empty());
}

constexpr const char *kVistaAssociations =
    "C:\\ProgramData\\KALVERO SoftWare Data\\serial number associates.txt";

INSTANTIATE_TEST_SUITE_P(
    Windows, PathsByVersion,
    ::testing::Values(
        VersionCase{"5.0", "C:\\Documents and Settings\\KALVERO SoftWare Data",
                    "C:\\Documents and Settings\\KALVERO SoftWare Data\\GKM72.kfg", ""},
        VersionCase{"5.2", "", "\\GKM72.kfg", ""},
        VersionCase{"6.1", "C:\\ProgramData\\KALVERO SoftWare Data",
                    "C:\\ProgramData\\KALVERO SoftWare Data\\GKM72.kfg", kVistaAssociations},
        VersionCase{"6.3", "", "\\GKM72.kfg", ""}, VersionCase{"10.0", nullptr, nullptr, ""}),
    [](const auto &info) {
        std::string name = std::string("Windows") + info.param.version;
        name.erase(name.find('.'), 1);
        return name;
    });

// A version that leaves no associations path clears one that an earlier call set.
TEST_F(SystemPaths, AVersionWithoutAssociationsClearsTheirPath) {
    ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
    ASSERT_STRNE(SciezkaSerialAssociates, "");
    SetWindowsVersion("5.2");
    ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
    EXPECT_STREQ(SciezkaSerialAssociates, "");
}

TEST_F(SystemPaths, MissingPanelFileIsReportedWithCode11) {
    EXPECT_EQ(KVNarzed_ZbierzInfoOSystemie("NoSuchProgram"), 11);
    ASSERT_EQ(PopupLog().size(), 1u);
    EXPECT_EQ(PopupLog()[0].title, "Wystąpił błąd.");
    EXPECT_EQ(PopupLog()[0].text,
              "Nie możliwe jest odnalezienie zbioru z grafiką interfejsu użytkownika.");
}

// On 5.2 the configuration goes to the root of the current drive.
TEST_F(SystemPaths, WithoutADataFolderTheConfigurationLandsInTheDriveRoot) {
    SetWindowsVersion("5.2");
    ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
    EXPECT_EQ(ZapiszZbiorKonfiguracyjny(SciezkaZbioruKonfig), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(DriveC("GKM72.kfg")));
}

using CheckDirectory = ScratchTest;

TEST_F(CheckDirectory, CreatesOneMissingLevelAndKeepsTheCurrentFolder) {
    char before[kMaxPathLen] = {};
    ASSERT_EQ(GetDir(before), 0);

    EXPECT_EQ(KVNarzed_CheckIfDirectoryExist("C:\\ProgramData\\KALVERO SoftWare Data", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));

    // Two missing levels: nothing is created.
    EXPECT_EQ(KVNarzed_CheckIfDirectoryExist("C:\\Missing\\Deeper", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(DriveC("Missing")));

    // Without `create` a missing folder stays missing; an existing one is left as it is.
    EXPECT_EQ(KVNarzed_CheckIfDirectoryExist("C:\\Other", 0), 0);
    EXPECT_FALSE(std::filesystem::exists(DriveC("Other")));
    EXPECT_EQ(KVNarzed_CheckIfDirectoryExist("C:\\ProgramData\\KALVERO SoftWare Data", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));
    EXPECT_EQ(KVNarzed_CheckIfDirectoryExist("", 1), 0);

    char after[kMaxPathLen] = {};
    ASSERT_EQ(GetDir(after), 0);
    EXPECT_STREQ(after, before);
}

}  // namespace
