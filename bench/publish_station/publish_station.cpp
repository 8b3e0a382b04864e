// One station's publishing path alone, for the publishing benchmark: records made here at a
// steady rate go through the spool and the sender to the broker exactly as gkm72's do, each with
// the time it was taken (the message's "time"), so that a subscriber can tell how long it took.
// It ends once every record is acknowledged, or after a time-out, and says on stdout how many it
// took and how many the broker acknowledged.
//
//   publish-station PORT STATION RECORDS RATE SPOOL_FOLDER
#include "platform/platform.h"
#include "publish/publish.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr double kDrainSeconds = 60.0;

publish::RecordFacts RecordOf(const std::string &station, long sequence) {
    publish::RecordFacts facts;
    facts.coordinatorSerial = station;
    facts.meterSerial = "00000000000000" + std::to_string(10 + sequence % 20);
    facts.meterShortSerial = "000000" + std::to_string(10 + sequence % 20);
    facts.label = "GKM72 SN.:" + facts.meterShortSerial;
    facts.address = 1000 + static_cast<int>(sequence % 20);
    facts.gas = "CO2";
    facts.level = 70;
    facts.measuring = true;
    facts.time = UtcSecondsNow();
    facts.timeCode = static_cast<unsigned>(sequence);
    for (std::size_t k = 0; k < facts.samples.size(); ++k) {
        facts.samples[k] = 780.0f + static_cast<float>((sequence + static_cast<long>(k)) % 13);
    }
    facts.average = 786.0;
    return facts;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: publish-station PORT STATION RECORDS RATE SPOOL_FOLDER\n");
        return 2;
    }
    const std::string port = argv[1];
    const std::string station = argv[2];
    const long records = std::atol(argv[3]);
    const double rate = std::atof(argv[4]);
    std::string why;
    auto spool = publish::Spool::Open(argv[5], 256L << 20, &why);
    if (!spool) {
        std::fprintf(stderr, "publish-station: %s\n", why.c_str());
        return 1;
    }
    publish::Sender sender(std::move(spool));
    MqttSettings settings;
    settings.url = "mqtt://127.0.0.1:" + port;
    settings.clientId = "bench-" + station;
    settings.willTopic = publish::StatusTopic("gkm72", station);
    settings.willPayload = publish::StatusMessage(false, "");
    if (MqttStart(settings, &why) != MQTT_OK) {
        std::fprintf(stderr, "publish-station: %s\n", why.c_str());
        return 1;
    }
    sender.SetStatus(publish::StatusTopic("gkm72", station), publish::StatusMessage(true, "ok"));
    const double start = Timer();
    long taken = 0;
    long acknowledged = 0;
    while (taken < records) {
        const double due = start + static_cast<double>(taken) / rate;
        const double now = Timer();
        if (now < due) {
            Delay(due - now);
        }
        const publish::RecordFacts facts = RecordOf(station, taken);
        sender.Take(publish::RecordTopic("gkm72", facts), publish::RecordMessage(facts));
        ++taken;
        acknowledged += sender.Pump().acknowledged;
    }
    const double drainUntil = Timer() + kDrainSeconds;
    while (sender.Pending() > 0 && Timer() < drainUntil) {
        Delay(0.005);
        acknowledged += sender.Pump().acknowledged;
    }
    MqttStop();
    std::printf("taken %ld acknowledged %ld pending %ld\n", taken, acknowledged, sender.Pending());
    return sender.Pending() == 0 ? 0 : 1;
}
