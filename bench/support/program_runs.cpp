/*
 * Sets up and runs gkm72 together with the simulator and the relay it talks to, all inside one
 * temporary folder. A Scratch comes first, since it supplies the drives, configuration and log
 * paths the others use. Then the simulator opens its line, a relay may be put on that line, and
 * the program starts on either the line or the relay's port. The tools signal readiness through
 * their first line of output, the program through its report file, which WaitUntilRunning watches.
 * Start-up time counts from just before the launch.
 */
#include "support/program_runs.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace bench {

namespace fs = std::filesystem;

// How long a tool may take to print its first line: the path of its line, or its port.
constexpr std::chrono::seconds kLineWait{20};

std::string BinDir() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    std::string self(path.data(), static_cast<std::size_t>(length));
    return self.substr(0, self.find_last_of('/'));
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A file that is missing or cannot be opened reads as an empty string. WaitUntilRunning depends on
// this, as it looks for the report before the program has created it.
std::string ReadFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

bool WriteText(const std::string &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "gkm72-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so `pattern` holds the real path afterwards. On failure
    // root_ stays empty, which tells the destructor that there is nothing to remove.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    std::error_code error;
    // This also creates drives/c, which has to exist before the configuration below can be
    // written, because opening a file for writing creates no folders.
    fs::create_directories(Path("drives/c/ProgramData/KALVERO SoftWare Data"), error);
    // The link configuration asks no question: the program takes the port it is given.
    WriteText(Path("drives/c/KVNet20.Kfg"), "#CzyPytacOPolaczenie NIE\n");
}

Scratch::~Scratch() {
    if (root_.empty()) return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

bool Scratch::WriteProgramConfig(const std::string &text) const {
    return WriteText(Path("drives/c/ProgramData/KALVERO SoftWare Data/GKM72.kfg"), text);
}

bool Simulator::Start(const Scratch &scratch, const std::vector<std::string> &options,
                      const std::string &name) {
    line_ = scratch.Path(name);
    log_ = scratch.Path(name + ".log");
    std::vector<std::string> arguments = {"--pty", "--link", line_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (!process_.Start(BinDir() + "/gkm724-sim", arguments, {.stderrPath = log_})) return false;
    // The first line names the line once it is open.
    return !process_.ReadLine(kLineWait).empty() && fs::exists(line_);
}

long long Simulator::StopAndCountDelivered() {
    // The simulator has to stop before its log is read, so that the totals are final.
    process_.Stop(kStopPatience);
    const std::string log = ReadFile(log_);
    // The search runs from the end, so the last summary counts: "gkm724-sim: records: 500
    // produced, 498 delivered" gives 498. A log without a summary gives -1, which stays distinct
    // from 0 delivered.
    const std::size_t at = log.rfind("gkm724-sim: records: ");
    if (at == std::string::npos) return -1;
    unsigned long long produced = 0, delivered = 0;
    if (std::sscanf(log.c_str() + at, "gkm724-sim: records: %llu produced, %llu delivered",
                    &produced, &delivered) != 2) {
        return -1;
    }
    return static_cast<long long>(delivered);
}

bool Relay::Start(const Scratch &scratch, const std::string &line, int port) {
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    if (!process_.Start(BinDir() + "/kvnet-relay", {"--device", line, "--listen", listen},
                        {.stderrPath = scratch.Path("relay.log")})) {
        return false;
    }
    const std::string first = process_.ReadLine(kLineWait);
    const std::size_t colon = first.rfind(':');
    if (first.rfind("LISTEN ", 0) != 0 || colon == std::string::npos) return false;
    port_ = std::atoi(first.c_str() + colon + 1);
    return port_ > 0;
}

bool Program::Start(const Scratch &scratch, int port, const std::string &line,
                    const std::map<std::string, std::string> &extraEnvironment) {
    std::map<std::string, std::string> environment = extraEnvironment;
    // Assignment overrides an entry of the same name from the caller. For port 7 the variable is
    // KVNET_COM7 and the argument is port:7, so the two have to use the same number.
    environment["KVNET_COM" + std::to_string(port)] = line;
    return Launch(scratch, {"port:" + std::to_string(port)}, std::move(environment));
}

bool Program::StartOnRelay(const Scratch &scratch, int relayPort,
                           const std::map<std::string, std::string> &extraEnvironment) {
    // This overwrites the configuration that Scratch wrote, and the relay settings stay in that
    // folder for later launches. The file has to be in place before Launch, as the command line
    // does not carry the relay's address.
    if (!WriteText(scratch.Path("drives/c/KVNet20.Kfg"),
                   "#TypLacza PolaczeniePrzezKVNetTCP\n#NazwaServeraKVNetTCP 127.0.0.1\n"
                   "#NrPortuTCP " +
                       std::to_string(relayPort) + "\n#CzyPytacOPolaczenie NIE\n")) {
        return false;
    }
    return Launch(scratch, {"--headless"}, extraEnvironment);
}

bool Program::Launch(const Scratch &scratch, const std::vector<std::string> &arguments,
                     std::map<std::string, std::string> environment) {
    // The counter is shared by all Program objects, so each launch gets its own folder and cannot
    // mistake an earlier run's report for its own.
    static int runs = 0;
    folder_ = scratch.Path("run" + std::to_string(++runs));
    std::error_code error;
    fs::create_directories(folder_, error);
    report_ = folder_ + "/report.txt";
    log_ = folder_ + "/gkm72.log";
    const std::map<std::string, std::string> own = {
        {"KVNET_DRIVES", scratch.Drives()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"GKM72_TEST_REPORT", report_},
        {"KVNET_WINVER", ""},
    };
    // emplace leaves existing names alone, so values from the caller win over these defaults.
    for (const auto &[name, value] : own)
        environment.emplace(name, value);
    // Taken before the process is created, so the measured start-up includes spawning and exec.
    started_ = Now();
    return process_.Start(BinDir() + "/gkm72", arguments,
                          {.environment = environment, .stderrPath = log_});
}

double Program::WaitUntilRunning(double seconds) {
    // The watch is set up before the report is first read; a write that falls between the two is
    // then still signalled. It is on the folder because the report may not exist yet.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return -1;
    ::inotify_add_watch(watch, folder_.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE);
    // The limit runs from the launch, not from this call, so time spent in between is already used
    // up.
    const double end = started_ + seconds;
    double runningAt = -1;
    for (;;) {
        // The newline is part of the match, so a half-written word does not count.
        if (ReadFile(report_).find("running\n") != std::string::npos) {
            runningAt = Now() - started_;
            break;
        }
        const double left = end - Now();
        if (left <= 0 || !process_.Running()) break;
        pollfd changed{watch, POLLIN, 0};
        // A change in the folder wakes us at once; the short bound only covers a missed event.
        if (::poll(&changed, 1, static_cast<int>(std::min(left, 0.05) * 1000) + 1) > 0) {
            // Draining the queue matters: events left unread would make the next poll return at
            // once. The contents are ignored, since the report is read again in any case.
            std::array<char, 4096> events{};
            while (::read(watch, events.data(), events.size()) > 0) {
            }
        }
    }
    ::close(watch);
    // Still -1 when time ran out or the process ended without reporting.
    return runningAt;
}

std::string Program::Log() const {
    return ReadFile(log_);
}

}  // namespace bench
