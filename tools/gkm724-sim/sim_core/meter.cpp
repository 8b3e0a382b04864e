#include "sim_core/meter.h"

#include <algorithm>

namespace gkm724sim {
namespace {

struct GasRange {
    double low_ppm;
    double high_ppm;
};

GasRange range_of(Gas gas) {
    return gas == Gas::CO2 ? GasRange{400.0, 3000.0} : GasRange{20.0, 800.0};
}

}  // namespace

std::vector<MeterIdentity> make_meter_identities(int count, std::uint64_t seed) {
    Random random(seed ^ 0x5EED'0000'0000'0000ull);
    std::vector<MeterIdentity> meters;
    auto taken = [&](std::uint64_t serial, std::uint16_t address) {
        return std::any_of(meters.begin(), meters.end(), [&](const MeterIdentity &m) {
            return (m.serial_number >> 32) == (serial >> 32) || m.short_address == address;
        });
    };
    while (static_cast<int>(meters.size()) < count) {
        MeterIdentity meter;
        meter.serial_number = random.next();
        // 0x0000 is the coordinator's own network address and 0xFFF8.. are reserved.
        meter.short_address = static_cast<std::uint16_t>(1 + random.below(0xFFF7));
        if ((meter.serial_number >> 32) == 0 || taken(meter.serial_number, meter.short_address))
            continue;
        meter.gas = meters.size() % 3 == 1 ? Gas::N2O : Gas::CO2;
        meter.level = static_cast<std::uint8_t>(60 + random.below(36));
        meters.push_back(meter);
    }
    return meters;
}

Meter::Meter(const MeterIdentity &identity, std::uint64_t seed)
    : identity_(identity), random_(seed ^ identity.serial_number) {
    const GasRange range = range_of(identity.gas);
    target_ppm_ = random_.between(range.low_ppm, (range.low_ppm + range.high_ppm) / 2);
    concentration_ppm_ = target_ppm_;
    battery_mv_ = static_cast<std::uint16_t>(3300 + random_.below(400));
    temperature_ = static_cast<std::uint8_t>(18 + random_.below(8));
}

float Meter::next_sample() {
    const GasRange range = range_of(identity_.gas);
    target_ppm_ = std::clamp(target_ppm_ * (1.0 + random_.between(-0.002, 0.002)), range.low_ppm,
                             range.high_ppm);
    concentration_ppm_ +=
        0.2 * (target_ppm_ - concentration_ppm_) + target_ppm_ * random_.between(-0.005, 0.005);
    concentration_ppm_ = std::max(concentration_ppm_, 0.0);
    return static_cast<float>(concentration_ppm_);
}

void Meter::drift_level() {
    const int step = static_cast<int>(random_.below(5)) - 2;
    identity_.level = static_cast<std::uint8_t>(std::clamp(identity_.level + step, 0, 100));
}

Record Meter::next_record(std::uint32_t clock_code) {
    // The code counts from the first of the month: when the month turns it starts again.
    if (clock_code < last_clock_code_) last_time_code_ = 0;
    last_clock_code_ = clock_code;
    last_time_code_ = std::max(clock_code, last_time_code_ + 1);
    drift_level();

    Record record;
    record.sequence = static_cast<std::uint8_t>(records_made_++);
    record.serial_number = identity_.serial_number;
    record.short_address = identity_.short_address;
    // The battery runs down by a millivolt every 64 records, to a floor.
    record.battery_mv = static_cast<std::uint16_t>(
        std::max<int>(2800, battery_mv_ - static_cast<int>(records_made_ / 64)));
    record.level = identity_.level;
    record.temperature = temperature_;
    record.status_flags = status_flags_for(identity_.measuring, identity_.gas);
    record.time_data_code = last_time_code_;
    if (identity_.measuring) {
        for (std::size_t k = 0; k < kSamplesPerRecord; ++k)
            record.samples[k] = Sample{static_cast<std::uint8_t>(k), next_sample()};
    }
    return record;
}

}  // namespace gkm724sim
