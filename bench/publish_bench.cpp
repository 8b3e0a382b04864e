// Publishing at scale: N stations (1, 10, 50), each its own process running the publishing path
// alone (bench/publish_station: spool, sender, MQTT client, as gkm72 runs them) at 100 records a
// second, against one local mosquitto broker, and one subscriber to everything. Per N: the
// messages a second delivered end to end, the time from a record's taking to its arrival at the
// subscriber (median and 99th percentile; the message's own time, in milliseconds), and the CPU
// a message costs the stations and the broker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "support/figures.h"
#include "support/stats.h"
#include "support/timing.h"
#include "tests/support/child_process.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/process_sample.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tool_process.h"

namespace {

constexpr double kRatePerStation = 100.0;
constexpr double kSeconds = 10.0;
constexpr long kRecordsPerStation = static_cast<long>(kRatePerStation * kSeconds);

struct ScaleRun {
    int stations = 0;
    std::string failure;
    long delivered = 0;  // record messages at the subscriber, repeats left out
    long expected = 0;
    double seconds = 0.0;  // first record taken to last one delivered
    double medianMs = 0.0;
    double p99Ms = 0.0;
    double stationCpuSeconds = 0.0;
    double brokerCpuSeconds = 0.0;
};
std::vector<ScaleRun> runs;

// "2026-12-16T07:50:12.250Z" as seconds since 1970 (UTC).
double IsoSeconds(const std::string &text) {
    std::tm parts{};
    int millis = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis) != 7) {
        return std::nan("");
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<double>(timegm(&parts)) + millis / 1000.0;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

void RunStations(int stations, ScaleRun &run) {
    run = {};
    run.stations = stations;
    testsupport::ScratchFolder scratch("gkm72-publish-bench");
    testsupport::MosquittoBroker broker;
    // A subscriber that takes everything is the measuring instrument here: the broker queues for
    // it without a bound, so that what it counts is what the stations delivered.
    if (!broker.Start(scratch.Path("broker"),
                      {.moreConfiguration = "max_queued_messages 0\nmax_inflight_messages 0\n"})) {
        run.failure = "the broker did not start: " + broker.Problem();
        return;
    }
    testsupport::MqttSubscriber collector;
    if (!collector.Subscribe(broker.Port(), "gkm72/+/+/record")) {
        run.failure = "the subscriber did not connect: " + collector.Problem();
        return;
    }
    const double brokerCpuBefore = testsupport::ScheduledCpuSeconds(broker.Pid());
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    const double start = WallSeconds();
    for (int s = 0; s < stations; ++s) {
        auto child = std::make_unique<testsupport::ChildProcess>();
        const std::string name = "BENCH" + std::to_string(1000 + s);
        if (!child->Start(testsupport::BinDir() + "/publish-station",
                          {std::to_string(broker.Port()), name, std::to_string(kRecordsPerStation),
                           std::to_string(kRatePerStation),
                           scratch.Path("spool-" + name).string()})) {
            run.failure = "a station did not start";
            return;
        }
        children.push_back(std::move(child));
    }
    for (auto &child : children) {
        double cpu = 0.0;
        if (child->WaitForExit(std::chrono::seconds(120), &cpu) != 0) {
            run.failure = "a station did not deliver everything";
        }
        run.stationCpuSeconds += cpu;
    }
    // What a station costs that takes no record (its start, connection and end), so that the
    // figure a message is the messages' own.
    testsupport::ChildProcess idle;
    double idleCpu = 0.0;
    if (idle.Start(testsupport::BinDir() + "/publish-station",
                   {std::to_string(broker.Port()), "IDLE", "0", "1",
                    scratch.Path("spool-idle").string()})) {
        idle.WaitForExit(std::chrono::seconds(60), &idleCpu);
    }
    run.stationCpuSeconds = std::max(0.0, run.stationCpuSeconds - idleCpu * stations);
    run.expected = static_cast<long>(stations) * kRecordsPerStation;
    const std::vector<testsupport::ReceivedMessage> messages =
        collector.WaitFor(static_cast<std::size_t>(run.expected), std::chrono::seconds(30));
    run.brokerCpuSeconds = testsupport::ScheduledCpuSeconds(broker.Pid()) - brokerCpuBefore;

    std::vector<double> latencies;
    std::vector<std::string> seen;
    double lastArrival = start;
    for (const testsupport::ReceivedMessage &message : messages) {
        const auto json = nlohmann::json::parse(message.payload, nullptr, false);
        if (json.is_discarded()) continue;
        seen.push_back(json.value("coordinator", "") + "/" +
                       std::to_string(json.value("time_code", 0L)));
        const double taken = IsoSeconds(json.value("time", ""));
        latencies.push_back((message.arrivedAt - taken) * 1000.0);
        lastArrival = std::max(lastArrival, message.arrivedAt);
    }
    std::sort(seen.begin(), seen.end());
    run.delivered = static_cast<long>(std::unique(seen.begin(), seen.end()) - seen.begin());
    run.seconds = lastArrival - start;
    run.medianMs = Percentile(latencies, 0.5);
    run.p99Ms = Percentile(latencies, 0.99);
    if (run.failure.empty() && run.delivered != run.expected) {
        run.failure = bench::Text("%ld of %ld records arrived", run.delivered, run.expected);
    }
}

void BM_PublishStations(benchmark::State &state) {
    ScaleRun run;
    for (auto _ : state) {
        RunStations(static_cast<int>(state.range(0)), run);
        state.SetIterationTime(run.seconds);
    }
    if (!run.failure.empty()) state.SkipWithError(run.failure.c_str());
    state.counters["msgs/s"] = run.seconds > 0 ? run.delivered / run.seconds : 0.0;
    state.counters["p50_ms"] = run.medianMs;
    state.counters["p99_ms"] = run.p99Ms;
    runs.push_back(run);
}
BENCHMARK(BM_PublishStations)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void Report() {
    for (const ScaleRun &run : runs) {
        const std::string what = bench::Text(
            "publishing, %d station%s at %.0f records/s each to one local mosquitto broker: "
            "messages/s delivered end to end, latency record to subscriber",
            run.stations, run.stations == 1 ? "" : "s", kRatePerStation);
        if (!run.failure.empty()) {
            bench::ReportFigure({"8", what, "-", run.failure, "every record delivered",
                                 bench::Verdict::NotMeasured});
            continue;
        }
        const double perMessageUs = 1e6 / static_cast<double>(run.delivered);
        bench::ReportFigure(
            {"8", what,
             bench::Text("%.0f messages/s; latency median %.1f ms, 99th percentile %.1f ms",
                         run.delivered / run.seconds, run.medianMs, run.p99Ms),
             bench::Text("%ld of %ld records delivered; CPU a message: stations %.1f us "
                         "(less a station's own start and end), broker %.1f us",
                         run.delivered, run.expected, run.stationCpuSeconds * perMessageUs,
                         run.brokerCpuSeconds * perMessageUs),
             "every record delivered", bench::VerdictOf(run.delivered == run.expected)});
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report();
    return 0;
}
