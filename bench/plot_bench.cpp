// gkm72-plot drawing a recorded data file of ten million lines to PNG, timed against gnuplot
// drawing the same file to PNG in the same run (gnuplot parses the date and time columns), and
// gkm72-plot's peak memory for one million and ten million lines, which must not grow with the
// file. The files are made with the program's own line writer, a record of eight lines a second.
#include "support/figures.h"
#include "support/recorded_files.h"
#include "support/stats.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tool_process.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr long kLongFile = 10'000'000;
constexpr long kShortFile = 1'000'000;
using bench::RunTimed;
using bench::Timed;
using bench::Warm;
using bench::WriteRecordedFile;

Timed Gkm72Plot(const std::string &file, const std::string &png) {
    return RunTimed(testsupport::BuildProgram("gkm72-plot"),
                    {file, "--png", png, "--width", "1200", "--height", "600"});
}

// gnuplot reads the date and the time as one time column ("%d-%m-%Y %H:%M:%S" spans the first
// two blank-separated columns), the value as the third.
Timed Gnuplot(const testsupport::ScratchFolder &folder, const std::string &file) {
    const std::string script = folder.Path("plot.gp").string();
    std::ofstream(script) << "set terminal png size 1200,600\n"
                          << "set output '" << folder.Path("gnuplot.png").string() << "'\n"
                          << "set xdata time\n"
                          << "set timefmt '%d-%m-%Y %H:%M:%S'\n"
                          << "set format x '%d-%m %H:%M'\n"
                          << "plot '" << file << "' using 1:3 with lines title 'recorded'\n";
    return RunTimed("/usr/bin/gnuplot", {script});
}

}  // namespace

int main() {
    testsupport::ScratchFolder folder("gkm72-plot-bench");
    const std::string longFile = folder.Path("long_4DED8C98.Txt").string();
    const std::string shortFile = folder.Path("short_4DED8C98.Txt").string();
    const char *what = "gkm72-plot --png of a 10,000,000-line recorded file";
    if (!WriteRecordedFile(longFile, kLongFile) || !WriteRecordedFile(shortFile, kShortFile)) {
        bench::ReportFigure({"plot1", what, "-", "the recorded files could not be written",
                             ">= 10 times faster than gnuplot", bench::Verdict::NotMeasured});
        return 0;
    }
    Warm(longFile);
    Warm(shortFile);
    std::vector<double> oursWall;
    std::vector<double> oursCpu;
    Timed last;
    for (int i = 0; i < 3; ++i) {
        last = Gkm72Plot(longFile, folder.Path("ours.png").string());
        if (!last.ok) break;
        oursWall.push_back(last.seconds);
        oursCpu.push_back(last.cpuSeconds);
    }
    const Timed theirs = Gnuplot(folder, longFile);
    if (!last.ok || !theirs.ok) {
        bench::ReportFigure({"plot1", what, "-", !last.ok ? last.fault : theirs.fault,
                             ">= 10 times faster than gnuplot", bench::Verdict::NotMeasured});
    } else {
        // The verdict goes by processor time, which other work on the machine leaves alone;
        // the wall clock is shown beside it.
        const double cpu = bench::Median(oursCpu);
        const double wall = bench::Median(oursWall);
        const double cpuRatio = theirs.cpuSeconds / cpu;
        bench::ReportFigure(
            {"plot1", what,
             bench::Text("%.2f s CPU, %.2f s wall (medians of %zu runs)", cpu, wall,
                         oursWall.size()),
             bench::Text("gnuplot (png terminal, date and time parsed) %.1f s CPU, %.1f s wall: "
                         "%.1f times faster by CPU, %.1f by wall clock",
                         theirs.cpuSeconds, theirs.seconds, cpuRatio, theirs.seconds / wall),
             ">= 10 times faster than gnuplot", bench::VerdictOf(cpuRatio >= 10.0)});
    }

    const Timed small = Gkm72Plot(shortFile, folder.Path("short.png").string());
    const char *memory = "gkm72-plot's peak memory (RSS), 1,000,000 vs 10,000,000 lines";
    if (!small.ok || !last.ok) {
        bench::ReportFigure({"plot2", memory, "-", !small.ok ? small.fault : last.fault,
                             "no growth with the file", bench::Verdict::NotMeasured});
    } else {
        const double grown = static_cast<double>(last.peakKiB) / static_cast<double>(small.peakKiB);
        // A few hundred KiB either way is the allocator's, not the file's.
        bench::ReportFigure(
            {"plot2", memory, bench::Text("%.1f MiB for 10M lines", last.peakKiB / 1024.0),
             bench::Text("%.1f MiB for 1M lines: x%.3f", small.peakKiB / 1024.0, grown),
             "no growth with the file (within 1 MiB)",
             bench::VerdictOf(last.peakKiB - small.peakKiB <= 1024)});
    }
    return 0;
}
