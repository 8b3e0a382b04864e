// The .deb that `cpack -G DEB` makes of this build tree, unpacked with `dpkg -x` into a scratch
// folder as a user might without installing it: the program there finds its panels and polls
// the real gkm724-sim.
#include "install_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using installtest::InstallTest;
using installtest::ProgramRun;

class DebPackage : public InstallTest {
protected:
    // The package file CPack made in `folder` for `package`, or "" when there is none.
    static std::string PackageFile(const fs::path &folder, const std::string &package) {
        const std::string start = package + "_" + GKM72_PROJECT_VERSION + "_";
        std::error_code missing;
        for (const auto &entry : fs::directory_iterator(folder, missing)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(start, 0) == 0 && entry.path().extension() == ".deb") {
                return entry.path().string();
            }
        }
        return {};
    }

    // One field of the package's control file.
    std::string Field(const std::string &deb, const std::string &field) {
        RunTool("field", GKM72_DPKG_DEB, {"--field", deb, field});
        return apptest::ReadBytes(Scratch("field.out"));
    }
};

// CPack makes both packages in one run: the programs' gkm72 and the libraries' gkm72-dev.
TEST_F(DebPackage, TheProgramsPackageRunsUnpackedAnywhereAndTheLibrariesHaveTheirOwn) {
    const fs::path packages = Scratch("packages");
    ASSERT_EQ(RunTool("cpack", GKM72_CPACK,
                      {"-G", "DEB", "--config", GKM72_BUILD_DIR "/CPackConfig.cmake", "-B",
                       packages.string()}),
              0)
        << ToolOutput("cpack");
    const std::string deb = PackageFile(packages, "gkm72");
    const std::string devDeb = PackageFile(packages, "gkm72-dev");
    ASSERT_NE(deb, "") << ToolOutput("cpack");
    ASSERT_NE(devDeb, "") << ToolOutput("cpack");

    EXPECT_EQ(Field(deb, "Package"), "gkm72\n");
    EXPECT_EQ(Field(deb, "Section"), "science\n");
    // dpkg-shlibdeps found what the programs link.
    const std::string depends = Field(deb, "Depends");
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;

    const fs::path root = Scratch("unpacked");
    ASSERT_EQ(RunTool("unpack", GKM72_DPKG, {"-x", deb, root.string()}), 0) << ToolOutput("unpack");
    ASSERT_EQ(RunTool("version", (root / "usr/bin/gkm72").string(), {"--version"}), 0)
        << ToolOutput("version");
    EXPECT_EQ(apptest::ReadBytes(Scratch("version.out")),
              std::string("gkm72 ") + GKM72_PROJECT_VERSION + "\n");
    // The station's unit names the program where the package puts it.
    const std::string unit = apptest::ReadBytes(root / "usr/lib/systemd/user/gkm72.service");
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/gkm72 --headless --record $GKM72_ARGS\n"),
              std::string::npos)
        << unit;
    const ProgramRun run = PollSimulator(root / "usr/bin/gkm72");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    ASSERT_EQ(run.report.size(), 3u) << run.log;
    EXPECT_EQ(run.report[2], std::string("serial\t") + installtest::kSimulatorSerial + "\t0");
    EXPECT_EQ(run.meters.size(), static_cast<std::size_t>(installtest::kSimulatedMeters));

    ASSERT_EQ(RunTool("contents", GKM72_DPKG_DEB, {"--contents", devDeb}), 0);
    const std::string contents = apptest::ReadBytes(Scratch("contents.out"));
    for (const char *file :
         {"/include/gkm72/NET20/KVNet20.h", "/include/gkm72/narzed/KVNarzed.h",
          "/cmake/KVNet20/KVNet20Config.cmake", "/cmake/KVNarzed/KVNarzedConfig.cmake",
          "/cmake/GKM72Platform/GKM72PlatformConfig.cmake"}) {
        EXPECT_NE(contents.find(file), std::string::npos) << file;
    }
}

}  // namespace
