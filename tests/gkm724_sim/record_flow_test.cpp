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
using simtest::decode_record;
using simtest::DecodedRecord;
using simtest::exchange;

constexpr std::uint32_t kStartCode = 14 * 86400 + 8 * 3600 + 5 * 60 + 9;  // 14th, 08:05:09

ResponderConfig three_meters(double rate) {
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
    int queue_length(double now) {
        const std::string reply = exchange(sim, "28713581", now);
        if (reply.size() != 12 || reply.substr(0, 8) != "71283500") return -1;
        return static_cast<int>(simtest::hex_value(reply.substr(8)));
    }

    // One record's 148 characters, or "" when the coordinator refused.
    std::string fetch_record(double now) {
        const std::string reply = exchange(sim, "28713582", now);
        if (reply.substr(0, 8) != "71283500") return "";
        return reply.substr(8);
    }

    std::string power_command(unsigned short_address, char state, double now) {
        return exchange(sim,
                        "28713583" + simtest::hex_byte(short_address >> 8) +
                            simtest::hex_byte(short_address) + state,
                        now);
    }

    const gkm724sim::MeterIdentity &meter(std::size_t i) {
        return sim.GetCoordinator().Meters()[i].Identity();
    }

    Responder sim{three_meters(1.0)};
};

TEST_F(RecordFlow, QueueCountsRecordsAsTheyFallDueAndEmptiesAsTheyAreFetched) {
    EXPECT_EQ(queue_length(0.0), 0);
    EXPECT_EQ(exchange(sim, "28713582", 0.0), "71283513");
    EXPECT_EQ(queue_length(0.5), 1);
    EXPECT_EQ(queue_length(1.0), 3);
    EXPECT_EQ(queue_length(2.0), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fetch_record(2.0).size(), gkm724sim::kRecordLength) << "record " << i;
    EXPECT_EQ(queue_length(2.0), 0);
    EXPECT_EQ(fetch_record(2.0), "");
}

TEST_F(RecordFlow, RecordsCarryTheLayoutAndDecodableFields) {
    std::map<std::uint64_t, std::vector<DecodedRecord>> by_meter;
    for (int second = 1; second <= 4; ++second) {
        const int waiting = queue_length(second);
        for (int i = 0; i < waiting; ++i) {
            const std::string record = fetch_record(second);
            ASSERT_EQ(record.size(), 148u);
            EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
            })) << record;
            const DecodedRecord r = decode_record(record);
            by_meter[r.serial].push_back(r);
        }
    }
    ASSERT_EQ(by_meter.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        const auto &id = meter(m);
        const auto &records = by_meter[id.serialNumber];
        ASSERT_EQ(records.size(), 4u) << "meter " << m;
        std::uint32_t previous_code = kStartCode - 1;
        for (const DecodedRecord &r : records) {
            EXPECT_EQ(r.short_address, id.shortAddress);
            EXPECT_EQ(r.flags & 0x01, 1u) << "measuring";
            EXPECT_EQ((r.flags >> 2) & 0x03, static_cast<unsigned>(id.gas));
            EXPECT_LE(r.level, 100u);
            EXPECT_GT(r.time_code, previous_code) << "time code must advance";
            EXPECT_LE(r.time_code, kStartCode + 4);
            previous_code = r.time_code;
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(r.sample_byte[k], static_cast<unsigned>(k));
                EXPECT_TRUE(std::isfinite(r.sample_value[k]));
                EXPECT_GT(r.sample_value[k], 10.0f);
                EXPECT_LT(r.sample_value[k], 5000.0f);
            }
        }
    }
    // The meters tell themselves apart in the first eight digits too (the short serial number).
    std::set<std::uint64_t> high_halves;
    for (const auto &[serial, records] : by_meter)
        high_halves.insert(serial >> 32);
    EXPECT_EQ(high_halves.size(), 3u);
}

TEST_F(RecordFlow, PowerCommandSwitchesTheMeasuringFlagOfLaterRecords) {
    const unsigned address = meter(1).shortAddress;
    auto next_record_of_meter_1 = [&](double &now) {
        for (int tries = 0; tries < 10; ++tries) {
            now += 1.0;
            for (int waiting = queue_length(now); waiting > 0; --waiting) {
                const DecodedRecord r = decode_record(fetch_record(now));
                if (r.short_address == address) return r;
            }
        }
        ADD_FAILURE() << "meter 1 sent no record";
        return DecodedRecord{};
    };

    double now = 0.0;
    EXPECT_EQ(next_record_of_meter_1(now).flags & 0x01, 1u);
    EXPECT_EQ(power_command(address, '0', now), "71283500");
    const DecodedRecord off = next_record_of_meter_1(now);
    EXPECT_EQ(off.flags & 0x01, 0u);
    EXPECT_EQ((off.flags >> 2) & 0x03, static_cast<unsigned>(meter(1).gas)) << "gas kept";
    EXPECT_EQ(off.sample_value[3], 0.0f);
    EXPECT_EQ(power_command(address, '1', now), "71283500");
    EXPECT_EQ(next_record_of_meter_1(now).flags & 0x01, 1u);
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
    EXPECT_EQ(exchange(sim, "28713581", 1.05), "712835000004");
    for (unsigned expected_sequence = 6; expected_sequence < 10; ++expected_sequence)
        EXPECT_EQ(decode_record(exchange(sim, "28713582", 1.05).substr(8)).sequence,
                  expected_sequence);
}

TEST(RecordQueue, AlwaysFullQueueNeverRunsDryAndItsRecordsAreAllNew) {
    ResponderConfig config = three_meters(0.0);
    config.coordinator.alwaysFull = true;
    Responder sim(config);
    EXPECT_EQ(exchange(sim, "28713581", 0.0), "712835000100");
    std::set<std::pair<std::uint64_t, std::uint32_t>> seen;
    for (int i = 0; i < 600; ++i) {
        const std::string reply = exchange(sim, "28713582", 0.0);
        ASSERT_EQ(reply.size(), 8u + 148u) << "fetch " << i;
        const DecodedRecord r = decode_record(reply.substr(8));
        EXPECT_TRUE(seen.insert({r.serial, r.time_code}).second) << "repeated record " << i;
    }
    EXPECT_EQ(exchange(sim, "28713581", 0.0), "712835000100");
}

TEST(RecordQueue, TimeCodesAdvanceEvenWhenRecordsComeFasterThanOneASecond) {
    ResponderConfig config = three_meters(4.0);
    config.coordinator.meterCount = 1;
    Responder sim(config);
    std::uint32_t previous = 0;
    for (int i = 0; i < 8; ++i) {
        const DecodedRecord r = decode_record(exchange(sim, "28713582", 2.0).substr(8));
        EXPECT_GT(r.time_code, previous);
        previous = r.time_code;
    }
}

TEST(RecordQueue, TimeCodeStartsAgainWhenTheMonthTurns) {
    ResponderConfig config = three_meters(1.0);
    config.coordinator.meterCount = 1;
    config.coordinator.startTime = {2024, 12, 31, 23, 59, 58};
    Responder sim(config);
    std::vector<std::uint32_t> codes;
    for (int i = 0; i < 3; ++i)
        codes.push_back(decode_record(exchange(sim, "28713582", 3.0).substr(8)).time_code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{31 * 86400 + 86399, 86400, 86401}));
}

}  // namespace
