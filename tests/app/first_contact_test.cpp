// A first contact with a coordinator: a port that cannot be opened is named with the reason,
// --list-ports shows the serial devices present, --port opens a device by its path, and a device
// given or chosen in the port choice is used again at the next start.
#include "app_test_support.h"
#include "tests/support/another_user.h"
#include "tests/support/pty_peer.h"

#include "NET20/KVNet20.h"
#include "app/link_opening.h"
#include "app/station_settings.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::ReadBytes;
using apptest::WriteBytes;
using testsupport::ProgramUnderTest;
using testsupport::SilentLine;
using testsupport::SimulatorProcess;

constexpr const char *kLinkFailedPopup =
    "popup\tError ocures\tError in initialization of KVNet20 connection.";

// A link configuration for a direct link on port 7, which asks nothing.
constexpr const char *kDirectLinkOnPort7 =
    "#TypLacza PolaczenieBezposrednieRS\n#NrZlaczaRS 7\n#CzyPytacOPolaczenie NIE\n";

std::string OwnProcessName() {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
}

// The scratch folder that stands for /dev: serial devices the tests make, by the names a USB
// adapter gets, linked to pseudo-terminals.
class DeviceFolder {
public:
    explicit DeviceFolder(fs::path root) : root_(std::move(root)) {
        fs::create_directories(root_ / "serial" / "by-id");
    }
    const fs::path &Root() const { return root_; }
    // Links `name` (relative to the folder) to `device`; the link's path.
    std::string Link(const std::string &name, const std::string &device) const {
        fs::create_symlink(device, root_ / name);
        return (root_ / name).string();
    }

private:
    fs::path root_;
};

class FirstContact : public apptest::ProgramProcessTest {
protected:
    fs::path StationFile() const { return DataFolder() / "GKM72 station.kfg"; }
    std::string KeptDevice() const {
        const std::string text = ReadBytes(StationFile());
        const std::string key = "# SerialDevice \"";
        const std::size_t at = text.find(key);
        if (at == std::string::npos) {
            return {};
        }
        const std::size_t start = at + key.size();
        return text.substr(start, text.find('"', start) - start);
    }
    // Runs gkm72 with `arguments` until its event loop runs, then ends it: the report's lines.
    std::vector<std::string> RunUntilRunningThenEnd(const std::vector<std::string> &arguments,
                                                    std::map<std::string, std::string> extra = {}) {
        // A report of an earlier run is removed at the start: "running" is to come from this one.
        ProgramUnderTest program(Folder());
        EXPECT_TRUE(program.StartProgram({.arguments = arguments, .environment = extra}));
        EXPECT_TRUE(program.WaitUntilRunning()) << Log();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(), 0) << Log();
        return ReportLines();
    }
};

// ---------------------------------------------------------------------------------------------
// A port that cannot be opened

enum class Fault {
    Missing,
    NotADevice,
    Held,
    NoPermission
};

struct FaultCase {
    Fault fault;
    const char *name;
};

class PortThatCannotBeOpened : public FirstContact,
                               public ::testing::WithParamInterface<FaultCase> {};

// The popup stays word for word; one line on stderr names the device and why.
TEST_P(PortThatCannotBeOpened, IsNamedWithTheReasonBesideThePopup) {
    const DeviceFolder devices(Scratch("dev"));
    SilentLine present;
    const std::string presentName =
        devices.Link("serial/by-id/usb-Ventrox_GKM724_0001-if00-port0", present.Path());
    SilentLine line;
    std::string device;
    std::string reason;
    std::vector<std::string> launch = {testsupport::BuildProgram("gkm72"), "port:4"};
    testsupport::AnotherUser nobody;
    switch (GetParam().fault) {
    case Fault::Missing:
        device = Scratch("no-such-line").string();
        reason = "no such device; serial devices present: " + presentName;
        break;
    case Fault::NotADevice:
        device = Scratch("a-file").string();
        WriteBytes(device, "not a line\n");
        reason = "not a serial device";
        break;
    case Fault::Held:
        device = line.Path();
        ASSERT_EQ(::flock(line.SlaveFd(), LOCK_EX | LOCK_NB), 0);
        reason = "busy: held by " + OwnProcessName() + " (pid " + std::to_string(::getpid()) + ")";
        break;
    case Fault::NoPermission:
        device = line.Path();
        if (::geteuid() == 0) {
            // Root opens anything: the program runs as nobody, whom the pseudo-terminal (the
            // test's, mode 0620) refuses. The scratch folder must let nobody write.
            for (const fs::path &folder :
                 {Scratch(), Scratch("drives"), DriveC(), DriveC("ProgramData")}) {
                fs::permissions(folder, fs::perms::all, fs::perm_options::add);
            }
            if (!nobody.Prepare(Scratch("programs"), {"gkm72"})) GTEST_SKIP() << nobody.Why();
            launch = nobody.Command();
            launch.insert(launch.end(), {nobody.Program("gkm72"), "port:4"});
        } else {
            ASSERT_EQ(::chmod(device.c_str(), 0), 0);
        }
        reason = "permission denied";
        break;
    }
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(
        program.StartProgram({.arguments = {launch.begin() + 1, launch.end()},
                              .ports = {{4, device}},
                              .environment = {{"KVNET_DEVICE_DIR", devices.Root().string()}},
                              .executable = launch[0]}));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    EXPECT_EQ(ReportLines(), std::vector<std::string>{kLinkFailedPopup});
    const std::string expected = "gkm72: port 4 cannot be opened: " + device + ": " + reason;
    const std::vector<std::string> said = ProgramSaid();
    ASSERT_FALSE(said.empty()) << Log();
    EXPECT_EQ(said.back().substr(0, expected.size()), expected) << said.back();
    // The event log has the same line, after its date and time.
    const std::vector<std::string> logged =
        apptest::SplitLines(ReadBytes(DataFolder() / "GKM72 events.log"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].size(), std::string("2026-12-15 12:00:00 ").size() + said.back().size() -
                                    std::string("gkm72: ").size());
    EXPECT_EQ(logged[0].substr(19), " " + said.back().substr(7));
}

