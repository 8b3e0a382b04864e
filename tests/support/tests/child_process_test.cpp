// The child-process helper that every end-to-end test and benchmark stands on, with /bin/sh as
// the child: lines and what follows them, exit statuses that survive a look, stopping a child
// that will not go, starts that fail, environment and output files, and the file-size limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/process_sample.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

bool StartShell(ChildProcess &child, const std::string &script, const ChildOptions &options = {}) {
    return child.Start("/bin/sh", {"-c", script}, options);
}

std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("testsupport-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string &name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

TEST(ChildProcess, HandsOutLinesOneByOneAndAnUnfinishedLastLineAtTheEnd) {
    ChildProcess child;
    // One write holds all three lines: what follows the first line must be kept.
    ASSERT_TRUE(StartShell(child, "printf 'one\\ntwo\\nthree'"));
    EXPECT_EQ(child.ReadLine(), "one");
    EXPECT_EQ(child.ReadLine(), "two");
    EXPECT_EQ(child.ReadLine(), "three");
    EXPECT_EQ(child.ReadLine(), "");
    EXPECT_EQ(child.WaitForExit(), 0);
}

TEST(ChildProcess, ReadRestTakesWhatIsLeftAfterALine) {
    ChildProcess child;
    ASSERT_TRUE(StartShell(child, "printf 'first\\nsecond\\nthird\\n'"));
    EXPECT_EQ(child.ReadLine(), "first");
    EXPECT_EQ(child.ReadRest(), "second\nthird\n");
    EXPECT_EQ(child.WaitForExit(), 0);
}

TEST(ChildProcess, ReadingAndWaitingGiveUpAtTheirTimeOutAndLeaveTheChildRunning) {
    ChildProcess child;
    ASSERT_TRUE(StartShell(child, "printf 'no line feed'; exec sleep 60"));
    EXPECT_EQ(child.ReadLine(100ms), "");
    EXPECT_EQ(child.WaitForExit(100ms), -1);
    EXPECT_TRUE(child.Running());
    EXPECT_EQ(child.Stop(), 128 + SIGTERM);
    EXPECT_FALSE(child.Running());
}

// Running reaps a child that ended; its status must still come out of WaitForExit.
TEST(ChildProcess, ExitStatusIsKeptWhenRunningSawTheEnd) {
    const struct {
        const char *script;
        int code;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const auto &c : cases) {
        ChildProcess child;
        ASSERT_TRUE(StartShell(child, c.script)) << c.script;
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
        while (child.Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(child.Running()) << c.script;
        EXPECT_EQ(child.WaitForExit(0ms), c.code) << c.script;
        EXPECT_EQ(child.WaitForExit(0ms), c.code) << c.script << ", asked again";
    }
}

TEST(ChildProcess, StopKillsAChildThatIgnoresSigterm) {
    ChildProcess child;
    ASSERT_TRUE(StartShell(child, "trap '' TERM; echo ready; while :; do sleep 1; done"));
    ASSERT_EQ(child.ReadLine(), "ready");
    EXPECT_EQ(child.Stop(200ms), -1);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.WaitForExit(0ms), 128 + SIGKILL);
}

TEST(ChildProcess, AChildStillRunningGoesWithTheObject) {
    int pid = -1;
    {
        ChildProcess child;
        ASSERT_TRUE(StartShell(child, "exec sleep 60"));
        pid = child.Pid();
        ASSERT_GT(pid, 0);
    }
    // Killed and reaped: not even a zombie holds the pid.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, StartFailsWhenTheChildCannotRun) {
    ChildProcess missing;
    EXPECT_FALSE(missing.Start("/nonexistent/program", {}));
    EXPECT_EQ(missing.WaitForExit(0ms), -1);
    ChildProcess unwritable;
    EXPECT_FALSE(StartShell(unwritable, "exit 0", {.stderrPath = "/nonexistent/folder/err"}));
    ChildProcess twice;
    ASSERT_TRUE(StartShell(twice, "exit 0"));
    EXPECT_FALSE(StartShell(twice, "exit 1")) << "a second child in one object";
    EXPECT_EQ(twice.WaitForExit(), 0);
}

class ChildFiles : public ScratchFolder {};

TEST_F(ChildFiles, EnvironmentChangesAndOutputFilesReachTheChild) {
    ::setenv("TESTSUPPORT_REMOVED", "still here", 1);
    ChildProcess child;
    ASSERT_TRUE(StartShell(
        child, "echo \"$TESTSUPPORT_ADDED ${TESTSUPPORT_REMOVED-removed}\"; echo oops >&2",
        {.environment = {{"TESTSUPPORT_ADDED", "added"}, {"TESTSUPPORT_REMOVED", ""}},
         .stdoutPath = Path("out"),
         .stderrPath = Path("err")}));
    EXPECT_EQ(child.WaitForExit(), 0);
    ::unsetenv("TESTSUPPORT_REMOVED");
    EXPECT_EQ(ReadFile(Path("out")), "added removed\n");
    EXPECT_EQ(ReadFile(Path("err")), "oops\n");
    EXPECT_EQ(child.ReadLine(0ms), "") << "stdout went to the file";
}

// A write past the limit fails as on a full disk; the child goes on and says so.
TEST_F(ChildFiles, AWritePastTheFileSizeLimitFailsWithoutEndingTheChild) {
    ChildProcess child;
    ASSERT_TRUE(StartShell(child, "printf 0123456789 > '" + Path("data") + "'; echo $?",
                           {.fileSizeLimit = 4}));
    EXPECT_EQ(child.ReadLine(), "1");
    EXPECT_EQ(child.WaitForExit(), 0);
    EXPECT_EQ(std::filesystem::file_size(Path("data")), 4u);
}

TEST(ProcessSample, ReadsALiveProcessAndRefusesOneThatIsGone) {
    testsupport::ProcessSample sample;
    ASSERT_TRUE(testsupport::SampleProcess(::getpid(), sample));
    EXPECT_GT(sample.rssKiB, 0);
    EXPECT_GT(sample.peakRssKiB, 0);
    EXPECT_GT(sample.readBytes + sample.writtenBytes, 0u);
    EXPECT_GT(testsupport::ResidentMegabytes(::getpid()), 0.0);
    EXPECT_GE(testsupport::CpuSeconds(::getpid()), 0.0);

    const int before = testsupport::OpenDescriptors(::getpid());
    const int extra = ::dup(STDERR_FILENO);
    EXPECT_EQ(testsupport::OpenDescriptors(::getpid()), before + 1);
    ::close(extra);

    int gone = -1;
    {
        ChildProcess child;
        ASSERT_TRUE(StartShell(child, "exit 0"));
        EXPECT_EQ(child.WaitForExit(), 0);
        gone = child.Pid();
    }
    EXPECT_FALSE(testsupport::SampleProcess(gone, sample));
    EXPECT_EQ(testsupport::ResidentMegabytes(gone), -1.0);
    EXPECT_EQ(testsupport::CpuSeconds(gone), -1.0);
    EXPECT_EQ(testsupport::ScheduledCpuSeconds(gone), -1.0);
    EXPECT_EQ(testsupport::OpenDescriptors(gone), -1);
}

// The scheduler's count follows the work done: work that /proc/PID/stat sees as five of its
// 10 ms ticks shows in the finer count too (the coarse one samples at its ticks and may count
// a busy machine's neighbouring work to us: half of it is enough to tell the two apart from a
// count in other units or one that does not move).
TEST(ProcessSample, ScheduledCpuCountsWorkDone) {
    const double scheduledBefore = testsupport::ScheduledCpuSeconds(::getpid());
    const double ticksBefore = testsupport::CpuSeconds(::getpid());
    ASSERT_GE(scheduledBefore, 0.0);
    volatile unsigned long long sink = 0;
    while (testsupport::CpuSeconds(::getpid()) - ticksBefore < 0.05) {
        for (int i = 0; i < 100000; ++i)
            sink = sink + static_cast<unsigned long long>(i);
    }
    EXPECT_GE(testsupport::ScheduledCpuSeconds(::getpid()) - scheduledBefore, 0.025);
}

}  // namespace
