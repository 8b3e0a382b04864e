#include "reliability_support.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace reliability {
namespace {

std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bin(const std::string &name) {
    return std::string(GKM72_BIN_DIR) + "/" + name;
}

}  // namespace

void ReliabilityTest::SetUp() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = std::filesystem::temp_directory_path() /
               ("gkm72-reliability-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(Scratch("drives/c/ProgramData/KALVERO SoftWare Data"));
    std::filesystem::create_directories(DataFolder());
    // The shortest polling interval, data files "C:\data\run_<meter>.Txt", module time stamps
    // (each record's lines carry its own time code, so a record is known by its lines).
    WriteAll(Scratch("drives/c/ProgramData/KALVERO SoftWare Data/GKM72.kfg"),
             "# PollingInterval 0.2\n"
             "# OutputDataFileLastName \"C:\\data\\run.txt\"\n"
             "# TimeSource module\n");
    started_ = std::chrono::steady_clock::now();
}

void ReliabilityTest::TearDown() {
    if (!HasFailure()) {
        std::error_code error;
        std::filesystem::remove_all(scratch_, error);
    } else {
        std::cerr << "logs and files kept in " << scratch_ << "\n";
    }
}

std::filesystem::path ReliabilityTest::Scratch(const std::string &relative) const {
    return relative.empty() ? scratch_ : scratch_ / relative;
}

std::string ReliabilityTest::StartSimulator(ChildProcess &simulator, const std::string &name,
                                            std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--pty", "--verbose"});
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    ChildOptions options;
    options.stderrPath = Scratch(name + ".log").string();
    if (!simulator.Start(Bin("gkm724-sim"), arguments, options)) return {};
    simulatorStarts_.emplace_back(name, at);
    return simulator.ReadLine();
}

int ReliabilityTest::StartRelay(ChildProcess &relay, const std::string &line) {
    ChildOptions options;
    options.stderrPath = Scratch("relay.log").string();
    if (!relay.Start(Bin("kvnet-relay"), {"--device", line, "--listen", "0", "--verbose"},
                     options)) {
        return 0;
    }
    const std::string first = relay.ReadLine();  // "LISTEN HOST:PORT"
    const std::size_t colon = first.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(first.c_str() + colon + 1);
}

bool ReliabilityTest::StartProgram(ChildProcess &program, const LinkSettings &link,
                                   long fileSizeLimit, const std::string &asanOptions) {
    std::string linkConfig = "#CzyPytacOPolaczenie NIE\n#NrIdProg 113\n";
    if (link.relayPort > 0) {
        linkConfig += "#TypLacza PolaczeniePrzezKVNetTCP\n#NazwaServeraKVNetTCP 127.0.0.1\n"
                      "#NrPortuTCP " +
                      std::to_string(link.relayPort) + "\n";
    } else {
        linkConfig += "#TypLacza PolaczenieBezposrednieRS\n#NrZlaczaRS 3\n#CzasOczekiwaniaRS 1\n";
    }
    WriteAll(Scratch("drives/c/KVNet20.Kfg"), linkConfig);
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "detect_leaks=0";
    if (!asanOptions.empty()) asan += ":" + asanOptions;
    ChildOptions options;
    options.environment = {
        {"KVNET_DRIVES", Scratch("drives").string()},
        {"KVNET_COM3", link.serialDevice},
        {"KVNET_WINVER", ""},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"GKM72_TEST_SHOW_AND_RECORD", "3"},
        {"GKM72_TEST_REPORT", ReportFile().string()},
        {"ASAN_OPTIONS", asan},
    };
    options.stdoutPath = Scratch("gkm72.out").string();
    options.stderrPath = Scratch("gkm72.log").string();
    options.fileSizeLimit = fileSizeLimit;
    const std::vector<std::string> arguments =
        link.portWord ? std::vector<std::string>{"port:3"} : std::vector<std::string>{};
    return program.Start(Bin("gkm72"), arguments, options);
}

bool ReliabilityTest::WaitUntilRunning(ChildProcess &program) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && program.Running()) {
        if (ReadAll(ReportFile()).find("running\n") != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

int ReliabilityTest::StopProgram(ChildProcess &program) {
    return program.Stop();
}

std::size_t ReliabilityTest::RecordsInFile(std::uint64_t meter) const {
    return FileOf(meter).keys.size();
}

bool ReliabilityTest::WaitForRecords(ChildProcess &program,
                                     const std::vector<std::uint64_t> &meters, std::size_t records,
                                     std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline && program.Running()) {
        bool enough = !meters.empty();
        for (const std::uint64_t meter : meters)
            enough = enough && RecordsInFile(meter) >= records;
        if (enough) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string ReliabilityTest::SimulatorLog(const std::string &name) const {
    return ReadAll(Scratch(name + ".log"));
}

std::vector<std::uint64_t> ReliabilityTest::MetersOf(const std::string &name) const {
    // The simulator says how many meters it has, then names each; give it the moment that takes.
    static const std::regex kCount(R"(, (\d+) meters?,)");
    static const std::regex kMeter(R"(^gkm724-sim:\s+meter ([0-9A-F]{16}) )");
    std::vector<std::uint64_t> meters;
    for (int attempt = 0; attempt < 200; ++attempt) {
        meters.clear();
        std::size_t announced = 0;
        std::istringstream log(SimulatorLog(name));
        for (std::string line; std::getline(log, line);) {
            std::smatch match;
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
    return ReadDataFile(ReadAll(DataFolder() / DataFileName(meter)));
}

void ReliabilityTest::ExpectFilesMatch(const std::vector<std::uint64_t> &meters,
                                       const std::vector<SentRecord> &sent, bool complete) {
    for (const std::uint64_t meter : meters) {
        const std::string name = DataFileName(meter);
        const DataFile file = FileOf(meter);
        EXPECT_FALSE(file.keys.empty()) << name << ": nothing recorded";
        for (const std::string &finding : CheckMeterFile(file, OfMeter(sent, meter), complete)) {
            ADD_FAILURE() << name << ": " << finding;
        }
    }
}

}  // namespace reliability
