// Recording on a station with nobody at the panel, the real gkm72 against the real gkm724-sim:
// --record starts it before any meter reported and every meter's records come, each once; a
// data folder that may not be written is said once and its records come when it may; a restart
// resumes recording into the same files when the station settings ask for it.
#include "app_test_support.h"
#include "meter_test_support.h"
#include "tests/support/another_user.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

class StationRecording : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        // The data folder does not exist: the program makes it, with its parent.
        WriteBytes(DataFolder() / "GKM72.kfg",
                   "# PollingInterval 0.2\n"
                   "# OutputDataFileLastName \"C:\\Gas data\\station\\run.txt\"\n"
                   "# TimeSource module\n");
    }

    fs::path DataFiles() const { return DriveC("Gas data/station"); }

    // gkm724-sim with `meters` meters reporting once a second, so that each record has a time
    // code of its own; run as the other user `as` when given.
    bool StartMeters(SimulatorProcess &simulator, int meters,
                     const testsupport::AnotherUser *as = nullptr) {
        return simulator.StartSimulator(
            {.arguments = {"--quiet", "--rate", "1", "--meters", std::to_string(meters)},
             .link = Scratch("coordinator").string(),
             .log = Scratch("sim.log").string(),
             .runAs = as != nullptr ? as->Command() : std::vector<std::string>{},
             .executable = as != nullptr ? as->Program("gkm724-sim") : std::string()});
    }
    // gkm72 with `arguments` on port 3, the simulator's line; run as `as` when given.
    bool StartGkm72(ProgramUnderTest &program, std::vector<std::string> arguments,
                    const testsupport::AnotherUser *as = nullptr) {
        arguments.push_back("port:3");
        testsupport::ProgramOptions options{.ports = {{3, Scratch("coordinator").string()}}};
        if (as == nullptr) {
            options.arguments = std::move(arguments);
        } else {
            const std::vector<std::string> command = as->Command();
            options.executable = command.front();
            options.arguments.assign(command.begin() + 1, command.end());
            options.arguments.push_back(as->Program("gkm72"));
            options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        }
        return program.StartProgram(options);
    }

    // The data files present, and whether each holds at least `records` records.
    std::vector<fs::path> FilesWith(std::size_t records) const {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(DataFiles(), ignored)) {
            if (SplitLines(ReadBytes(entry.path())).size() >= 1 + 8 * records) {
                files.push_back(entry.path());
            }
        }
        return files;
    }
    bool WaitFor(ProgramUnderTest &program, const std::function<bool()> &done) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            if (done()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    int End(ProgramUnderTest &program) {
        program.Signal(SIGTERM);
        return program.WaitForExit();
    }

    // The records of a data file, whole, each once: module time stamps only ever go forward.
    static std::size_t ExpectRecordsOnce(const fs::path &file) {
        const std::vector<std::string> records = apptest::RecordsInDataFile(ReadBytes(file));
        const auto key = [](const std::string &time) {
            return std::pair(std::stoi(time.substr(0, time.find('-'))),
                             time.substr(time.size() - 8));
        };
        for (std::size_t r = 1; r < records.size(); ++r) {
            EXPECT_LT(key(records[r - 1]), key(records[r])) << file << " record " << r;
        }
        return records.size();
    }
    // The event log's lines that contain `text`.
    std::vector<std::string> Logged(const std::string &text) const {
        std::vector<std::string> found;
        for (const std::string &line : SplitLines(EventLog())) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
};

TEST_F(StationRecording, RecordStartsBeforeAnyMeterReportedAndEveryMeterIsRecordedOnce) {
    SimulatorProcess simulator;
    ASSERT_TRUE(StartMeters(simulator, 3));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartGkm72(program, {"--record"}));
    const bool recorded = WaitFor(program, [&] { return FilesWith(4).size() == 3; });
    EXPECT_EQ(End(program), 0) << Log();
    ASSERT_TRUE(recorded) << Log();
    EXPECT_EQ(ReportLines()[0], "running");  // no popup
    for (const fs::path &file : FilesWith(4)) {
        ExpectRecordsOnce(file);
    }
    EXPECT_EQ(Logged("recording started to " + DataFiles().string() + "/run.txt").size(), 1u);
    EXPECT_TRUE(Logged("cannot").empty());
}

