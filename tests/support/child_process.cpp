#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <thread>
#include <utility>

extern char **environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using platform::detail::UniqueFd;

// Our environment with `changes` made: a variable named there is replaced, or removed when its
// value is empty.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string> &changes) {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (changes.count(variable.substr(0, variable.find('='))) == 0) {
            variables.push_back(variable);
        }
    }
    for (const auto &[name, value] : changes) {
        if (!value.empty()) variables.push_back(name + "=" + value);
    }
    return variables;
}

// The argv or envp form of `words`: pointers into them, ended by a null pointer.
std::vector<char *> NullTerminated(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Milliseconds left until `deadline`, rounded up and within what poll takes.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Everything the forked child needs, prepared before the fork: after it, in a parent with
// threads, only async-signal-safe calls may run until the exec.
struct Launch {
    const char *program;
    char *const *argv;
    char *const *envp;
    const char *stdoutPath;  // nullptr: stdoutPipe
    int stdoutPipe;
    const char *stderrPath;  // nullptr: our stderr
    long fileSizeLimit;
    pid_t parent;
    int report;  // the errno of a failed start goes here; closed by a good exec
};

[[noreturn]] void FailLaunch(const Launch &launch) {
    const int error = errno;
    (void)!::write(launch.report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void RunChild(const Launch &launch) {
    // The child goes with the test, also when the test dies without cleaning up; a test that
    // died before this line is already gone, so go too. The signal comes when the thread that
    // forked ends, so a child must be started by a thread that outlives it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != launch.parent) ::_exit(127);
    // A Ctrl-C at the terminal reaches the test, not the child: the child ends with the test.
    ::setpgid(0, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const int out = launch.stdoutPath == nullptr
                        ? launch.stdoutPipe
                        : ::open(launch.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = launch.stderrPath == nullptr
                        ? STDERR_FILENO
                        : ::open(launch.stderrPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) FailLaunch(launch);
    if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) FailLaunch(launch);
    if (launch.fileSizeLimit >= 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                           static_cast<rlim_t>(launch.fileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) FailLaunch(launch);
    }
    ::execve(launch.program, launch.argv, launch.envp);
    FailLaunch(launch);
}

}  // namespace

bool MakePipe(UniqueFd &readEnd, UniqueFd &writeEnd, int flags) {
    std::array<int, 2> ends = {-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC | flags) != 0) return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return true;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                         const ChildOptions &options) {
    if (pid_ != -1) return false;
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    std::vector<std::string> variables = EnvironmentWith(options.environment);
    const std::vector<char *> argv = NullTerminated(words);
    const std::vector<char *> envp = NullTerminated(variables);

    UniqueFd outputRead;
    UniqueFd outputWrite;
    UniqueFd reportRead;
    UniqueFd reportWrite;
    if (options.stdoutPath.empty() && !MakePipe(outputRead, outputWrite)) return false;
    if (!MakePipe(reportRead, reportWrite)) return false;
    const Launch launch{
        program.c_str(),       argv.data(),
        envp.data(),           options.stdoutPath.empty() ? nullptr : options.stdoutPath.c_str(),
        outputWrite.get(),     options.stderrPath.empty() ? nullptr : options.stderrPath.c_str(),
        options.fileSizeLimit, ::getpid(),
        reportWrite.get()};
    const pid_t pid = ::fork();
    if (pid == 0) RunChild(launch);
    outputWrite.reset();
    reportWrite.reset();
    if (pid < 0) return false;
    // The report pipe closes at a good exec; an errno on it means the child never ran.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    pid_ = pid;
    stdout_ = std::move(outputRead);
    // Through syscall: this glibc's pidfd_open is not declared for C++ linkage.
    pidFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return true;
}

bool ChildProcess::ReadMore(Clock::time_point deadline) {
    if (!stdout_ || stdoutClosed_) return false;
    for (;;) {
        pollfd readable{stdout_.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, MillisecondsUntil(deadline));
        if (ready == 0) return false;
        if (ready > 0) {
            std::array<char, 4096> chunk{};
            const ssize_t got = ::read(stdout_.get(), chunk.data(), chunk.size());
            if (got > 0) {
                pending_.append(chunk.data(), static_cast<std::size_t>(got));
                return true;
            }
            if (got == 0 || (errno != EINTR && errno != EAGAIN)) break;
        } else if (errno != EINTR) {
            break;
        }
    }
    stdoutClosed_ = true;
    return false;
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (!ReadMore(deadline)) {
            return stdoutClosed_ ? std::exchange(pending_, {}) : std::string();
        }
    }
}

std::string ChildProcess::ReadRest(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (ReadMore(deadline)) {
    }
    return std::exchange(pending_, {});
}

bool ChildProcess::Reap() {
    if (pid_ <= 0 || ended_) return true;
    int status = 0;
    rusage usage{};
    pid_t got = 0;
    do {
        got = ::wait4(pid_, &status, WNOHANG, &usage);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    ended_ = true;
    if (got == pid_) {
        status_ = status;
        statusKnown_ = true;
        cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        peakRssKiB_ = usage.ru_maxrss;
    }
    pidFd_.reset();
    return true;
}

bool ChildProcess::Running() {
    return !Reap();
}

void ChildProcess::Signal(int signal) {
    // An ended child that is not reaped yet still holds its pid; a reaped one does not.
    if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

void ChildProcess::AwaitEnd(std::chrono::milliseconds timeout) const {
    if (pidFd_) {
        pollfd ended{pidFd_.get(), POLLIN, 0};
        ::poll(&ended, 1, MillisecondsUntil(Clock::now() + timeout));
    } else {
        // A kernel without pidfds: look again in short steps.
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(10)));
    }
}

int ChildProcess::WaitForExit(std::chrono::milliseconds timeout, double *cpuSeconds) {
    if (pid_ <= 0) return -1;
    const auto deadline = Clock::now() + timeout;
    while (!Reap()) {
        if (Clock::now() >= deadline) return -1;
        AwaitEnd(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    }
    if (!statusKnown_) return -1;
    if (cpuSeconds != nullptr) *cpuSeconds = cpuSeconds_;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

int ChildProcess::Stop(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    Signal(SIGTERM);
    const int code = WaitForExit(timeout);
    if (!ended_) {
        Signal(SIGKILL);
        WaitForExit(timeout);
    }
    return code;
}

}  // namespace testsupport
