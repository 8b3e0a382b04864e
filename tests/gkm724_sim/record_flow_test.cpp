// Records from the meters through the coordinator's queue, as the PC's polling fetches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "sim_test_support.h"

namespace {

using gkm724sim::Responder;
using gkm724sim::ResponderConfig;
using simtest::DecodedRecord;
using simtest::DecodeRecord;
using simtest::Exchange;

constexpr std::uint32_t kStartCode = 14 * 86400 + 8 * 3600 + 5 * 60 + 9;  // 14th, 08:05:09

ResponderConfig ThreeMeters(double rate) {
    ResponderConfig config;
    config.coordinator.meterCount = 3;
    config.coordinator.recordsPerSecond = rate;
    config.coordinator.seed = 7;
    config.coordinator.startTime = {2024, 12, 14, 8, 5, 9};
    return config;
}

class RecordFlow : public ::testing::Test {
protected:
    // The queue length the coordinator reports, or -1 when the request failed.
    int QueueLength(double now) {
        const std::string reply = Exchange(sim_, "28713581", now);
        if (reply.size() != 12 || reply.substr(0, 8) != "71283500") return -1;
        return static_cast<int>(simtest::HexValue(reply.substr(8)));
    }

    // One record's 148 characters, or "" when the coordinator refused.
    std::string FetchRecord(double now) {
        const std::string reply = Exchange(sim_, "28713582", now);
        if (reply.substr(0, 8) != "71283500") return "";
        return reply.substr(8);
    }

    std::string PowerCommand(unsigned shortAddress, char state, double now) {
        return Exchange(sim_,
                        "28713583" + simtest::HexByte(shortAddress >> 8) +
                            simtest::HexByte(shortAddress) + state,
                        now);
    }

    const gkm724sim::MeterIdentity &Meter(std::size_t i) {
        return sim_.GetCoordinator().Meters()[i].Identity();
    }

    Responder sim_{ThreeMeters(1.0)};
};

TEST_F(RecordFlow, QueueCountsRecordsAsTheyFallDueAndEmptiesAsTheyAreFetched) {
    EXPECT_EQ(QueueLength(0.0), 0);
    EXPECT_EQ(Exchange(sim_, "28713582", 0.0), "71283513");
    EXPECT_EQ(QueueLength(0.5), 1);
    EXPECT_EQ(QueueLength(1.0), 3);
    EXPECT_EQ(QueueLength(2.0), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FetchRecord(2.0).size(), gkm724sim::kRecordLength) << "record " << i;
    EXPECT_EQ(QueueLength(2.0), 0);
    EXPECT_EQ(FetchRecord(2.0), "");
}

TEST_F(RecordFlow, RecordsCarryTheLayoutAndDecodableFields) {
    std::map<std::uint64_t, std::vector<DecodedRecord>> byMeter;
    for (int second = 1; second <= 4; ++second) {
        const int waiting = QueueLength(second);
        for (int i = 0; i < waiting; ++i) {
            const std::string record = FetchRecord(second);
            ASSERT_EQ(record.size(), 148u);
            EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
            })) << record;
            const DecodedRecord r = DecodeRecord(record);
            byMeter[r.serial].push_back(r);
        }
    }
    ASSERT_EQ(byMeter.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        const auto &id = Meter(m);
        const auto &records = byMeter[id.serialNumber];
        ASSERT_EQ(records.size(), 4u) << "meter " << m;
        std::uint32_t previousCode = kStartCode - 1;
        for (const DecodedRecord &r : records) {
            EXPECT_EQ(r.shortAddress, id.shortAddress);
            EXPECT_EQ(r.flags & 0x01, 1u) << "measuring";
            EXPECT_EQ((r.flags >> 2) & 0x03, static_cast<unsigned>(id.gas));
            EXPECT_LE(r.level, 100u);
            EXPECT_GT(r.timeCode, previousCode) << "time code must advance";
            EXPECT_LE(r.timeCode, kStartCode + 4);
            previousCode = r.timeCode;
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(r.sampleByte[k], static_cast<unsigned>(k));
                EXPECT_TRUE(std::isfinite(r.sampleValue[k]));
                EXPECT_GT(r.sampleValue[k], 10.0f);
                EXPECT_LT(r.sampleValue[k], 5000.0f);
            }
        }
    }
    // The meters tell themselves apart in the first eight digits too (the short serial number).
    std::set<std::uint64_t> highHalves;
    for (const auto &[serial, records] : byMeter)
        highHalves.insert(serial >> 32);
    EXPECT_EQ(highHalves.size(), 3u);
}

