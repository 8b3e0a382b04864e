// A program that a test or a benchmark starts and watches: the program, the simulators, the
// relay. Its environment is ours with changes, its stdout is a pipe the caller reads line by
// line (or a file), its stderr goes to a file; it can be signalled, waited for and stopped.
// A child still running when the object goes is killed and reaped.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace testsupport {

// Bounds a hang under the sanitizers on a busy machine; it measures nothing.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

// A pipe's two ends, closed on exec, with the further `flags` of pipe2 (O_NONBLOCK); false when
// there is no pipe to be had.
bool MakePipe(platform::detail::UniqueFd &readEnd, platform::detail::UniqueFd &writeEnd,
              int flags = 0);

struct ChildOptions {
    // Added to our environment; an empty value removes the variable.
    std::map<std::string, std::string> environment{};
    // Empty: a pipe, read with ReadLine and ReadRest. Otherwise a file, made or truncated.
    std::string stdoutPath{};
    // A file, made or truncated. Empty: our own stderr, so that what the child says shows up
    // in the test's output.
    std::string stderrPath = "/dev/null";
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored, so that writes past it fail as on a full
    // disk instead of ending the child; -1: no limit.
    long fileSizeLimit = -1;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // Starts `program` (a path) with `arguments`. False when it could not be started: no such
    // program, an output file that cannot be opened, or this object already holds a child.
    // The child is killed when the calling thread ends: call it from a thread that outlives it.
    bool Start(const std::string &program, const std::vector<std::string> &arguments,
               const ChildOptions &options = {});

    // The next line on the child's stdout, without its line feed; "" when none came within
    // `timeout`. What was read past the line is kept for the next call. When the child closes
    // its stdout, an unfinished last line comes out as it is.
    std::string ReadLine(std::chrono::milliseconds timeout = kPatience);
    // Everything on the child's stdout from here until it closes it, or until `timeout`.
    std::string ReadRest(std::chrono::milliseconds timeout = kPatience);

    int Pid() const { return pid_; }
    // True while the child has not ended. When it has, its exit status is kept for
    // WaitForExit.
    bool Running();
    // Sends `signal` to a child that has not been reaped yet (never to a pid used again).
    void Signal(int signal);
    // The exit code, 128 + the signal for a child that a signal ended, or -1 when it did not
    // end within `timeout` (it then keeps running). `cpuSeconds`, when given and the child
    // ended, receives its user and system time over its whole run.
    int WaitForExit(std::chrono::milliseconds timeout = kPatience, double *cpuSeconds = nullptr);
    // The most memory the child held resident over its whole run, in KiB, once it has ended
    // and was reaped; 0 before.
    long PeakRssKiB() const { return peakRssKiB_; }
    // SIGTERM, then WaitForExit; SIGKILL when it did not end within `timeout`. Its exit code,
    // or -1 when it had to be killed.
    int Stop(std::chrono::milliseconds timeout = kPatience);

private:
    // Reaps the child if it has ended, without waiting; true when it has.
    bool Reap();
    // Waits at most `timeout` for the child's end, without burning a core.
    void AwaitEnd(std::chrono::milliseconds timeout) const;
    // Reads what the pipe has within `timeout`; false at its end or when nothing came.
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    platform::detail::UniqueFd pidFd_;  // readable once the child has ended; none where the
                                        // kernel has no pidfds
    platform::detail::UniqueFd stdout_;
    bool ended_ = false;
    bool stdoutClosed_ = false;
    int status_ = 0;  // as waitpid reported it, once ended_
    bool statusKnown_ = false;
    double cpuSeconds_ = 0.0;
    long peakRssKiB_ = 0;
    std::string pending_;  // read from stdout past the last line handed out
};

}  // namespace testsupport
