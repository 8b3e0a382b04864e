// Reading a large type 1 data file with its progress popup up: the time a user waits.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

void BM_ReadType1File(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string path = WriteDataFile(rows);
    std::vector<double> x(rows), y(rows);
    double *columns[] = {x.data(), y.data()};
    int read = 0;
    for (auto _ : state) {
        KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", rows, 2, columns, &read);
    }
    if (read != rows) {
        state.SkipWithError("the reader did not read every row");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadType1File)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitUserInterface(argc, argv);
    ScriptPopups(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