// The folder belongs to root and nobody runs the program: it is said once that the file cannot
// be opened, the meter's records wait, and once the folder may be written they are all in the
// file, each once, and that is said too.
TEST_F(StationRecording, AFolderThatMayNotBeWrittenIsSaidOnceAndItsRecordsComeWhenItMay) {
    for (const fs::path &folder :
         {Scratch(), Scratch("drives"), DriveC(), DriveC("ProgramData"), DataFolder()}) {
        fs::permissions(folder, fs::perms::all, fs::perm_options::add);
    }
    testsupport::AnotherUser nobody;
    if (!nobody.Prepare(Scratch("programs"), {"gkm72", "gkm724-sim"})) {
        GTEST_SKIP() << nobody.Why();
    }
    fs::permissions(DataFolder() / "GKM72.kfg", fs::perms::all, fs::perm_options::add);
    fs::create_directories(DataFiles());
    fs::permissions(DriveC("Gas data"), fs::perms::all, fs::perm_options::add);
    fs::permissions(DataFiles(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    SimulatorProcess simulator;
    ASSERT_TRUE(StartMeters(simulator, 1, &nobody));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartGkm72(program, {"--record"}, &nobody));

    // Three records held back, at least, and still one line.
    const std::string refused = "cannot write in " + DataFiles().string() + "/: Permission denied";
    ASSERT_TRUE(WaitFor(program, [&] { return !Logged(refused).empty(); })) << Log();
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(Logged("Permission denied").size(), 1u) << EventLog();
    fs::permissions(DataFiles(), fs::perms::all, fs::perm_options::add);
    const bool recorded = WaitFor(program, [&] { return FilesWith(5).size() == 1; });
    EXPECT_EQ(End(program), 0) << Log();
    ASSERT_TRUE(recorded) << Log();

    const std::vector<std::string> again = Logged("recording again to " + DataFiles().string());
    ASSERT_EQ(again.size(), 1u) << EventLog();
    const std::size_t late = std::stoul(again[0].substr(again[0].rfind(", ") + 2));
    EXPECT_GE(late, 3u) << again[0];
    EXPECT_GE(ExpectRecordsOnce(FilesWith(5)[0]), late);
    // Said once in all: the folder at the start and the meter's file are the same fault.
    EXPECT_EQ(Logged("Permission denied").size(), 1u) << EventLog();
}

// With "# ResumeRecording 1" a run that ended while recording makes the next one record again,
// to the same files: what the first run wrote stays at their start, and no record is in them
// twice.
TEST_F(StationRecording, ARestartResumesRecordingIntoTheSameFiles) {
    WriteBytes(DataFolder() / "GKM72 station.kfg", "# ResumeRecording 1\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartMeters(simulator, 2));
    {
        ProgramUnderTest program(Folder());
        ASSERT_TRUE(StartGkm72(program, {"--record"}));
        const bool recorded = WaitFor(program, [&] { return FilesWith(2).size() == 2; });
        EXPECT_EQ(End(program), 0) << Log();
        ASSERT_TRUE(recorded) << Log();
    }
    const std::string station = ReadBytes(DataFolder() / "GKM72 station.kfg");
    EXPECT_NE(station.find("\n# ResumeRecording 1\n"), std::string::npos) << station;
    EXPECT_NE(station.find("\n# RecordingOn 1\n"), std::string::npos) << station;
    std::vector<std::pair<fs::path, std::string>> firstRun;
    for (const fs::path &file : FilesWith(2))
        firstRun.emplace_back(file, ReadBytes(file));

    ProgramUnderTest program(Folder());
    ASSERT_TRUE(StartGkm72(program, {}));
    const bool resumed = WaitFor(program, [&] { return FilesWith(6).size() == 2; });
    EXPECT_EQ(End(program), 0) << Log();
    ASSERT_TRUE(resumed) << Log();
    for (const auto &[file, written] : firstRun) {
        EXPECT_EQ(ReadBytes(file).rfind(written, 0), 0u) << file;
        ExpectRecordsOnce(file);
    }
}

}  // namespace
