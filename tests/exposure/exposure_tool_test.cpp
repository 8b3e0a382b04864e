// gkm72-exposure as the safety officer runs it, on data files written here in the form gkm72
// records them (a record is eight lines of one time: "\nDD-MM-YYYY\tHH:MM:SS \t<value> \t<byte>
// \t"): the worked examples of the limits' documents with --json, days and shifts, a gap whose
// hold needs the file's final median, and the exit status of a file or command line it refuses.
#include "tests/support/scratch_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/tool_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kHour = 3600;

// Records every `step` seconds for `seconds` from `start` (seconds after 15 December 2026
// 00:00, the next days following), eight lines each at `ppm`.
std::string Records(int start, int seconds, int step, double ppm) {
    std::string lines;
    char line[96];
    for (int t = start; t < start + seconds; t += step) {
        const int second = t % 86400;
        for (int k = 0; k < 8; ++k) {
            std::snprintf(line, sizeof line, "\n%02d-12-2026\t%02d:%02d:%02d \t%.1f \t%d \t",
                          15 + t / 86400, second / 3600, second / 60 % 60, second % 60, ppm, k);
            lines += line;
        }
    }
    return lines;
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<json> lines;
};

class ExposureTool : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = folder_.Path(name).string();
        testsupport::WriteBytes(path, bytes);
        return path;
    }
    static ToolRun Exposure(const std::vector<std::string> &arguments) {
        testsupport::ToolProcess tool;
        ToolRun run;
        if (!tool.StartTool("gkm72-exposure", arguments)) return run;
        run.out = tool.ReadRest();
        run.exitCode = tool.WaitForExit();
        run.err = tool.Stderr();
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("{")) run.lines.push_back(json::parse(line));
        }
        return run;
    }

    testsupport::ScratchFolder folder_{"gkm72-exposure"};
};

