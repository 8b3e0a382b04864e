/*
 * Starts a program with fork and exec, follows it until it is reaped, and reads figures about any
 * process from /proc. Start must come first: it sets the pid and the read end of the output pipe
 * that the other methods use. Running does the non-blocking wait and keeps the exit status; Signal
 * and WaitForExit go through it, so that a pid already reaped is not signalled again. The /proc
 * functions share no state with the class and take a bare pid.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace reliability {

Child::~Child() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
}

bool Child::Start(const std::string &program, const std::vector<std::string> &arguments,
                  const ChildOptions &options) {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Every name given in the options is left out here, also one with an empty value; the next
        // loop adds back only those with a value. So {"A": "", "B": "1"} drops A and replaces B.
        if (options.environment.count(variable.substr(0, variable.find('='))) == 0) {
            variables.push_back(variable);
        }
    }
    for (const auto &[name, value] : options.environment) {
        if (!value.empty()) variables.push_back(name + "=" + value);
    }
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    // Built before the fork, since allocating is not async-signal-safe in the child. The pointers
    // lead into `words` and `variables`, which must not change from here to exec.
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 puts on stdout
    // does not inherit the flag.
    if (options.stdoutPath.empty() && ::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The child: only async-signal-safe calls from here to exec. It goes with the test, also
        // when the test dies without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setpgid(0, 0);
        int out = pipeFds[1];
        if (!options.stdoutPath.empty()) {
            out = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const int err = ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (options.fileSizeLimit >= 0) {
            // A full disk as the program meets it: writes beyond the limit fail (EFBIG) instead
            // of ending the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    // With our write end closed, FirstLine sees the end of the output once the child's side is
    // closed. Without a pipe both ends are -1, and FirstLine gives an empty string.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    stdout_ = pipeFds[0];
    // True means only that the fork worked: a failed exec shows later, as exit code 127.
    return true;
}

std::string Child::FirstLine() {
    std::string line;
    if (stdout_ < 0) return line;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{stdout_, POLLIN, 0};
        // Short waits, so that the deadline is checked about every 100 ms even when nothing
        // arrives.
        if (::poll(&readable, 1, 100) <= 0) continue;
        char c = 0;
        // One byte at a time, so that what follows the line feed stays in the pipe.
        if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    return line;
}

bool Child::Running() {
    if (pid_ <= 0 || ended_) return false;
    // Gives 0 while the child runs; once it has ended, this reaps it and fills `status_` for
    // WaitForExit.
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) ended_ = true;
    return !ended_;
}

void Child::Signal(int signal) {
    if (Running()) ::kill(pid_, signal);
}

int Child::WaitForExit(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            ended_ = true;
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (pid_ <= 0) return -1;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // SIGKILL, for example, gives 128 + 9 = 137.
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

double ResidentMegabytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        std::getline(status, key);
    }
    return -1;
}

double CpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command (which is in parentheses and may hold blanks).
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips the parenthesis and the blank, so the first field read is number 3, where the count
    // below starts.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long userTicks = 0;
    long systemTicks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) userTicks = std::stol(field);
        if (index == 15) {
            systemTicks = std::stol(field);
            break;
        }
    }
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int OpenDescriptors(int pid) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return error ? -1 : count;
}

}  // namespace reliability
