#include "tests/support/program_under_test.h"

#include <poll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "platform/unique_fd.h"
#include "tests/support/text_files.h"
#include "tests/support/tool_process.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Ours, with leak detection off: the program ends with Qt's and the run-time's allocations still
// held, and a test that kills it leaves everything held.
std::string SanitizerOptions(const std::string &forThisRun) {
    const char *ours = std::getenv("ASAN_OPTIONS");
    std::string options = ours != nullptr && *ours != '\0' ? std::string(ours) + ":" : "";
    options += "detect_leaks=0";
    if (!forThisRun.empty()) options += ":" + forThisRun;
    return options;
}

}  // namespace

ProgramRunFiles::ProgramRunFiles(std::filesystem::path folder)
    : folder_(std::move(folder)), report_(folder_ / "report.txt") {}

std::vector<std::string> ProgramRunFiles::ReportLines() const {
    return SplitLines(ReadBytes(report_));
}

std::vector<std::string> ProgramRunFiles::MeterLines() const {
    return SplitLines(ReadBytes(report_.string() + ".meters"));
}

std::string ProgramRunFiles::Log() const {
    return ReadBytes(folder_ / "gkm72.log");
}

std::vector<std::string> ProgramRunFiles::Said() const {
    std::vector<std::string> said;
    for (const std::string &line : SplitLines(Log())) {
        if (line.rfind("gkm72: ", 0) == 0) said.push_back(line);
    }
    return said;
}

std::string ProgramRunFiles::Output() const {
    return ReadBytes(folder_ / "gkm72.out");
}

ProgramUnderTest::ProgramUnderTest(std::filesystem::path folder, std::filesystem::path drives)
    : ProgramRunFiles(std::move(folder)), drives_(std::move(drives)) {}

bool ProgramUnderTest::StartProgram(const ProgramOptions &options) {
    std::error_code ignored;
    std::filesystem::create_directories(Folder(), ignored);
    std::filesystem::remove(ReportPath(), ignored);
    std::filesystem::remove(ReportPath().string() + ".meters", ignored);
    std::map<std::string, std::string> environment = {
        {"KVNET_DRIVES", drives_.string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"GKM72_TEST_REPORT", ReportPath().string()},
        {"KVNET_WINVER", ""},  // the default Windows version
        {"ASAN_OPTIONS", SanitizerOptions(options.asanOptions)},
    };
    for (const auto &[port, device] : options.ports) {
        environment["KVNET_COM" + std::to_string(port)] = device;
    }
    if (options.showAndRecordAfter > 0) {
        environment["GKM72_TEST_SHOW_AND_RECORD"] = std::to_string(options.showAndRecordAfter);
    }
    for (const auto &[name, value] : options.environment) {
        environment[name] = value;
    }
    started_ = Clock::now();
    return Start(options.executable.empty() ? BuildProgram("gkm72") : options.executable,
                 options.arguments,
                 {.environment = environment,
                  .stdoutPath = (Folder() / "gkm72.out").string(),
                  .stderrPath = (Folder() / "gkm72.log").string(),
                  .fileSizeLimit = options.fileSizeLimit});
}

double ProgramUnderTest::SecondsUntilRunning(std::chrono::milliseconds timeout) {
    const platform::detail::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (watch) {
        ::inotify_add_watch(watch.get(), Folder().c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE);
    }
    const auto deadline = started_ + timeout;
    for (;;) {
        if (ReadBytes(ReportPath()).find("running\n") != std::string::npos) {
            return std::chrono::duration<double>(Clock::now() - started_).count();
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !Running()) return -1;
        // A change in the folder wakes us at once; the short bound only covers a missed event.
        pollfd changed{watch.get(), POLLIN, 0};
        if (::poll(&changed, 1, static_cast<int>(std::min<long long>(left.count(), 50))) > 0) {
            std::array<char, 4096> events{};
            while (::read(watch.get(), events.data(), events.size()) > 0) {
            }
        }
    }
}

}  // namespace testsupport