TEST_F(RecordFlow, PowerCommandSwitchesTheMeasuringFlagOfLaterRecords) {
    const unsigned address = Meter(1).shortAddress;
    auto nextRecordOfMeter1 = [&](double &now) {
        for (int tries = 0; tries < 10; ++tries) {
            now += 1.0;
            for (int waiting = QueueLength(now); waiting > 0; --waiting) {
                const DecodedRecord r = DecodeRecord(FetchRecord(now));
                if (r.shortAddress == address) return r;
            }
        }
        ADD_FAILURE() << "meter 1 sent no record";
        return DecodedRecord{};
    };

    double now = 0.0;
    EXPECT_EQ(nextRecordOfMeter1(now).flags & 0x01, 1u);
    EXPECT_EQ(PowerCommand(address, '0', now), "71283500");
    const DecodedRecord off = nextRecordOfMeter1(now);
    EXPECT_EQ(off.flags & 0x01, 0u);
    EXPECT_EQ((off.flags >> 2) & 0x03, static_cast<unsigned>(Meter(1).gas)) << "gas kept";
    EXPECT_EQ(off.sampleValue[3], 0.0f);
    EXPECT_EQ(PowerCommand(address, '1', now), "71283500");
    EXPECT_EQ(nextRecordOfMeter1(now).flags & 0x01, 1u);
}

TEST(RecordQueue, FullQueueDropsTheOldestAndCountsThem) {
    ResponderConfig config;
    config.coordinator.meterCount = 1;
    config.coordinator.recordsPerSecond = 10.0;
    config.coordinator.queueCapacity = 4;
    Responder sim(config);
    sim.AdvanceTo(1.05);
    EXPECT_EQ(sim.GetCoordinator().Counters().produced, 10u);
    EXPECT_EQ(sim.GetCoordinator().Counters().overflowed, 6u);
    EXPECT_EQ(Exchange(sim, "28713581", 1.05), "712835000004");
    for (unsigned expectedSequence = 6; expectedSequence < 10; ++expectedSequence)
        EXPECT_EQ(DecodeRecord(Exchange(sim, "28713582", 1.05).substr(8)).sequence,
                  expectedSequence);
}

TEST(RecordQueue, AlwaysFullQueueNeverRunsDryAndItsRecordsAreAllNew) {
    ResponderConfig config = ThreeMeters(0.0);
    config.coordinator.alwaysFull = true;
    Responder sim(config);
    EXPECT_EQ(Exchange(sim, "28713581", 0.0), "712835000100");
    std::set<std::pair<std::uint64_t, std::uint32_t>> seen;
    for (int i = 0; i < 600; ++i) {
        const std::string reply = Exchange(sim, "28713582", 0.0);
        ASSERT_EQ(reply.size(), 8u + 148u) << "fetch " << i;
        const DecodedRecord r = DecodeRecord(reply.substr(8));
        EXPECT_TRUE(seen.insert({r.serial, r.timeCode}).second) << "repeated record " << i;
    }
    EXPECT_EQ(Exchange(sim, "28713581", 0.0), "712835000100");
}

TEST(RecordQueue, TimeCodesAdvanceEvenWhenRecordsComeFasterThanOneASecond) {
    ResponderConfig config = ThreeMeters(4.0);
    config.coordinator.meterCount = 1;
    Responder sim(config);
    std::uint32_t previous = 0;
    for (int i = 0; i < 8; ++i) {
        const DecodedRecord r = DecodeRecord(Exchange(sim, "28713582", 2.0).substr(8));
        EXPECT_GT(r.timeCode, previous);
        previous = r.timeCode;
    }
}

TEST(RecordQueue, TimeCodeStartsAgainWhenTheMonthTurns) {
    ResponderConfig config = ThreeMeters(1.0);
    config.coordinator.meterCount = 1;
    config.coordinator.startTime = {2024, 12, 31, 23, 59, 58};
    Responder sim(config);
    std::vector<std::uint32_t> codes;
    for (int i = 0; i < 3; ++i)
        codes.push_back(DecodeRecord(Exchange(sim, "28713582", 3.0).substr(8)).timeCode);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{31 * 86400 + 86399, 86400, 86401}));
}

}  // namespace
