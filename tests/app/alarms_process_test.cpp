// The real gkm72, headless, judging the records of the real gkm724-sim whose first meter follows
// a script of values: a value that crosses a limit and stays over it for several records raises
// one alarm, not one per record, and falling back it clears into the latched state; the journal,
// the event log, stderr and the status line all say so, and a line of the alarm settings that cannot be taken is
// named in the event log while the rest of the file counts. Killed while it writes, the program
// leaves a journal of whole lines, and a new run adds to it.
#include "app_test_support.h"

#include "app/device_list.h"
#include "sim_core/meter.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::kPatience;
using testsupport::ProgramUnderTest;
using testsupport::SimulatorProcess;
using namespace std::chrono_literals;

constexpr std::uint64_t kSeed = 5;

class AlarmsProcess : public apptest::ProgramProcessTest {
protected:
    // Meter 1 reads 400 ppm, then 6000 for six seconds, then 400 again, one record a second;
    // the program runs headless until the event log says the high-high alarm cleared, and ends.
    bool RunThroughTheScript() {
        WriteBytes(ConfigFile(), "# PollingInterval 0.2\n");
        WriteBytes(Scratch("values"), "0 400\n"
                                      "3 6000\n"
                                      "9 400\n");
        SimulatorProcess simulator;
        if (!StartSimulator(simulator, {"--meters", "1", "--rate", "1", "--seed", "5", "--values",
                                        "1=" + Scratch("values").string()})) {
            return false;
        }
        ProgramUnderTest program(Folder());
        if (!program.StartProgram({.arguments = {"--headless", "port:3"},
                                   .ports = {{3, Scratch("coordinator").string()}}})) {
            return false;
        }
        const bool cleared =
            WaitForEvent("high-high cleared-unacknowledged",
                         std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(), 0) << Log();
        return cleared;
    }
    std::string MeterSerial() const {
        const auto meters = gkm724sim::MakeMeterIdentities(1, kSeed);
        std::array<char, kShortSerialSize> text{};
        Fun_MakeShortSerialNumber(meters.at(0).serialNumber, text.data());
        return text.data();
    }

    // The journal's lines of `condition` in `state`.
    static std::vector<nlohmann::json> Lines(const std::vector<nlohmann::json> &journal,
                                             const std::string &condition,
                                             const std::string &state) {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json &line : journal) {
            if (line.at("condition") == condition && line.at("state") == state) {
                found.push_back(line);
            }
        }
        return found;
    }
};

TEST_F(AlarmsProcess, AValueOverTheLimitForManyRecordsRaisesOneAlarmThatLatchesWhenItFalls) {
    // High stays the gas's default (its TWA limit, 5000 ppm); high-high comes from the file, and
    // a line it cannot take is named.
    WriteBytes(DataFolder() / "GKM72 alarms.kfg", "Alarm limits of this station.\n"
                                                  "# CO2 HighHigh 5500\n"
                                                  "# CO2 High plenty\n");
    ASSERT_TRUE(RunThroughTheScript()) << EventLog();

    std::vector<nlohmann::json> journal;
    for (const std::string &line : SplitLines(ReadBytes(DataFolder() / "GKM72 alarms.log"))) {
        journal.push_back(nlohmann::json::parse(line));  // every line whole JSON
    }
    const std::string meter = MeterSerial();
    for (const std::string condition : {"high", "high-high"}) {
        SCOPED_TRACE(condition);
        const auto raised = Lines(journal, condition, "active-unacknowledged");
        ASSERT_EQ(raised.size(), 1u) << ReadBytes(DataFolder() / "GKM72 alarms.log");
        EXPECT_EQ(raised[0].at("meter"), meter);
        EXPECT_EQ(raised[0].at("label"), "GKM72 SN.:" + meter);
        EXPECT_EQ(raised[0].at("value"), 6000.0);
        EXPECT_EQ(raised[0].at("limit"), condition == "high" ? 5000.0 : 5500.0);
        EXPECT_EQ(Lines(journal, condition, "cleared-unacknowledged").size(), 1u);
        EXPECT_TRUE(Lines(journal, condition, "normal").empty());  // latched until acknowledged
    }

    const std::string events = EventLog();
    EXPECT_NE(events.find("GKM72 alarms.kfg line 3:"), std::string::npos) << events;
    EXPECT_EQ(events.find("GKM72 alarms.kfg line 2:"), std::string::npos) << events;
    const std::string raisedText = "meter " + meter + " \"GKM72 SN.:" + meter +
                                   "\" high active-unacknowledged, value "
                                   "6000.0 ppm, limit 5000.0 ppm";
    EXPECT_NE(events.find(raisedText), std::string::npos) << events;
    // Both latched, neither acknowledged: the status line counts them at the end.
    const std::string status = ReadBytes(Report() + ".status");
    EXPECT_NE(status.find(" | 2 alarms, 2 unacknowledged"), std::string::npos) << status;

    bool toldOnStderr = false;
    for (const std::string &said : ProgramSaid()) {
        toldOnStderr = toldOnStderr || said.find(raisedText) != std::string::npos;
    }
    EXPECT_TRUE(toldOnStderr) << Log();
}

