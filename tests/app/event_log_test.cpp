// The station's event log: each line on stderr and, with its date and time, in the file beside
// the configuration, which starts anew when it has grown to 1 MiB.
#include "app_test_support.h"

#include "app/event_log.h"
#include "narzed/KVNarzed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;

class EventLog : public apptest::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
        Fun_OpenEventLog();
    }
    std::filesystem::path LogFile() const { return DataFolder() / "GKM72 events.log"; }
};

TEST_F(EventLog, EachLineGoesToStderrAndWithItsTimeToTheFile) {
    EXPECT_EQ(Fun_EventLogPath(), "C:\\ProgramData\\KALVERO SoftWare Data\\GKM72 events.log");
    testing::internal::CaptureStderr();
    Fun_LogEvent("line lost: %s", "/dev/ttyUSB0");
    Fun_LogEvent("line restored after %d attempts", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gkm72: line lost: /dev/ttyUSB0\ngkm72: line restored after 3 attempts\n");
    const std::vector<std::string> lines = SplitLines(ReadBytes(LogFile()));
    ASSERT_EQ(lines.size(), 2u);
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, stamped)) << lines[0];
    EXPECT_EQ(match[1], "line lost: /dev/ttyUSB0");
    ASSERT_TRUE(std::regex_match(lines[1], match, stamped)) << lines[1];
    EXPECT_EQ(match[1], "line restored after 3 attempts");
}

TEST_F(EventLog, AFullFileMakesWayForANewOneAndIsKeptOnce) {
    const std::string full(1 << 20, 'x');
    WriteBytes(LogFile().string() + ".1", "the oldest\n");
    WriteBytes(LogFile(), full);
    testing::internal::CaptureStderr();
    Fun_LogEvent("after the turn");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(LogFile().string() + ".1"), full);
    const std::vector<std::string> lines = SplitLines(ReadBytes(LogFile()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" after the turn"), std::string::npos);
}

}  // namespace
