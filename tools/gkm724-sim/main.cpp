// gkm724-sim: a GKM724 coordinator with simulated VIR721 gas meters on a serial line, so the
// program and its tests run without the hardware. See --help.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "common/stop_signals.h"
#include "options.h"
#include "serial_line.h"
#include "serve_loop.h"
#include "sim_core/responder.h"

namespace {

gkm724sim::CivilTime LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return gkm724sim::CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour,        local.tm_min,     local.tm_sec};
}

void DescribeStart(const Options &options, const gkm724sim::Responder &responder,
                   const std::string &lineName) {
    const auto &config = options.sim.coordinator;
    std::fprintf(stderr,
                 "gkm724-sim: coordinator %u (serial %s) on %s, %zu meters, %g records/s each%s\n",
                 responder.GetCoordinator().Address(), config.serialText.c_str(), lineName.c_str(),
                 responder.GetCoordinator().Meters().size(), config.recordsPerSecond,
                 config.alwaysFull ? ", queue always full" : "");
    for (const auto &meter : responder.GetCoordinator().Meters()) {
        const auto &id = meter.Identity();
        std::fprintf(stderr, "gkm724-sim:   meter %016llX address %04X %s%s\n",
                     static_cast<unsigned long long>(id.serialNumber), id.shortAddress,
                     id.gas == gkm724sim::Gas::CO2 ? "CO2" : "N2O",
                     meter.Scripted() ? ", scripted values" : "");
    }
}

void DescribeEnd(const gkm724sim::Responder &responder) {
    const auto &line = responder.Counters();
    const auto &queue = responder.GetCoordinator().Counters();
    std::fprintf(stderr,
                 "gkm724-sim: %llu requests, %llu answered, %llu for other addresses, "
                 "%llu bad checksums, %llu malformed, %llu service frames (%llu answered); faults: "
                 "%llu dropped, %llu garbled, "
                 "%llu with noise, %llu late\n",
                 static_cast<unsigned long long>(line.requests),
                 static_cast<unsigned long long>(line.answered),
                 static_cast<unsigned long long>(line.notForUs),
                 static_cast<unsigned long long>(line.badChecksum),
                 static_cast<unsigned long long>(line.malformed),
                 static_cast<unsigned long long>(line.service),
                 static_cast<unsigned long long>(line.serviceAnswered),
                 static_cast<unsigned long long>(line.dropped),
                 static_cast<unsigned long long>(line.garbled),
                 static_cast<unsigned long long>(line.noisy),
                 static_cast<unsigned long long>(line.delayed));
    std::fprintf(stderr,
                 "gkm724-sim: records: %llu produced, %llu delivered, %llu lost to a full "
                 "queue, %zu waiting\n",
                 static_cast<unsigned long long>(queue.produced),
                 static_cast<unsigned long long>(queue.delivered),
                 static_cast<unsigned long long>(queue.overflowed),
                 responder.GetCoordinator().QueueSize());
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options)) return *exitCode;
    std::string error;

    const sigset_t waitMask = toolsignals::BlockStopSignals();

    SerialLine line;
    const bool opened =
        options.useDevice ? line.OpenDevice(options.devicePath, error) : line.OpenPty(error);
    if (!opened) {
        std::fprintf(stderr, "gkm724-sim: %s\n", error.c_str());
        return 1;
    }
    LineLink link;
    if (!options.linkPath.empty() && !link.Create(options.linkPath, line.Name(), error)) {
        std::fprintf(stderr, "gkm724-sim: %s\n", error.c_str());
        return 1;
    }
    // The first line on stdout tells a script that the line is open, and where.
    std::printf("%s\n", line.Name().c_str());
    std::fflush(stdout);

    if (!options.clockGiven) options.sim.coordinator.startTime = LocalTimeNow();
    gkm724sim::Responder responder(options.sim);
    if (options.verbose) {
        responder.SetLog([](const std::string &entry) {
            std::fprintf(stderr, "gkm724-sim: %s\n", entry.c_str());
        });
    }
    if (!options.quiet) DescribeStart(options, responder, line.Name());

    const int exitCode =
        ServeLine(line.Fd(), responder, options, waitMask, toolsignals::gStopRequested);

    if (!options.quiet) DescribeEnd(responder);
    return exitCode;
}
