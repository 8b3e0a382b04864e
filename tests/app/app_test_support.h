// Shared by the program's tests: a scratch drive root per test, the settings and tables put back
// to their start values, the user interface started once with popups answered by script, and
// small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

// Starts the user interface once per process (offscreen in the test runs).
void StartUserInterface();

// The five settings and the associations table as a fresh program has them.
void ResetProgramState();

// A scratch folder of its own per test holding $KVNET_DRIVES, with drive c and its ProgramData
// folder as a Windows machine has them. The Windows version is the default (6.1) unless a test
// sets $KVNET_WINVER; both variables are put back afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path below the scratch folder.
    std::filesystem::path Scratch(const std::string &relative = {}) const;
    // Where "C:\<relative>" lies (relative with slashes).
    std::filesystem::path DriveC(const std::string &relative = {}) const;
    // The family's shared data folder on Windows 6.x ("C:\ProgramData\KALVERO SoftWare Data").
    std::filesystem::path DataFolder() const;
    static void SetWindowsVersion(const char *version);

private:
    std::filesystem::path scratch_;
    std::string previousDrives_;
    bool hadDrives_ = false;
};

std::string ReadBytes(const std::filesystem::path &path);
void WriteBytes(const std::filesystem::path &path, const std::string &bytes);
// The lines of `text` split at "\n" (a last line end gives no extra empty line).
std::vector<std::string> SplitLines(const std::string &text);

}  // namespace apptest
