// Reading a large type 1 data file with its progress popup up: the time a user waits.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "support/figures.h"
#include "support/stats.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;

// Seconds of each read of the last run, and whether every read read every row.
std::vector<double> readSeconds;
bool allRowsRead = true;

std::string WriteDataFile(int rows) {
    char dir[] = "/tmp/gkm72-bench-XXXXXX";
    const std::string path = std::string(mkdtemp(dir)) + "/large.dan";
    std::FILE *file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "#TYP 1\n#DANE 2x%d\n", rows);
    for (int i = 0; i < rows; ++i) {
        std::fprintf(file, "#%d;%.3f\n", i, i * 0.125);
    }
    std::fclose(file);
    return path;
}

// Removes the file and the folder made for it.
void RemoveDataFile(const std::string &path) {
    std::remove(path.c_str());
    std::remove(path.substr(0, path.find_last_of('/')).c_str());
}

void BM_ReadType1File(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string path = WriteDataFile(rows);
    std::vector<double> x(rows), y(rows);
    double *columns[] = {x.data(), y.data()};
    int read = 0;
    readSeconds.clear();
    allRowsRead = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", rows, 2, columns, &read);
        readSeconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        allRowsRead = allRowsRead && read == rows;
    }
    if (read != rows) {
        state.SkipWithError("the reader did not read every row");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    RemoveDataFile(path);
}
BENCHMARK(BM_ReadType1File)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file read bare: fgets and two strtod a line, nothing else.
double BareReadSeconds(const std::string &path, int rows) {
    std::vector<double> x(rows), y(rows);
    const auto start = std::chrono::steady_clock::now();
    std::FILE *file = std::fopen(path.c_str(), "r");
    char line[600];
    int row = 0;
    while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] != '#' || line[1] < '0' || line[1] > '9' || row >= rows) continue;
        char *rest = nullptr;
        x[row] = std::strtod(line + 1, &rest);
        y[row] = std::strtod(rest + 1, nullptr);
        ++row;
    }
    if (file != nullptr) std::fclose(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return row == rows ? seconds : -1.0;
}

void ReportReader() {
    const char *what = "type 1 data file of 100,000 two-column rows, read with its progress popup";
    if (readSeconds.empty() || !allRowsRead) {
        bench::ReportFigure({"7", what, "-", "the reader did not read every row", "< 0.3 s",
                             bench::Verdict::NotMeasured});
        return;
    }
    const double median = bench::Median(readSeconds);
    const std::string path = WriteDataFile(kRows);
    std::vector<double> bare;
    for (int i = 0; i < 5; ++i)
        bare.push_back(BareReadSeconds(path, kRows));
    RemoveDataFile(path);
    const double bareMedian = bench::Median(bare);
    bench::ReportFigure(
        {"7", what, bench::Text("%.1f ms (median of %zu reads)", median * 1e3, readSeconds.size()),
         bareMedian > 0 ? bench::Text("%.0f rows/s; the same file read bare (fgets, two strtod "
                                      "a line) %.1f ms",
                                      kRows / median, bareMedian * 1e3)
                        : bench::Text("%.0f rows/s", kRows / median),
         "< 0.3 s", bench::VerdictOf(median < 0.3)});
}

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitUserInterface(argc, argv);
    ScriptPopups(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportReader();
    return 0;
}
