// The test mode is made only when its environment asks for it: an ordinary run, and one whose
// variables say nothing usable, has nobody watching it.
#include "app/test_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct EnvironmentCase {
    const char *name;
    std::optional<std::string> report;         // $GKM72_TEST_REPORT, unset when empty
    std::optional<std::string> showAndRecord;  // $GKM72_TEST_SHOW_AND_RECORD
    bool made;
    std::optional<std::string> showAlarms = std::nullopt;  // $GKM72_TEST_SHOW_ALARMS
};

class TestModeEnvironment : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    void TearDown() override {
        ::unsetenv("GKM72_TEST_REPORT");
        ::unsetenv("GKM72_TEST_SHOW_AND_RECORD");
        ::unsetenv("GKM72_TEST_SHOW_ALARMS");
    }
    static void Set(const char *variable, const std::optional<std::string> &value) {
        if (value) {
            ::setenv(variable, value->c_str(), 1);
        } else {
            ::unsetenv(variable);
        }
    }
};

TEST_P(TestModeEnvironment, IsMadeOnlyWhenAVariableAsksForSomething) {
    const EnvironmentCase &c = GetParam();
    Set("GKM72_TEST_REPORT", c.report);
    Set("GKM72_TEST_SHOW_AND_RECORD", c.showAndRecord);
    Set("GKM72_TEST_SHOW_ALARMS", c.showAlarms);
    EXPECT_EQ(TestModeFromEnvironment() != nullptr, c.made);
}

const EnvironmentCase kEnvironments[] = {
    {"Neither", std::nullopt, std::nullopt, false},
    {"EmptyReport", "", std::nullopt, false},
    {"Report", "/tmp/report.txt", std::nullopt, true},
    {"ShowAndRecordAfterThree", std::nullopt, "3", true},
    {"ShowAndRecordAfterNone", std::nullopt, "0", false},
    {"ShowAndRecordNotANumber", std::nullopt, "soon", false},
    {"ShowAndRecordNegative", std::nullopt, "-2", false},
    {"Both", "/tmp/report.txt", "3", true},
    {"ShowAlarmsAfterThree", std::nullopt, std::nullopt, true, "3"},
    {"ShowAlarmsAfterNone", std::nullopt, std::nullopt, false, "0"},
};

INSTANTIATE_TEST_SUITE_P(Variables, TestModeEnvironment, ::testing::ValuesIn(kEnvironments),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
