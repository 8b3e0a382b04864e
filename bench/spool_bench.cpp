// The publishing path's own cost per record, without a broker: the record's JSON message, and
// the spool's Append + Next + Acknowledge of it (written through to its segment file, read back
// through the read handle, the cursor written about once a second). Live records go through
// the spool as the backlog does, so this is what every published record costs the program's
// thread before the network.
#include "publish/publish.h"
#include "support/figures.h"
#include "support/stats.h"
#include "tests/support/scratch_folder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Microseconds per record of each run of the last benchmark of each kind.
std::vector<double> spoolMicros;
std::vector<double> messageMicros;
bool spoolFailed = false;

publish::RecordFacts SomeRecord(unsigned timeCode) {
    publish::RecordFacts facts;
    facts.coordinatorSerial = "GK724001";
    facts.meterSerial = "0011223344556677";
    facts.meterShortSerial = "44556677";
    facts.label = "Hall 2, line 3";
    facts.address = 17;
    facts.gas = "CO2";
    facts.level = 3;
    facts.measuring = true;
    facts.time = 1797407412.25 + timeCode;
    facts.timeCode = timeCode;
    facts.samples = {785.1f, 782.3f, 781.0f, 780.4f, 779.9f, 779.5f, 779.2f, 779.0f};
    facts.average = 780.8;
    return facts;
}

void BM_RecordMessage(benchmark::State &state) {
    unsigned timeCode = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(publish::RecordMessage(SomeRecord(++timeCode)));
    }
}

// Append, Next and Acknowledge once per record, as while the broker keeps up.
void BM_SpoolAppendNextAcknowledge(benchmark::State &state) {
    testsupport::ScratchFolder folder("gkm72-bench-spool");
    std::string why;
    auto spool = publish::Spool::Open(folder.Path("spool").string(), 1L << 30, &why);
    if (spool == nullptr) {
        spoolFailed = true;
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string topic = publish::RecordTopic("gkm72", SomeRecord(0));
    const std::string payload = publish::RecordMessage(SomeRecord(0));
    publish::SpoolEntry entry;
    for (auto _ : state) {
        if (!spool->Append(topic, payload) || !spool->Next(&entry)) {
            spoolFailed = true;
            state.SkipWithError(spool->LastError().c_str());
            break;
        }
        spool->Acknowledge(entry.end);
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A backlog of `range(0)` records appended while the broker is away, then read and
// acknowledged, as after a reconnect; per record.
void BM_SpoolBacklog(benchmark::State &state) {
    const auto records = static_cast<int>(state.range(0));
    testsupport::ScratchFolder folder("gkm72-bench-spool");
    const std::string topic = publish::RecordTopic("gkm72", SomeRecord(0));
    const std::string payload = publish::RecordMessage(SomeRecord(0));
    for (auto _ : state) {
        std::string why;
        auto spool = publish::Spool::Open(folder.Path("spool").string(), 1L << 30, &why);
        publish::SpoolEntry entry;
        int read = 0;
        for (int i = 0; spool != nullptr && i < records; ++i)
            spool->Append(topic, payload);
        while (spool != nullptr && spool->Next(&entry)) {
            spool->Acknowledge(entry.end);
            ++read;
        }
        if (read != records) {
            spoolFailed = true;
            state.SkipWithError("the backlog did not come back whole");
            break;
        }
    }
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * records, benchmark::Counter::kIsRate);
}

// Keeps the time per iteration of each repetition, for the table.
class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double micros =
                run.GetAdjustedRealTime() * (run.time_unit == benchmark::kNanosecond ? 1e-3 : 1.0);
            if (run.benchmark_name().rfind("BM_RecordMessage", 0) == 0) {
                messageMicros.push_back(micros);
            } else if (run.benchmark_name().rfind("BM_SpoolAppendNextAcknowledge", 0) == 0) {
                spoolMicros.push_back(micros);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_RecordMessage)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_SpoolAppendNextAcknowledge)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_SpoolBacklog)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The message's own cost is measured beside it, so that a reader sees what the disk adds.
    const char *what = "a published record through the spool: Append + Next + Acknowledge";
    if (spoolFailed || spoolMicros.empty()) {
        bench::ReportFigure(
            {"spool1", what, "-", "the spool could not be used", "", bench::Verdict::NotMeasured});
        return 0;
    }
    const double spool = bench::Median(spoolMicros);
    bench::ReportFigure({"spool1", what,
                         bench::Text("%.2f us a record, %.0f records/s (median of %zu runs)", spool,
                                     1e6 / spool, spoolMicros.size()),
                         messageMicros.empty()
                             ? std::string("-")
                             : bench::Text("making the record's JSON message %.2f us",
                                           bench::Median(messageMicros)),
                         "", bench::Verdict::NoTarget});
    return 0;
}
