// The launcher record: its bytes, where it goes on each Windows version, and the message when
// the launcher's folder is not there.
#include "app_test_support.h"

#include "app/launcher_association.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

using apptest::ReadBytes;
using apptest::ScratchTest;
using apptest::WriteBytes;

constexpr const char *kRecord =
    "\n# 0178\tGUID:{7D2E90C4-3A51-4B8E-A6F0-52C9E1D47B3A}"
    "\tProgram:\"/opt/gkm72/bin\\gkm72\"\tIcon:\"/opt/gkm72/bin\\GKM72.ico\""
    "\tLabel:\"User program for Ventrox ZigBee Coordinator, model GKM72, software version:1.11\"\n";

class LauncherAssociation : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        apptest::StartUserInterface();
        std::strcpy(SciezkaProgramu, "/opt/gkm72/bin\\gkm72");
        std::strcpy(SciezkaIkony, "/opt/gkm72/bin\\GKM72.ico");
        std::filesystem::create_directories(XpFolder());
        std::filesystem::create_directories(DataFolder());
    }
    std::filesystem::path XpFolder() const {
        return DriveC("Documents and Settings/KALVERO SoftWare Data");
    }
    static constexpr const char *kFileName = "KVNet20 Programs Associates.kfg";

    void ExpectRefused() {
        EXPECT_EQ(Fun_WriteAssociation(), 1);
        ASSERT_EQ(PopupLog().size(), 1u);
        EXPECT_EQ(PopupLog()[0].title, "An error occurred");
        EXPECT_EQ(PopupLog()[0].text, "Uninstall this software, install KALVERO USB SoftWare "
                                      "luncher, and after that install this software again");
    }
};

TEST_F(LauncherAssociation, EveryRunAppendsTheSameRecordByteForByte) {
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(ReadBytes(DataFolder() / kFileName), std::string(kRecord) + kRecord);
    EXPECT_TRUE(PopupLog().empty());
}

TEST_F(LauncherAssociation, ARecordAfterALastLineWithoutItsEndStandsOnItsOwnLine) {
    const std::string earlier = "# 0123\tGUID:{other}\tProgram:\"x\"";
    WriteBytes(DataFolder() / kFileName, earlier);
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    EXPECT_EQ(ReadBytes(DataFolder() / kFileName), earlier + kRecord);
}

struct VersionCase {
    const char *version;
    const char *folder;  // "xp", "vista" or nullptr for a refusal
};

void PrintTo(const VersionCase &c, std::ostream *out) {
    *out << c.version;
}

class LauncherByVersion : public LauncherAssociation,
                          public ::testing::WithParamInterface<VersionCase> {};

TEST_P(LauncherByVersion, GoesToTheVersionsSharedFolderOrIsRefused) {
    SetWindowsVersion(GetParam().version);
    const std::filesystem::path xp = XpFolder() / kFileName;
    const std::filesystem::path vista = DataFolder() / kFileName;
    if (GetParam().folder == nullptr) {
        ExpectRefused();
        EXPECT_FALSE(std::filesystem::exists(xp));
        EXPECT_FALSE(std::filesystem::exists(vista));
        return;
    }
    EXPECT_EQ(Fun_WriteAssociation(), 0);
    const bool toXp = std::string(GetParam().folder) == "xp";
    EXPECT_EQ(ReadBytes(toXp ? xp : vista), kRecord);
    EXPECT_FALSE(std::filesystem::exists(toXp ? vista : xp));
}

INSTANTIATE_TEST_SUITE_P(Windows, LauncherByVersion,
                         ::testing::Values(VersionCase{"5.0", "xp"}, VersionCase{"5.1", "xp"},
                                           VersionCase{"5.2", nullptr}, VersionCase{"6.0", "vista"},
                                           VersionCase{"6.1", "vista"}, VersionCase{"6.3", nullptr},
                                           VersionCase{"10.0", nullptr}),
                         [](const auto &info) {
                             std::string name = std::string("Windows") + info.param.version;
                             name.erase(name.find('.'), 1);
                             return name;
                         });

TEST_F(LauncherAssociation, WithoutTheLaunchersFolderTheUserIsToldToReinstall) {
    std::filesystem::remove_all(DataFolder());
    ExpectRefused();
    EXPECT_FALSE(std::filesystem::exists(DataFolder()));
}

}  // namespace
