#include "sim_core/meter.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace gkm724sim {
namespace {

struct GasRange {
    double lowPpm;
    double highPpm;
};

GasRange RangeOf(Gas gas) {
    return gas == Gas::CO2 ? GasRange{400.0, 3000.0} : GasRange{20.0, 800.0};
}

}  // namespace

std::vector<MeterIdentity> MakeMeterIdentities(int count, std::uint64_t seed) {
    Random random(seed ^ 0x5EED'0000'0000'0000ull);
    std::vector<MeterIdentity> meters;
    auto taken = [&](std::uint64_t serial, std::uint16_t address) {
        return std::any_of(meters.begin(), meters.end(), [&](const MeterIdentity &m) {
            return (m.serialNumber >> 32) == (serial >> 32) || m.shortAddress == address;
        });
    };
    while (static_cast<int>(meters.size()) < count) {
        MeterIdentity meter;
        meter.serialNumber = random.Next();
        // 0x0000 is the coordinator's own network address and 0xFFF8.. are reserved.
        meter.shortAddress = static_cast<std::uint16_t>(1 + random.Below(0xFFF7));
        if ((meter.serialNumber >> 32) == 0 || taken(meter.serialNumber, meter.shortAddress))
            continue;
        meter.gas = meters.size() % 3 == 1 ? Gas::N2O : Gas::CO2;
        meter.level = static_cast<std::uint8_t>(60 + random.Below(36));
        meters.push_back(meter);
    }
    return meters;
}

Meter::Meter(const MeterIdentity &identity, std::uint64_t seed)
    : identity_(identity), random_(seed ^ identity.serialNumber) {
    const GasRange range = RangeOf(identity.gas);
    targetPpm_ = random_.Between(range.lowPpm, (range.lowPpm + range.highPpm) / 2);
    concentrationPpm_ = targetPpm_;
    batteryMv_ = static_cast<std::uint16_t>(3300 + random_.Below(400));
    temperature_ = static_cast<std::uint8_t>(18 + random_.Below(8));
}

float Meter::NextSample() {
    const GasRange range = RangeOf(identity_.gas);
    targetPpm_ = std::clamp(targetPpm_ * (1.0 + random_.Between(-0.002, 0.002)), range.lowPpm,
                            range.highPpm);
    concentrationPpm_ +=
        0.2 * (targetPpm_ - concentrationPpm_) + targetPpm_ * random_.Between(-0.005, 0.005);
    concentrationPpm_ = std::max(concentrationPpm_, 0.0);
    return static_cast<float>(concentrationPpm_);
}

void Meter::FollowScript(ValueScript script, double sampleSpacing) {
    script_ = std::move(script);
    sampleSpacing_ = sampleSpacing;
}

void Meter::DriftLevel() {
    const int step = static_cast<int>(random_.Below(5)) - 2;
    identity_.level = static_cast<std::uint8_t>(std::clamp(identity_.level + step, 0, 100));
}

Record Meter::NextRecord(std::uint32_t clockCode, double madeAt) {
    // The code counts from the first of the month: when the month turns it starts again.
    if (clockCode < lastClockCode_) lastTimeCode_ = 0;
    lastClockCode_ = clockCode;
    lastTimeCode_ = std::max(clockCode, lastTimeCode_ + 1);
    DriftLevel();

    Record record;
    record.sequence = static_cast<std::uint8_t>(recordsMade_++);
    record.serialNumber = identity_.serialNumber;
    record.shortAddress = identity_.shortAddress;
    // The battery runs down by a millivolt every 64 records, to a floor.
    record.batteryMv = static_cast<std::uint16_t>(
        std::max<int>(2800, batteryMv_ - static_cast<int>(recordsMade_ / 64)));
    record.level = identity_.level;
    record.temperature = temperature_;
    record.statusFlags = StatusFlagsFor(identity_.measuring, identity_.gas);
    record.timeDataCode = lastTimeCode_;
    if (identity_.measuring) {
        for (std::size_t k = 0; k < kSamplesPerRecord; ++k) {
            const std::optional<float> scripted =
                script_ ? script_->ValueAt(madeAt + static_cast<double>(k) * sampleSpacing_)
                        : std::nullopt;
            record.samples[k] =
                Sample{static_cast<std::uint8_t>(k), scripted ? *scripted : NextSample()};
        }
    }
    return record;
}

}  // namespace gkm724sim
