#include "tests/support/process_sample.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

namespace {

std::string ProcFile(int pid, std::string_view leaf) {
    return "/proc/" + std::to_string(pid) + "/" + std::string(leaf);
}

// User and system time from /proc/PID/stat, in seconds.
std::optional<double> ReadCpuSeconds(int pid) {
    std::ifstream file(ProcFile(pid, "stat"));
    std::string stat;
    if (!std::getline(file, stat)) return std::nullopt;
    // The fields after the command name, which is in parentheses and may hold blanks.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    std::string field;
    for (int number = 3; fields >> field && number <= 15; ++number) {
        if (number == 14) userTicks = std::stoull(field);
        if (number == 15) {
            systemTicks = std::stoull(field);
            return static_cast<double>(userTicks + systemTicks) /
                   static_cast<double>(::sysconf(_SC_CLK_TCK));
        }
    }
    return std::nullopt;
}

std::string ReadProcFile(int pid, std::string_view leaf) {
    std::ifstream file(ProcFile(pid, leaf));
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The number after `key` in the text of a file of "key: number" lines (/proc/PID/status,
// /proc/PID/io).
std::optional<unsigned long long> FieldOf(const std::string &text, std::string_view key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == ':') {
            return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
        }
    }
    return std::nullopt;
}

}  // namespace

bool SampleProcess(int pid, ProcessSample &sample) {
    const std::optional<double> cpu = ReadCpuSeconds(pid);
    if (!cpu) return false;
    sample.cpuSeconds = *cpu;
    const std::string status = ReadProcFile(pid, "status");
    sample.peakRssKiB = static_cast<long>(FieldOf(status, "VmHWM").value_or(0));
    sample.rssKiB = static_cast<long>(FieldOf(status, "VmRSS").value_or(0));
    const std::string io = ReadProcFile(pid, "io");
    sample.writtenBytes = FieldOf(io, "wchar").value_or(0);
    sample.readBytes = FieldOf(io, "rchar").value_or(0);
    return true;
}

double ResidentMegabytes(int pid) {
    const auto kibibytes = FieldOf(ReadProcFile(pid, "status"), "VmRSS");
    return kibibytes ? static_cast<double>(*kibibytes) / 1024.0 : -1.0;
}

double CpuSeconds(int pid) {
    return ReadCpuSeconds(pid).value_or(-1.0);
}

double ScheduledCpuSeconds(int pid) {
    std::error_code error;
    unsigned long long nanoseconds = 0;
    bool read = false;
    for (auto it = std::filesystem::directory_iterator(ProcFile(pid, "task"), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // The first field of schedstat: the time spent on a processor.
        std::ifstream file(it->path() / "schedstat");
        unsigned long long onProcessor = 0;
        if (file >> onProcessor) {
            nanoseconds += onProcessor;
            read = true;
        }
    }
    return read ? static_cast<double>(nanoseconds) / 1e9 : -1.0;
}

int OpenDescriptors(int pid) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(ProcFile(pid, "fd"), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return error ? -1 : count;
}

}  // namespace testsupport