INSTANTIATE_TEST_SUITE_P(Faults, PortThatCannotBeOpened,
                         ::testing::Values(FaultCase{Fault::Missing, "Missing"},
                                           FaultCase{Fault::NotADevice, "NotADevice"},
                                           FaultCase{Fault::Held, "Held"},
                                           FaultCase{Fault::NoPermission, "NoPermission"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// --list-ports and --port

// The mappings first, then the stable names with what they point to, then the adapters; nothing
// needs a display.
TEST_F(FirstContact, ListPortsPrintsTheMappingsAndTheDevicesPresent) {
    const DeviceFolder devices(Scratch("dev"));
    SilentLine adapter;
    SilentLine usb;
    SilentLine mapped;
    const std::string stable =
        devices.Link("serial/by-id/usb-Ventrox_GKM724_0001-if00-port0", adapter.Path());
    const std::string ttyUsb = devices.Link("ttyUSB0", usb.Path());
    // No display of any kind: the list needs none.
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(program.StartProgram({.arguments = {"--list-ports"},
                                      .ports = {{5, mapped.Path()}},
                                      .environment = {{"KVNET_DEVICE_DIR", devices.Root().string()},
                                                      {"DISPLAY", ""},
                                                      {"WAYLAND_DISPLAY", ""},
                                                      {"QT_QPA_PLATFORM", ""}}}));
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.Output(), mapped.Path() + "  (KVNET_COM5, port:5)\n" + stable + " -> " +
                                    adapter.Path() + "\n" + ttyUsb + " -> " + usb.Path() + "\n");
}

// --port opens the device by its path and polls; without any port the next start goes back to
// it, although the link configuration names a port whose device is not there.
TEST_F(FirstContact, APortGivenByItsDeviceIsPolledAndKeptForTheNextStart) {
    WriteBytes(DriveC("KVNet20.Kfg"), kDirectLinkOnPort7);
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator));
    const std::string device = Scratch("coordinator").string();
    const std::map<std::string, std::string> port7Missing = {
        {"KVNET_COM7", Scratch("no-such-line").string()}};
    const std::string serialShown = std::string("serial\t") + apptest::kSimulatorSerial + "\t0";

    EXPECT_EQ(RunUntilRunningThenEnd({"--port", device}, port7Missing).back(), serialShown);
    EXPECT_EQ(KeptDevice(), device);
    EXPECT_EQ(ProgramSaid(), std::vector<std::string>{});

    EXPECT_EQ(RunUntilRunningThenEnd({}, port7Missing).back(), serialShown);
    EXPECT_EQ(KeptDevice(), device);
    // The program's configuration keeps exactly its own lines.
    EXPECT_EQ(apptest::SplitLines(ReadBytes(ConfigFile())).size(), 22u);
}

// Headless, nobody can choose a port: a start whose configured device is missing says so
// and ends as a start whose link cannot open does, without a display and without waiting.
TEST_F(FirstContact, AHeadlessStartThatWouldAskForAPortRefusesWithAMessage) {
    const DeviceFolder devices(Scratch("dev"));
    SilentLine present;
    devices.Link("ttyUSB0", present.Path());
    WriteBytes(DriveC("KVNet20.Kfg"), kDirectLinkOnPort7);
    ProgramUnderTest program(Folder());
    // No display of any kind, and no platform chosen for it: the program sets it itself.
    ASSERT_TRUE(program.StartProgram({.arguments = {"--headless"},
                                      .ports = {{7, Scratch("no-such-line").string()}},
                                      .environment = {{"KVNET_DEVICE_DIR", devices.Root().string()},
                                                      {"DISPLAY", ""},
                                                      {"WAYLAND_DISPLAY", ""},
                                                      {"QT_QPA_PLATFORM", ""}}}));
    EXPECT_EQ(program.WaitForExit(), 1) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("gkm72: " + Scratch("no-such-line").string() +
                       " is not there, and a headless run cannot ask for another port: give "
                       "port:N or --port DEVICE"),
              std::string::npos)
        << log;
    EXPECT_EQ(present.Received(), "") << "nothing was opened behind the user's back";
}

