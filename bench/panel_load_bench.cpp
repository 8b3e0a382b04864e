// Loading a meter's preview panel: the program creates one on the fly when a meter first reports.
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void BM_LoadPreviewPanel(benchmark::State &state) {
    char dir[kMaxPathLen] = {};
    GetProjectDir(dir);
    const std::string file = std::string(dir) + "/GKM72_G.uir";
    for (auto _ : state) {
        const int panel = LoadPanel(0, file.c_str(), 2);
        if (panel <= 0) {
            state.SkipWithError("the preview panel did not load");
            break;
        }
        state.PauseTiming();
        DiscardPanel(panel);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPreviewPanel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitUserInterface(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
