// Child processes of the process-level benchmarks (the program, the simulator, the relay) and
// what /proc tells about a running process.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Directory of the running benchmark: the programs and tools of the build lie beside it.
std::string BinDir();

class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    // A child still running is killed.
    ~Child();

    // Starts `program` with `arguments`, the current environment changed by `environment` (an
    // empty value removes the variable), stderr into `stderrPath` and stdout kept for ReadLine.
    bool Start(const std::string &program, const std::vector<std::string> &arguments,
               const std::map<std::string, std::string> &environment,
               const std::string &stderrPath);
    // The next line on the child's stdout, "" when none came within `seconds`.
    std::string ReadLine(double seconds);
    pid_t Pid() const { return pid_; }
    bool Running();
    void Signal(int signalNumber) const;
    // Waits at most `seconds` for the end. The exit code (128 + signal for a signal), or -1 when
    // it did not end in time. `cpuSeconds`, when given, receives the child's user and system
    // time over its whole run.
    int Wait(double seconds, double *cpuSeconds = nullptr);
    // SIGTERM, then Wait; SIGKILL when it does not end in time.
    int Stop(double seconds = 10.0);

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string pending_;  // stdout read past the last line handed out
};

// One look at a running process.
struct ProcessSample {
    double cpuSeconds = 0.0;              // user + system time of all its threads
    long peakRssKiB = 0;                  // VmHWM
    long rssKiB = 0;                      // VmRSS
    unsigned long long writtenBytes = 0;  // wchar: bytes it has handed to write calls
    unsigned long long readBytes = 0;     // rchar
};
bool SampleProcess(pid_t pid, ProcessSample &sample);

// Seconds on the monotonic clock.
double Now();
// Sleeps for `seconds`.
void Sleep(double seconds);

}  // namespace bench
