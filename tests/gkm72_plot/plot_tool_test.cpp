// gkm72-plot as a user runs it, on data files made by the program's own line writer: the axes
// it draws fit the samples of every file (read back from --print-ranges and the pictures'
// sizes and texts, not from pixels), and a command line or a file it cannot plot gets one line
// and its exit code.
#include "recorded_lines.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/tool_process.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;
using gkm72plottest::EpochSeconds;
using gkm72plottest::Samples;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class PlotTool : public ::testing::Test {
protected:
    std::string Path(const std::string &name) const { return folder_.Path(name).string(); }
    std::string Write(const std::string &name, const std::string &bytes) const {
        testsupport::WriteBytes(Path(name), bytes);
        return Path(name);
    }
    static ToolRun Plot(const std::vector<std::string> &arguments,
                        const std::map<std::string, std::string> &environment = {}) {
        testsupport::ToolProcess tool;
        ToolRun run;
        if (!tool.StartTool("gkm72-plot", arguments, {.environment = environment})) return run;
        run.out = tool.ReadRest();
        run.exitCode = tool.WaitForExit();
        run.err = tool.Stderr();
        return run;
    }

    testsupport::ScratchFolder folder_{"gkm72-plot"};
};

// Pulls the two numbers out of "<label>: <a> to <b>..." on the tool's stdout.
bool AxisOf(const std::string &out, const std::string &label, double &from, double &to) {
    const std::size_t at = out.find(label + ": ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at + label.size() + 2, "%lf to %lf", &from, &to) == 2;
}

TEST_F(PlotTool, TheAxesFitTheSamplesOfEveryFile) {
    // 12:00:00 to 12:09:59 from the PC's clock, 412.4 up to 987.4; 12:05:00 to 12:19:59 from the
    // module's, -5 up to 84.9. A line that is no sample is skipped and said.
    const std::string pc =
        Write("pc_2D1C0F8A.Txt", Samples(false, 12 * 3600, 600, 412.4f, 1.0f) + "\nnot a sample" +
                                     Samples(false, 12 * 3600 + 599, 1, 400.f, 0));
    const std::string module =
        Write("module_44332211.Txt", Samples(true, 12 * 3600 + 300, 900, -5.0f, 0.1f));
    const ToolRun run = Plot({pc, module, "--print-ranges", "--png", Path("plot.png"), "--width",
                              "640", "--height", "320", "--svg", Path("plot.svg")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    double first = 0, last = 0, least = 0, greatest = 0;
    ASSERT_TRUE(AxisOf(run.out, "time axis", first, last)) << run.out;
    EXPECT_EQ(first, static_cast<double>(EpochSeconds(2026, 12, 15, 12, 0, 0)));
    EXPECT_EQ(last, static_cast<double>(EpochSeconds(2026, 12, 15, 12, 19, 59)));
    EXPECT_NE(run.out.find("(15-12-2026 12:00:00 to 15-12-2026 12:19:59)"), std::string::npos)
        << run.out;
    ASSERT_TRUE(AxisOf(run.out, "value axis", least, greatest)) << run.out;
    // Every value in view, with no more than a tenth of the span to spare at either end.
    const double span = 1011.4 - (-5.0);
    EXPECT_LE(least, -5.0);
    EXPECT_GE(least, -5.0 - span / 10);
    EXPECT_GE(greatest, 1011.4);
    EXPECT_LE(greatest, 1011.4 + span / 10);
    EXPECT_NE(run.out.find(pc + ": 601 samples, 1 lines skipped, time " +
                           std::to_string(EpochSeconds(2026, 12, 15, 12, 0, 0)) + " to " +
                           std::to_string(EpochSeconds(2026, 12, 15, 12, 9, 59)) +
                           ", value 400 to 1011.4"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(module + ": 900 samples, 0 lines skipped"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("gkm72-plot: " + pc + ": 1 line was not a sample, skipped"),
              std::string::npos)
        << run.err;

    const QImage png(QString::fromStdString(Path("plot.png")));
    EXPECT_EQ(png.width(), 640);
    EXPECT_EQ(png.height(), 320);
    // The SVG's texts: the legend names each file with its samples; the time axis is labelled
    // with clock times of the range and the date.
    const std::string svg = testsupport::ReadBytes(Path("plot.svg"));
    for (const std::string text :
         {">pc_2D1C0F8A.Txt (601 samples)<", ">module_44332211.Txt (900 samples)<", ">12:10",
          ">15-12-2026<"}) {
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(svg.find(">11:"), std::string::npos) << "a tick before the first sample";
    EXPECT_EQ(svg.find(">12:25"), std::string::npos) << "a tick after the last sample";
}

TEST_F(PlotTool, WhatCannotBePlottedIsSaidInOneLineWithItsExitCode) {
    const std::string good = Write("good.Txt", Samples(false, 3600, 10, 1.0f, 1.0f));
    const std::string other = Write("other.dan", "#TYP 1\n#DANE 2x1\n#1.5;2.5\n");
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        int exitCode;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{Path("missing.Txt"), "--png", Path("a.png")},
         {},
         1,
         "gkm72-plot: " + Path("missing.Txt") + ": cannot open: No such file or directory\n"},
        {{good, other, "--png", Path("a.png")},
         {},
         1,
         "gkm72-plot: " + other + ": not a recorded data file (3 lines, none of them a sample)\n"},
        {{good, "--png", Path("no folder/a.png")},
         {},
         1,
         "gkm72-plot: " + Path("no folder/a.png") + ": cannot write the picture\n"},
        {{good, "--frobnicate"}, {}, 2, "gkm72-plot: unknown option --frobnicate (see --help)\n"},
        {{"--png", Path("a.png")}, {}, 2, "gkm72-plot: FILE is required (see --help)\n"},
        {{good, "--width", "8"},
         {},
         2,
         "gkm72-plot: --width: expected pixels from 16 to 16384, not \"8\" (see --help)\n"},
        {{good},
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         3,
         "gkm72-plot: no display for a window (use --png or --svg, or set DISPLAY)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        const ToolRun run = Plot(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("a.png"))) << "a picture despite a fault";
}

}  // namespace
