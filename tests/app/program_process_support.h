// The real gkm72 executable as the end-to-end tests run it: offscreen, in a scratch drive root,
// against gkm724-sim on a pseudo-terminal or a line where nobody answers. What it showed comes
// from its test report ($GKM72_TEST_REPORT, see app/test_report.h), what it said from its
// stderr.
#pragma once

#include "app_test_support.h"
#include "tests/support/child_process.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace apptest {

// The serial number of the simulated coordinator, as the main panel shows it.
inline constexpr const char *kSimulatorSerial = "GK7E2E01";

// A serial line on which nobody answers: the program opens the slave side; the test keeps both
// sides open and reads afterwards what the program sent.
class SilentLine {
public:
    SilentLine();
    ~SilentLine();
    SilentLine(const SilentLine &) = delete;
    SilentLine &operator=(const SilentLine &) = delete;

    const std::string &Name() const { return name_; }
    int SlaveFd() const { return slave_; }
    // What the program sent since the last call.
    std::string Received() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

class ProgramProcessTest : public ScratchTest {
protected:
    void SetUp() override;

    std::string Report() const { return Scratch("report.txt").string(); }
    std::filesystem::path ConfigFile() const { return DataFolder() / "GKM72.kfg"; }

    // gkm72's environment: the scratch drive root, offscreen, the test report, and port `port`
    // on `line` (no port mapped when `port` is 0).
    std::map<std::string, std::string> Environment(int port, const std::string &line) const;
    bool StartProgram(testsupport::ChildProcess &program, std::vector<std::string> arguments,
                      int port, const std::string &line,
                      const std::string &executable = std::string(GKM72_BIN_DIR) + "/gkm72");
    // gkm724-sim on a pseudo-terminal whose name is linked at Scratch("coordinator").
    bool StartSimulator(testsupport::ChildProcess &simulator);
    // Waits until the program reports that its event loop runs (or it ended).
    bool WaitUntilRunning(testsupport::ChildProcess &program) const;
    // Runs the program on a simulated coordinator until its event loop runs, then ends it with
    // SIGTERM: its exit code, or -1 when it did not get so far.
    int RunOnSimulatorThenEnd();

    std::vector<std::string> ReportLines() const { return SplitLines(ReadBytes(Report())); }
    std::string Log() const { return ReadBytes(Scratch("gkm72.log")); }
    // What the program itself said on stderr (Qt's own warnings left out).
    std::vector<std::string> ProgramSaid() const;
    // A copy of the program alone in a folder of its own, with `panelFile` beside it when given.
    std::string LonelyProgram(const std::string &panelFile = {}) const;
};

}  // namespace apptest
