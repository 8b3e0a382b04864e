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

gkm724sim::CivilTime local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return gkm724sim::CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour,        local.tm_min,     local.tm_sec};
}

void describe_start(const Options &options, const gkm724sim::Responder &responder,
                    const std::string &line_name) {
    const auto &config = options.sim.coordinator;
    std::fprintf(stderr,
                 "gkm724-sim: coordinator %u (serial %s) on %s, %zu meters, %g records/s each%s\n",
                 responder.coordinator().address(), config.serial_text.c_str(), line_name.c_str(),
                 responder.coordinator().meters().size(), config.records_per_second,
                 config.always_full ? ", queue always full" : "");
    for (const auto &meter : responder.coordinator().meters()) {
        const auto &id = meter.identity();
        std::fprintf(stderr, "gkm724-sim:   meter %016llX address %04X %s\n",
                     static_cast<unsigned long long>(id.serial_number), id.short_address,
                     id.gas == gkm724sim::Gas::CO2 ? "CO2" : "N2O");
    }
}

void describe_end(const gkm724sim::Responder &responder) {
    const auto &line = responder.counters();
    const auto &queue = responder.coordinator().counters();
    std::fprintf(stderr,
                 "gkm724-sim: %llu requests, %llu answered, %llu for other addresses, "
                 "%llu bad checksums, %llu malformed, %llu service frames (%llu answered); faults: "
                 "%llu dropped, %llu garbled, "
                 "%llu with noise, %llu late\n",
                 static_cast<unsigned long long>(line.requests),
                 static_cast<unsigned long long>(line.answered),
                 static_cast<unsigned long long>(line.not_for_us),
                 static_cast<unsigned long long>(line.bad_checksum),
                 static_cast<unsigned long long>(line.malformed),
                 static_cast<unsigned long long>(line.service),
                 static_cast<unsigned long long>(line.service_answered),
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
                 responder.coordinator().queue_size());
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const std::optional<int> exit_code = parse_options(argc, argv, options)) return *exit_code;
    std::string error;

    const sigset_t wait_mask = toolsignals::BlockStopSignals();

    SerialLine line;
    const bool opened =
        options.use_device ? line.open_device(options.device_path, error) : line.open_pty(error);
    if (!opened) {
        std::fprintf(stderr, "gkm724-sim: %s\n", error.c_str());
        return 1;
    }
    LineLink link;
    if (!options.link_path.empty() && !link.create(options.link_path, line.name(), error)) {
        std::fprintf(stderr, "gkm724-sim: %s\n", error.c_str());
        return 1;
    }
    // The first line on stdout tells a script that the line is open, and where.
    std::printf("%s\n", line.name().c_str());
    std::fflush(stdout);

    if (!options.clock_given) options.sim.coordinator.start_time = local_time_now();
    gkm724sim::Responder responder(options.sim);
    if (options.verbose) {
        responder.set_log([](const std::string &entry) {
            std::fprintf(stderr, "gkm724-sim: %s\n", entry.c_str());
        });
    }
    if (!options.quiet) describe_start(options, responder, line.name());

    const int exit_code =
        serve_line(line.fd(), responder, options, wait_mask, toolsignals::g_stopRequested);

    if (!options.quiet) describe_end(responder);
    return exit_code;
}
