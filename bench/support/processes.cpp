/*
 * Starts a program with its stdout on a pipe, reads that output line by line against a deadline,
 * and collects the exit code and CPU time; a separate function reads a process's counters from
 * /proc. A Child holds a process ID only after a successful Start; without one, Signal does
 * nothing and Wait returns -1. Wait clears the ID once it has collected the child, which keeps the
 * destructor and later signals away from a number the system may give to another process.
 * Deadlines use the monotonic clock, so setting the wall clock does not move them.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace bench {

std::string BinDir() {
    std::array<char, PATH_MAX> path{};
    // readlink adds no terminator, so the returned length alone marks the end of the path.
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

Child::~Child() {
    // SIGKILL cannot be ignored, so the blocking waitpid ends and leaves no zombie behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
}

bool Child::Start(const std::string &program, const std::vector<std::string> &arguments,
                  const std::map<std::string, std::string> &environment,
                  const std::string &stderrPath) {
    std::vector<std::string> variables;
    // Inherited variables that `environment` also names are dropped here and added again below
    // only with a non-empty value. That gives replacement without duplicates, and removal for an
    // empty value.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (environment.count(variable.substr(0, variable.find('='))) == 0) {
            variables.push_back(variable);
        }
    }
    for (const auto &[name, value] : environment) {
        if (!value.empty()) variables.push_back(name + "=" + value);
    }
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    // argv and envp point into the strings of `words` and `variables`, so neither vector may
    // change from here until posix_spawn returns.
    std::vector<char *> argv;
    std::vector<char *> envp;
    for (std::string &word : words)
        argv.push_back(word.data());
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 onto stdout makes a descriptor
    // without that flag, which survives the exec.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent also has to close its write end, or ReadLine would never see the end of the
    // output after the child is gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_ = out[0];
    if (failed != 0) pid_ = -1;
    return failed == 0;
}

// Serves complete lines from pending_ first and reads more only when it holds no newline. The
// empty string stands for a time-out, the end of the output and a blank line alike; an unfinished
// last line stays in pending_.
std::string Child::ReadLine(double seconds) {
    const double end = Now() + seconds;
    for (;;) {
        if (const std::size_t newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        const double left = end - Now();
        if (left <= 0) return "";
        pollfd readable{stdout_, POLLIN, 0};
        // The added millisecond makes up for truncation: with 0.0004 s left the product is 0, and
        // poll would return at once and spin until the deadline.
        if (::poll(&readable, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        std::array<char, 512> chunk{};
        const ssize_t got = ::read(stdout_, chunk.data(), chunk.size());
        if (got <= 0) return "";
        pending_.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

bool Child::Running() {
    return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Child::Signal(int signalNumber) const {
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

int Child::Wait(double seconds, double *cpuSeconds) {
    if (pid_ <= 0) return -1;
    const double end = Now() + seconds;
    while (Now() < end) {
        int status = 0;
        rusage usage{};
        // wait4 rather than waitpid, because it also delivers the resource usage as it reaps the
        // child.
        if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
            pid_ = -1;
            if (cpuSeconds != nullptr) {
                *cpuSeconds =
                    static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
            }
            // A child ended by SIGTERM, signal 15, gives 128 + 15 = 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        Sleep(0.005);
    }
    return -1;
}

int Child::Stop(double seconds) {
    Signal(SIGTERM);
    const int code = Wait(seconds);
    // The second Wait collects the killed child, but the result stays -1, so the caller can tell
    // that SIGTERM was not enough.
    if (code == -1 && pid_ > 0) {
        Signal(SIGKILL);
        Wait(seconds);
    }
    return code;
}

bool SampleProcess(pid_t pid, ProcessSample &sample) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream statFile(base + "/stat");
    std::string stat;
    // No stat line means the process is gone, and the sample is left untouched.
    if (!std::getline(statFile, stat)) return false;
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The process ID and the name are cut off, so counting starts at field 3, the state. Fields 14
    // and 15 are user and system time in clock ticks: 250 ticks at 100 a second make 2.5 s.
    for (int number = 3; fields >> field; ++number) {
        if (number == 14) utime = std::stoull(field);
        if (number == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    sample.cpuSeconds =
        static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));

    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
        // rfind from position 0 tests for a prefix. Values whose line is absent or whose file
        // cannot be read keep what the caller's sample held before.
        if (line.rfind("VmHWM:", 0) == 0) sample.peakRssKiB = std::stol(line.substr(6));
        if (line.rfind("VmRSS:", 0) == 0) sample.rssKiB = std::stol(line.substr(6));
    }
    std::ifstream io(base + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("wchar:", 0) == 0) sample.writtenBytes = std::stoull(line.substr(6));
        if (line.rfind("rchar:", 0) == 0) sample.readBytes = std::stoull(line.substr(6));
    }
    return true;
}

}  // namespace bench
