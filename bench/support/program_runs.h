// The program and the tools as the process-level benchmarks run them: a scratch folder that
// holds the program's drives, the simulated coordinator on a pseudo-terminal, the relay, and
// gkm72 itself, offscreen, reporting through its test report when its main panel is up.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/process_sample.h"

namespace bench {

using testsupport::ChildProcess;
using testsupport::ProcessSample;
using testsupport::SampleProcess;

// How long a tool or the program may take to end on SIGTERM before it is killed.
inline constexpr std::chrono::seconds kStopPatience{10};

// Directory of the running benchmark: the programs and tools of the build lie beside it.
std::string BinDir();
// Seconds on the monotonic clock.
double Now();
// Sleeps for `seconds`.
void Sleep(double seconds);

// A folder of its own for one run, removed afterwards: the program's drives (with a link
// configuration that asks no question and the shared data folder), logs and reports.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool Ok() const { return !root_.empty(); }
    std::string Path(const std::string &relative) const { return root_ + "/" + relative; }
    std::string Drives() const { return Path("drives"); }
    // The program configuration file, GKM72.kfg in the shared data folder.
    bool WriteProgramConfig(const std::string &text) const;

private:
    std::string root_;
};

// gkm724-sim on a new pseudo-terminal; the line is reached through a symlink in the scratch
// folder. Its log (summary, and with --verbose every request and reply) goes to a file there.
class Simulator {
public:
    bool Start(const Scratch &scratch, const std::vector<std::string> &options,
               const std::string &name = "coordinator");
    const std::string &Line() const { return line_; }
    const std::string &LogPath() const { return log_; }
    ChildProcess &Process() { return process_; }
    // Ends the simulator (SIGTERM) and reads the records it delivered from its summary; -1 when
    // the summary is missing.
    long long StopAndCountDelivered();

private:
    ChildProcess process_;
    std::string line_;
    std::string log_;
};

// kvnet-relay on the simulator's line, on a free loopback port or on `port` (a relay started
// again where the one before it listened).
class Relay {
public:
    bool Start(const Scratch &scratch, const std::string &line, int port = 0);
    int Port() const { return port_; }
    ChildProcess &Process() { return process_; }

private:
    ChildProcess process_;
    int port_ = 0;
};

// gkm72 offscreen on a direct link to `line` as port `port`.
class Program {
public:
    bool Start(const Scratch &scratch, int port, const std::string &line,
               const std::map<std::string, std::string> &extraEnvironment = {});
    // gkm72 --headless through the relay on loopback port `relayPort`, as its link
    // configuration says (no port word).
    bool StartOnRelay(const Scratch &scratch, int relayPort,
                      const std::map<std::string, std::string> &extraEnvironment = {});
    // Waits until the program's test report says that its event loop runs: the main panel is
    // shown and the polling timer on. The seconds from the start of the process to that moment
    // (the report is watched with inotify), or -1 when it did not come within `seconds` (or the
    // program ended).
    double WaitUntilRunning(double seconds);
    ChildProcess &Process() { return process_; }
    // The test report; the program adds FILE.meters (its device list) at its end.
    const std::string &ReportPath() const { return report_; }
    std::string Log() const;

private:
    bool Launch(const Scratch &scratch, const std::vector<std::string> &arguments,
                std::map<std::string, std::string> environment);

    ChildProcess process_;
    std::string report_;
    std::string log_;
    std::string folder_;
    double started_ = 0.0;
};

std::string ReadFile(const std::string &path);

}  // namespace bench
