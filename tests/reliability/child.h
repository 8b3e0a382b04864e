// A process started by a reliability test: the environment it runs with, where its output goes,
// an optional limit on the size of the files it writes, signals, and its end. A process still
// running when the object goes is killed.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace reliability {

using namespace std::chrono_literals;

// Bounds a hang under the sanitizers on a busy machine; it measures nothing.
constexpr auto kPatience = 60s;

struct ChildOptions {
    std::map<std::string, std::string> environment;   // added to ours ("" removes a variable)
    std::string stdoutPath;                           // empty: a pipe, for FirstLine
    std::string stderrPath = "/dev/null";
    long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1: none
};

class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    bool Start(const std::string &program, const std::vector<std::string> &arguments,
               const ChildOptions &options);
    // The first line the program writes on stdout (when it goes to a pipe), within kPatience.
    std::string FirstLine();
    int Pid() const { return pid_; }
    bool Running();
    void Signal(int signal);
    // The exit code, 128 + the signal for a process that a signal ended, or -1 when it did not
    // end within `patience` (it is then killed).
    int WaitForExit(std::chrono::milliseconds patience = kPatience);

private:
    int pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    int stdout_ = -1;
};

// Megabytes of memory the process holds (resident), -1 when it cannot be read.
double ResidentMegabytes(int pid);
// Seconds of processor time the process has used, -1 when they cannot be read.
double CpuSeconds(int pid);
// File descriptors the process has open, -1 when they cannot be counted.
int OpenDescriptors(int pid);

}  // namespace reliability