TEST_F(ExposureTool, ReproducesTheWorkedExamples) {
    struct Case {
        const char *name;
        std::string records;
        std::vector<std::string> options;
        json expected;  // fields that must be as given
    };
    const std::vector<Case> cases = {
        // OSHA's: 2 h at 150 ppm, 2 h at 75, 4 h at 50 is an 8-h TWA of 81.25 ppm.
        {"osha",
         Records(8 * kHour, 2 * kHour, 60, 150) + Records(10 * kHour, 2 * kHour, 60, 75) +
             Records(12 * kHour, 4 * kHour, 60, 50),
         {"--profile", "osha"},
         {{"day", "2026-12-15"},
          {"profile", "osha"},
          {"twa_ppm", 81.25},
          {"covered_s", 28800.0},
          {"peak_ppm", 150.0},
          {"twa_limit_ppm", 5000.0},
          {"stel_limit_ppm", nullptr},
          {"twa_exceeded", false},
          {"stel_exceeded", nullptr}}},
        // Five minutes at 600 ppm in clean air: 600 × 5 / 15 = 200 ppm over 15 minutes.
        {"stel",
         Records(9 * kHour, kHour, 60, 0) + Records(10 * kHour, 300, 60, 600) +
             Records(10 * kHour + 300, kHour, 60, 0),
         {"--stel-limit", "150"},
         {{"profile", "eh40"},
          {"stel_max_ppm", 200.0},
          {"stel_max_end", "10:05:00"},
          {"stel_limit_ppm", 150.0},
          {"stel_exceeded", true},
          {"twa_exceeded", false}}},
        // EH40 takes the day as one 8-h exposure: 10 h at 6 ppm is 7.5 ppm.
        {"eh40",
         Records(7 * kHour, 10 * kHour, 30, 6),
         {"--gas", "n2o"},
         {{"gas", "n2o"},
          {"profile", "eh40"},
          {"twa_basis", "8h"},
          {"twa_ppm", 7.5},
          {"twa_limit_ppm", 100.0},
          {"stel_limit_ppm", nullptr},
          {"covered_s", 36000.0}}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back("--json");
        arguments.push_back(Write(std::string(c.name) + "_2D1C0F8A.Txt", c.records));
        const ToolRun run = Exposure(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        ASSERT_EQ(run.lines.size(), 1u) << c.name << ": " << run.out;
        for (const auto &[key, value] : c.expected.items()) {
            ASSERT_TRUE(run.lines[0].contains(key)) << c.name << ": " << key;
            EXPECT_EQ(run.lines[0][key], value) << c.name << ": " << key << " in " << run.out;
        }
        EXPECT_EQ(run.lines[0]["file"], arguments.back());
    }
}

TEST_F(ExposureTool, ReportsEachDayOrShiftOfEachFile) {
    // 20:00 to 08:00 at 40 ppm of nitrous oxide, under NIOSH's 25 ppm over the time exposed.
    const std::string night = Write("night_44332211.Txt", Records(20 * kHour, 12 * kHour, 60, 40));
    const ToolRun days = Exposure({"--json", "--gas", "n2o", "--profile", "niosh", night, night});
    ASSERT_EQ(days.exitCode, 0) << days.err;
    ASSERT_EQ(days.lines.size(), 4u) << days.out;  // two days, twice
    EXPECT_EQ(days.lines[0]["day"], "2026-12-15");
    EXPECT_EQ(days.lines[0]["covered_s"], 4.0 * kHour);
    EXPECT_EQ(days.lines[1]["day"], "2026-12-16");
    EXPECT_EQ(days.lines[1]["covered_s"], 8.0 * kHour);
    for (const json &line : days.lines) {
        EXPECT_EQ(line["twa_basis"], "time-exposed");
        EXPECT_EQ(line["twa_ppm"], 40.0);
        EXPECT_EQ(line["twa_exceeded"], true);
    }
    const ToolRun shift = Exposure({"--json", "--shift", "22:00-06:00", night});
    ASSERT_EQ(shift.exitCode, 0) << shift.err;
    ASSERT_EQ(shift.lines.size(), 1u) << shift.out;
    EXPECT_EQ(shift.lines[0]["day"], "2026-12-15");
    EXPECT_EQ(shift.lines[0]["window"], "22:00-06:00");
    EXPECT_EQ(shift.lines[0]["covered_s"], 8.0 * kHour);
    EXPECT_EQ(shift.lines[0]["twa_ppm"], 40.0);

    const ToolRun table = Exposure({night});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("2026-12-16"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("within limits"), std::string::npos) << table.out;
}

TEST_F(ExposureTool, AnEarlyGapIsHeldForTheFilesMedianInterval) {
    // Two records 10 s apart, a pause of 990 s, then a record a minute for two hours: the first
    // gap holds for the file's median, 60 s, though the median so far was 10.
    const std::string file =
        Write("gap_2D1C0F8A.Txt", Records(0, 20, 10, 100) + Records(1000, 2 * kHour, 60, 100));
    const ToolRun run = Exposure({"--json", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.out;
    EXPECT_EQ(run.lines[0]["covered_s"], 10.0 + 60.0 + 2.0 * kHour);
}

TEST_F(ExposureTool, ARecordStraddlingASecondIsStillOneRecord) {
    // The program reads its clock for each line, so a record's eight lines may fall on two
    // seconds. Three samples at 600 ppm and five at 0, a record a minute for an hour: spread
    // over the minute the average is 600 × 3 / 8 = 225 ppm; taken as two records of one
    // second and 59 it would be 10.
    std::string records;
    char line[96];
    for (int t = 0; t < kHour; t += 60) {
        for (int k = 0; k < 8; ++k) {
            const int second = t + (k < 3 ? 0 : 1);
            std::snprintf(line, sizeof line, "\n15-12-2026\t%02d:%02d:%02d \t%.1f \t%d \t",
                          second / 3600, second / 60 % 60, second % 60, k < 3 ? 600.0 : 0.0, k);
            records += line;
        }
    }
    const ToolRun run = Exposure({"--json", Write("split_2D1C0F8A.Txt", records)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.out;
    EXPECT_EQ(run.lines[0]["exposed_average_ppm"], 225.0);
    EXPECT_EQ(run.lines[0]["covered_s"], 1.0 * kHour);
}

TEST_F(ExposureTool, AFileItCannotReportEndsWithOne) {
    const std::string good = Write("good_2D1C0F8A.Txt", Records(0, kHour, 60, 10));
    struct Case {
        const char *name;
        std::string path;
        const char *said;
    };
    const std::vector<Case> cases = {
        {"missing", folder_.Path("missing.Txt").string(), "cannot open"},
        {"no samples", Write("words.Txt", "a shopping list\nmilk\n"), "not a recorded data file"},
        {"empty", Write("empty.Txt", ""), "no recorded samples"},
    };
    for (const Case &c : cases) {
        const ToolRun run = Exposure({"--json", c.path, good});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.err.find("gkm72-exposure: " + c.path + ": " + c.said), std::string::npos)
            << c.name << ": " << run.err;
        ASSERT_EQ(run.lines.size(), 1u) << c.name << ": the good file is still reported";
        EXPECT_EQ(run.lines[0]["file"], good);
    }
}

TEST_F(ExposureTool, ABadCommandLineEndsWithTwo) {
    const std::string good = Write("good_2D1C0F8A.Txt", Records(0, kHour, 60, 10));
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--profile", "who", good},
        {"--gas", "h2s", good},
        {"--shift", "25:00-06:00", good},
        {"--gap", "0", good},
        {"--twa-limit", "-5", good},
        {"--stel-limit", "x", good},
        {"--json=yes", good},
    };
    for (const auto &arguments : commandLines) {
        const ToolRun run = Exposure(arguments);
        EXPECT_EQ(run.exitCode, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(run.err.find("(see --help)"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
