/*
 * Runs simulators, an optional relay and the program inside a scratch tree made for each test,
 * then compares the data files with what the simulators logged. A simulator is started first,
 * because its line, or the port of a relay on it, goes into the LinkSettings that StartProgram
 * takes. The name given to StartSimulator is the key to later steps: MetersOf and SentRecords find
 * the log by it, and SentRecords its start offset too. Offsets count from started_, which SetUp
 * sets, so the records of several simulators share one time scale.
 */
#include "reliability_support.h"

#include "tests/support/text_files.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace reliability {

void ReliabilityTest::SetUp() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_.emplace(std::string("gkm72-reliability-") + info->name());
    ASSERT_TRUE(scratch_->Ok());
    std::filesystem::create_directories(scratch_->DataFolder());
    std::filesystem::create_directories(DataFolder());
    // The shortest polling interval, data files "C:\data\run_<meter>.Txt", module time stamps
    // (each record's lines carry its own time code, so a record is known by its lines).
    scratch_->WriteProgramConfig("# PollingInterval 0.2\n"
                                 "# OutputDataFileLastName \"C:\\data\\run.txt\"\n"
                                 "# TimeSource module\n");
    // Time zero for the offsets in simulatorStarts_, so it has to be set before the first
    // StartSimulator.
    started_ = std::chrono::steady_clock::now();
}

void ReliabilityTest::TearDown() {
    // Keep needs the folder object, and Scratch() reads through scratch_ too, so both come before
    // the reset.
    if (HasFailure()) {
        scratch_->Keep();
        std::cerr << "logs and files kept in " << Scratch() << "\n";
    }
    scratch_.reset();
}

std::string ReliabilityTest::StartSimulator(SimulatorProcess &simulator, const std::string &name,
                                            std::vector<std::string> arguments,
                                            const std::string &link) {
    arguments.push_back("--verbose");
    // Taken before the launch, so the offset leaves out the time the simulator needs to come up.
    // It is stored only after a successful start.
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (!simulator.StartSimulator({.arguments = std::move(arguments),
                                   .link = link,
                                   .log = Scratch(name + ".log").string()})) {
        return {};
    }
    simulatorStarts_.emplace_back(name, at);
    return simulator.Line();
}

int ReliabilityTest::StartRelay(RelayProcess &relay, const std::string &line) {
    return relay.StartRelay(
        line, {.arguments = {"--verbose"}, .listen = "0", .log = Scratch("relay.log").string()});
}

bool ReliabilityTest::StartProgram(ProgramUnderTest &program, const LinkSettings &link,
                                   long fileSizeLimit, const std::string &asanOptions) {
    std::string linkConfig = "#CzyPytacOPolaczenie NIE\n#NrIdProg 113\n";
    // A relayPort of 0, which is also what StartRelay returns on failure, selects the serial
    // branch, so check the relay's port before passing it on.
    if (link.relayPort > 0) {
        linkConfig += "#TypLacza PolaczeniePrzezKVNetTCP\n#NazwaServeraKVNetTCP 127.0.0.1\n"
                      "#NrPortuTCP " +
                      std::to_string(link.relayPort) + "\n";
    } else {
        // The 3 here has to agree with the key in .ports and with "port:3" below, since they name
        // the same serial port.
        linkConfig += "#TypLacza PolaczenieBezposrednieRS\n#NrZlaczaRS 3\n#CzasOczekiwaniaRS 1\n";
    }
    scratch_->WriteLinkConfig(linkConfig);
    return program.StartProgram({.arguments = link.portWord ? std::vector<std::string>{"port:3"}
                                                            : std::vector<std::string>{},
                                 .ports = {{3, link.serialDevice}},
                                 .showAndRecordAfter = 3,
                                 .asanOptions = asanOptions,
                                 .fileSizeLimit = fileSizeLimit});
}

std::size_t ReliabilityTest::RecordsInFile(std::uint64_t meter) const {
    return FileOf(meter).keys.size();
}

bool ReliabilityTest::WaitForRecords(ProgramUnderTest &program,
                                     const std::vector<std::uint64_t> &meters, std::size_t records,
                                     std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline && program.Running()) {
        // An empty list of meters never counts as enough, so such a call waits for the deadline or
        // the program's end and returns false.
        bool enough = !meters.empty();
        for (const std::uint64_t meter : meters)
            enough = enough && RecordsInFile(meter) >= records;
        if (enough) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string ReliabilityTest::SimulatorLog(const std::string &name) const {
    return ReadBytes(Scratch(name + ".log"));
}

std::vector<std::uint64_t> ReliabilityTest::MetersOf(const std::string &name) const {
    // The simulator says how many meters it has, then names each; give it the moment that takes.
    static const std::regex kCount(R"(, (\d+) meters?,)");
    static const std::regex kMeter(R"(^gkm724-sim:\s+meter ([0-9A-F]{16}) )");
    std::vector<std::uint64_t> meters;
    // 200 tries 50 ms apart give the log about 10 s. After that the meters found so far are
    // returned, perhaps fewer than announced, so callers should check the count.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Each try reads the log from its beginning, so meters kept from the last try would be
        // counted twice.
        meters.clear();
        std::size_t announced = 0;
        std::istringstream log(SimulatorLog(name));
        for (std::string line; std::getline(log, line);) {
            std::smatch match;
            // Only the first count is taken: a line with ", 4 meters," sets announced to 4, and
            // the tries end once four meter lines have been read.
            if (announced == 0 && std::regex_search(line, match, kCount)) {
                announced = std::stoul(match[1].str());
            } else if (std::regex_search(line, match, kMeter)) {
                meters.push_back(std::stoull(match[1].str(), nullptr, 16));
            }
        }
        if (announced > 0 && meters.size() >= announced) break;
        std::this_thread::sleep_for(50ms);
    }
    return meters;
}

std::vector<SentRecord> ReliabilityTest::SentRecords(const std::vector<std::string> &names) const {
    std::vector<SentRecord> all;
    for (const std::string &name : names) {
        double offset = 0;
        for (const auto &[started, at] : simulatorStarts_) {
            // A name that was never started keeps offset 0. A simulator started 12 s after SetUp
            // has its record at 3.5 s moved to 15.5 s.
            if (started == name) offset = at;
        }
        for (SentRecord record : RecordsInSimulatorLog(SimulatorLog(name))) {
            record.time += offset;
            all.push_back(record);
        }
    }
    return all;
}

std::vector<SentRecord> ReliabilityTest::OfMeter(const std::vector<SentRecord> &sent,
                                                 std::uint64_t meter) {
    std::vector<SentRecord> ofMeter;
    for (const SentRecord &record : sent) {
        if (record.serialNumber == meter) ofMeter.push_back(record);
    }
    return ofMeter;
}

DataFile ReliabilityTest::FileOf(std::uint64_t meter) const {
    return ReadDataFile(ReadBytes(DataFolder() / DataFileName(meter)));
}

void ReliabilityTest::ExpectFilesMatch(const std::vector<std::uint64_t> &meters,
                                       const std::vector<SentRecord> &sent, bool complete) {
    for (const std::uint64_t meter : meters) {
        const std::string name = DataFileName(meter);
        const DataFile file = FileOf(meter);
        // These checks are not fatal, so the remaining meters are still examined after one fails.
        EXPECT_FALSE(file.keys.empty()) << name << ": nothing recorded";
        for (const std::string &finding : CheckMeterFile(file, OfMeter(sent, meter), complete)) {
            ADD_FAILURE() << name << ": " << finding;
        }
    }
}

}  // namespace reliability
