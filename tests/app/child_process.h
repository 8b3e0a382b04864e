// A program started by a test with an environment of its own: its stdout's first line, signals,
// and its exit within a generous bound. A process still running when the object goes is killed.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace apptest {

using namespace std::chrono_literals;

// Generous: these bound a hang under the sanitizers on a busy machine, they measure nothing.
constexpr auto kPatience = 60s;

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) {
            ::close(stdout_);
        }
    }

    // Starts `program` with the current environment changed by `environment` ("" unsets) and
    // its stderr in `logPath`; its stdout is kept for FirstLine.
    bool Start(const std::string &program, std::vector<std::string> arguments,
               const std::map<std::string, std::string> &environment, const std::string &logPath)
    {
        std::vector<std::string> variables;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (environment.count(variable.substr(0, variable.find('='))) == 0) {
                variables.push_back(variable);
            }
        }
        for (const auto &[name, value] : environment) {
            if (!value.empty()) {
                variables.push_back(name + "=" + value);
            }
        }
        arguments.insert(arguments.begin(), program);
        std::vector<char *> argv;
        std::vector<char *> envp;
        for (std::string &argument : arguments) argv.push_back(argument.data());
        for (std::string &variable : variables) envp.push_back(variable.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int failed =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        stdout_ = out[0];
        if (failed != 0) {
            pid_ = -1;
        }
        return failed == 0;
    }

    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        pollfd readable{stdout_, POLLIN, 0};
        const int waitMs = static_cast<int>(std::chrono::milliseconds(kPatience).count());
        while (::poll(&readable, 1, waitMs) == 1 && ::read(stdout_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    void Signal(int signalNumber) const { ::kill(pid_, signalNumber); }

    // The exit code, 128 + the signal for a process that a signal ended, or -1 when it did not
    // end in time.
    int WaitForExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

}  // namespace apptest
