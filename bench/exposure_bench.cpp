// Alarms and exposure: one meter's evaluation per record (the exposure engine fed and every
// condition judged), next to the record path's own cost of making the record's eight data-file
// lines, in the same run; and gkm72-exposure on a recorded file of ten million lines against
// gkm72-plot reading the same file, with its peak memory for one and ten million lines, which
// must not grow with the file.
#include "app/app_state.h"
#include "app/data_file_lines.h"
#include "app/record_decoding.h"
#include "exposure/exposure.h"
#include "support/figures.h"
#include "support/recorded_files.h"
#include "support/stats.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tool_process.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr long kLongFile = 10'000'000;
constexpr long kShortFile = 1'000'000;
constexpr int kRecords = 1'000'000;
constexpr int kRounds = 5;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A meter reporting every 10 s for about four months: a wave around 4,500 ppm that crosses the
// high limit and falls back twice a day, so that the conditions change as they do in use.
double Ppm(int record, int sample) {
    return 4500.0 + 900.0 * std::sin((record * 8 + sample) / 34560.0 * 6.2831853) +
           static_cast<double>((record * 7919L + sample * 104729L) % 200) / 10.0;
}

// Seconds per record of MeterAlarms::Record; the transitions counted so that none is dropped.
double AlarmSecondsPerRecord(long &transitions) {
    exposure::MeterAlarms meter("2D1C0F8A", "bench",
                                exposure::ResolveAlarmLimits({}, "2D1C0F8A", exposure::Gas::Co2));
    std::array<double, 8> samples{};
    const exposure::Seconds start = 20788 * exposure::Seconds{86400};
    const auto begun = std::chrono::steady_clock::now();
    for (int r = 0; r < kRecords; ++r) {
        for (int k = 0; k < 8; ++k)
            samples[static_cast<std::size_t>(k)] = Ppm(r, k);
        transitions += static_cast<long>(meter.Record(start + 10 * r, samples).size());
    }
    return SecondsSince(begun) / kRecords;
}

// Seconds per record of its eight data-file lines, as recording makes them.
double LinesSecondsPerRecord(std::size_t &bytes) {
    MeterRecordFields fields{};
    const auto begun = std::chrono::steady_clock::now();
    for (int r = 0; r < kRecords; ++r) {
        fields.TimeDataCode = static_cast<unsigned>(86400 + r * 10 % 86400);
        for (int k = 0; k < kSamplesPerRecord; ++k)
            fields.SampleValue[k] = static_cast<float>(Ppm(r, k));
        bytes += Fun_DataFileLinesOfRecord(fields, TIME_SOURCE_MODULE).size();
    }
    return SecondsSince(begun) / kRecords;
}

void ReportPerRecord() {
    std::vector<double> alarm;
    std::vector<double> lines;
    long transitions = 0;
    std::size_t bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        alarm.push_back(AlarmSecondsPerRecord(transitions));
        lines.push_back(LinesSecondsPerRecord(bytes));
    }
    const double alarmMedian = bench::Median(alarm);
    const double linesMedian = bench::Median(lines);
    bench::ReportFigure(
        {"exposure1", "alarm and exposure evaluation of one record (8 samples, every condition)",
         bench::Text("%.3f µs a record (median of %d rounds of %d records, %ld transitions a "
                     "round)",
                     alarmMedian * 1e6, kRounds, kRecords, transitions / kRounds),
         bench::Text("the record path's own data-file lines of a record: %.3f µs (%.2f times "
                     "the alarms')",
                     linesMedian * 1e6, linesMedian / alarmMedian),
         "< 2 µs", bench::VerdictOf(alarmMedian < 2e-6 && transitions > 0)});
}

void ReportTool() {
    testsupport::ScratchFolder folder("gkm72-exposure-bench");
    const std::string longFile = folder.Path("long_4DED8C98.Txt").string();
    const std::string shortFile = folder.Path("short_4DED8C98.Txt").string();
    const char *what = "gkm72-exposure --json on a 10,000,000-line recorded file";
    const char *target = ">= 0.8 of gkm72-plot's rate";
    if (!bench::WriteRecordedFile(longFile, kLongFile) ||
        !bench::WriteRecordedFile(shortFile, kShortFile)) {
        bench::ReportFigure({"exposure2", what, "-", "the recorded files could not be written",
                             target, bench::Verdict::NotMeasured});
        return;
    }
    bench::Warm(longFile);
    bench::Warm(shortFile);
    const std::string exposureTool = testsupport::BuildProgram("gkm72-exposure");
    const std::string plotTool = testsupport::BuildProgram("gkm72-plot");
    std::vector<double> oursCpu, theirsCpu, oursWall, theirsWall;
    bench::Timed ours;
    bench::Timed theirs;
    // Taken in turns, so that a neighbour's burst of work falls on both.
    for (int i = 0; i < 3; ++i) {
        ours = bench::RunTimed(exposureTool, {"--json", longFile});
        theirs = bench::RunTimed(plotTool, {longFile, "--png", folder.Path("plot.png").string()});
        if (!ours.ok || !theirs.ok) break;
        oursCpu.push_back(ours.cpuSeconds);
        theirsCpu.push_back(theirs.cpuSeconds);
        oursWall.push_back(ours.seconds);
        theirsWall.push_back(theirs.seconds);
    }
    if (!ours.ok || !theirs.ok) {
        bench::ReportFigure({"exposure2", what, "-", !ours.ok ? ours.fault : theirs.fault, target,
                             bench::Verdict::NotMeasured});
    } else {
        const double cpu = bench::Median(oursCpu);
        const double plotCpu = bench::Median(theirsCpu);
        const double rate = plotCpu / cpu;  // our lines a second over plot's
        bench::ReportFigure(
            {"exposure2", what,
             bench::Text("%.2f s CPU, %.2f s wall (medians of %zu runs): %.1f M lines/s", cpu,
                         bench::Median(oursWall), oursCpu.size(), kLongFile / cpu / 1e6),
             bench::Text("gkm72-plot --png on the same file %.2f s CPU, %.2f s wall: %.2f of "
                         "its rate by CPU",
                         plotCpu, bench::Median(theirsWall), rate),
             target, bench::VerdictOf(rate >= 0.8)});
    }
    const bench::Timed small = bench::RunTimed(exposureTool, {"--json", shortFile});
    const char *memory = "gkm72-exposure's peak memory (RSS), 1,000,000 vs 10,000,000 lines";
    if (!small.ok || !ours.ok) {
        bench::ReportFigure({"exposure3", memory, "-", !small.ok ? small.fault : ours.fault,
                             "no growth with the file", bench::Verdict::NotMeasured});
    } else {
        bench::ReportFigure(
            {"exposure3", memory, bench::Text("%.1f MiB for 10M lines", ours.peakKiB / 1024.0),
             bench::Text("%.1f MiB for 1M lines: x%.3f", small.peakKiB / 1024.0,
                         static_cast<double>(ours.peakKiB) / static_cast<double>(small.peakKiB)),
             "no growth with the file (within 1 MiB)",
             bench::VerdictOf(ours.peakKiB - small.peakKiB <= 1024)});
    }
}

}  // namespace

int main() {
    ReportPerRecord();
    std::fflush(stdout);
    ReportTool();
    return 0;
}