// ---------------------------------------------------------------------------------------------
// The port choice at a start whose port has no device

class PortChoiceAtStart : public apptest::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        apptest::StartUserInterface();
        ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
        devices_.emplace(Scratch("dev"));
        ::setenv("KVNET_DEVICE_DIR", devices_->Root().c_str(), 1);
        ::setenv("KVNET_COM7", Scratch("no-such-line").c_str(), 1);
        // The library's dialogs come from the source tree's panel file.
        WriteBytes(DriveC("KVNet20.Kfg"), std::string(kDirectLinkOnPort7) +
                                              "#NazwaZbioruZGrafika " GKM72_PANELS_DIR
                                              "/KVNet20G.Uir\n");
        stationSettings = StationSettings{};
    }
    void TearDown() override {
        KVNet20_ZamZlacze();
        KVNet20_StanLacza = KVNet20_TypStanuLacza{};
        for (int port = 1; port <= 99; ++port) {
            SetComPortDevice(port, nullptr);
        }
        ::unsetenv("KVNET_DEVICE_DIR");
        ::unsetenv("KVNET_COM7");
        ClearUserActions();
        ScratchTest::TearDown();
    }

    // When the dialog waits: a click on `button`, then on OK (or on cancel for 0).
    static void ChooseInTheDialog(int button) {
        if (button != 0) {
            PushUserAction([button] { SimulateCommit(ActivePopupPanel(), button); });
        }
        PushUserAction([button] {
            SimulateCommit(ActivePopupPanel(), button != 0 ? EkrWybZl_OK : EkrWybZl_Anuluj);
        });
    }

    fs::path StationFile() const { return DataFolder() / "GKM72 station.kfg"; }

    std::optional<DeviceFolder> devices_;
};

TEST_F(PortChoiceAtStart, TheDeviceChosenAmongThosePresentIsOpenedAndKept) {
    SilentLine first;
    SilentLine second;
    devices_->Link("serial/by-id/usb-Ventrox_GKM724_0001-if00-port0", first.Path());
    const std::string chosen = devices_->Link("ttyACM0", second.Path());
    ChooseInTheDialog(EkrWybZl_COM2);

    ASSERT_EQ(Fun_OpenCoordinatorLink({}, {}), 0);
    EXPECT_EQ(PendingUserActions(), 0) << "the dialog was shown and answered";
    EXPECT_EQ(ComPortDevice(KVNet20_StanLacza.NrZlaczaRS), chosen);
    EXPECT_EQ(second.Received().size(), 5u) << "the echo probe went to the chosen device";
    EXPECT_EQ(first.Received(), "");
    stationSettings = StationSettings{};
    Fun_ReadStationSettings();
    EXPECT_EQ(stationSettings.serialDevice, chosen);
}

// Cancelled, the start fails as it did without the choice, on the configured port.
TEST_F(PortChoiceAtStart, ACancelledChoiceLeavesTheConfiguredPortAndKeepsNothing) {
    SilentLine present;
    devices_->Link("ttyUSB0", present.Path());
    ChooseInTheDialog(0);

    EXPECT_EQ(Fun_OpenCoordinatorLink({}, {}), -1);
    EXPECT_EQ(PendingUserActions(), 0);
    EXPECT_EQ(KVNet20_StanLacza.NrZlaczaRS, 7);
    EXPECT_EQ(GetComOpenProblem(7).rfind(Scratch("no-such-line").string() + ": no such device", 0),
              0u);
    EXPECT_FALSE(fs::exists(StationFile()));
}

// A device kept from an earlier start and gone now gets no port number: the number made for it
// would be the lowest free one, port 1 with the usual settings, which would then open the
// missing device in place of its own line.
TEST_F(PortChoiceAtStart, AKeptDeviceThatIsGoneTakesNoPortNumber) {
    stationSettings.serialDevice = Scratch("unplugged").string();
    EXPECT_EQ(Fun_OpenCoordinatorLink({}, {}), -1);
    EXPECT_EQ(KVNet20_StanLacza.NrZlaczaRS, 7);
    for (int port = 1; port <= 99; ++port) {
        EXPECT_NE(ComPortDevice(port), stationSettings.serialDevice) << "port " << port;
    }
}

// With no device present there is nothing to choose from: no dialog.
TEST_F(PortChoiceAtStart, WithNoDevicePresentNoDialogIsShown) {
    ChooseInTheDialog(0);
    EXPECT_EQ(Fun_OpenCoordinatorLink({}, {}), -1);
    EXPECT_EQ(PendingUserActions(), 1) << "no dialog took the action";
    EXPECT_EQ(GetComOpenProblem(7),
              Scratch("no-such-line").string() +
                  ": no such device, and no serial device is present: is the adapter plugged in?");
}

}  // namespace