// A journal that cannot be written (a folder stands in its place) is said once, on the status
// line and in the event log, and the alarms go on in the event log while polling goes on.
TEST_F(AlarmsProcess, AJournalThatCannotBeWrittenIsSaidOnceAndPollingGoesOn) {
    std::filesystem::create_directories(DataFolder() / "GKM72 alarms.log");
    WriteBytes(DataFolder() / "GKM72 alarms.kfg", "# CO2 HighHigh 5500\n");
    ASSERT_TRUE(RunThroughTheScript()) << EventLog();

    const std::string events = EventLog();
    const std::string fault = "GKM72 alarms.log not written: ";
    const std::size_t first = events.find(fault);
    ASSERT_NE(first, std::string::npos) << events;
    EXPECT_EQ(events.find(fault, first + 1), std::string::npos) << events;  // four lines lost
    EXPECT_NE(events.find(" high active-unacknowledged, value 6000.0 ppm"), std::string::npos);
    const std::string status = ReadBytes(Report() + ".status");
    EXPECT_NE(status.find("2 alarms, 2 unacknowledged, alarm journal not written: "),
              std::string::npos)
        << status;
}

// SIGKILL at random moments while meter 1 crosses its limits every second: each run leaves a
// journal of whole JSON lines ending in a line feed, and keeps every line of the runs before.
TEST_F(AlarmsProcess, AJournalKilledWhileWritingKeepsWholeLinesAndEveryEarlierOne) {
    WriteBytes(ConfigFile(), "# PollingInterval 0.2\n");
    std::string script;
    for (int second = 0; second < 120; ++second) {
        script += std::to_string(second) + (second % 2 == 0 ? " 400\n" : " 6000\n");
    }
    WriteBytes(Scratch("values"), script);
    const std::filesystem::path journalPath = DataFolder() / "GKM72 alarms.log";
    constexpr unsigned kKillSeed = 32;
    std::mt19937 random(kKillSeed);
    std::uniform_int_distribution<int> killAfterMs(0, 2500);
    std::size_t linesBefore = 0;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(kKillSeed));
        // Each run waits for its own first alarm in the event log.
        std::filesystem::remove(DataFolder() / "GKM72 events.log");
        SimulatorProcess simulator;
        ASSERT_TRUE(StartSimulator(simulator, {"--meters", "1", "--rate", "1", "--seed", "5",
                                               "--values", "1=" + Scratch("values").string()}));
        ProgramUnderTest program(Folder());
        ASSERT_TRUE(program.StartProgram({.arguments = {"--headless", "port:3"},
                                          .ports = {{3, Scratch("coordinator").string()}}}));
        ASSERT_TRUE(WaitForEvent(" high active-unacknowledged",
                                 std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
            << EventLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.WaitForExit(), 128 + SIGKILL);

        const std::string journal = ReadBytes(journalPath);
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back(), '\n');
        const std::vector<std::string> lines = SplitLines(journal);
        for (const std::string &line : lines) {
            EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        }
        EXPECT_GT(lines.size(), linesBefore);  // the earlier runs' lines stay, and this one wrote
        linesBefore = lines.size();
    }
}

}  // namespace

namespace {

// The Alarms window of a run with its panels (opened by the test mode after the third poll)
// lists the alarm that the simulator's script raises, and the report holds its rows and its
// picture.
TEST_F(AlarmsProcess, TheAlarmsWindowOfARunListsTheAlarmTheScriptRaises) {
    WriteBytes(ConfigFile(), "# PollingInterval 0.2\n");
    WriteBytes(Scratch("values"), "0 6000\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "1", "--rate", "1", "--seed", "5",
                                           "--values", "1=" + Scratch("values").string()}));
    ProgramUnderTest program(Folder());
    ASSERT_TRUE(program.StartProgram({.arguments = {"port:3"},
                                      .ports = {{3, Scratch("coordinator").string()}},
                                      .environment = {{"GKM72_TEST_SHOW_ALARMS", "3"}}}));
    const bool raised =
        WaitForEvent(" high active-unacknowledged",
                     std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
    // Ticks enough for the window to have opened and taken the alarm (at most twice a second).
    std::this_thread::sleep_for(1500ms);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << Log();
    ASSERT_TRUE(raised) << EventLog();

    const std::string meter = MeterSerial();
    std::vector<std::string> high;
    for (const std::string &row : SplitLines(ReadBytes(Report() + ".alarms"))) {
        if (row.find("\thigh\t") != std::string::npos) high.push_back(row);
    }
    ASSERT_EQ(high.size(), 1u) << ReadBytes(Report() + ".alarms");
    const std::string expected =
        meter + "\tGKM72 SN.:" + meter + "\thigh\tactive-unacknowledged\t6000.0\t5000.0\t";
    EXPECT_EQ(high[0].substr(0, expected.size()), expected);
    EXPECT_TRUE(std::filesystem::exists(Report() + ".alarms.png"));
}

}  // namespace
