#pragma once
// A VIR721 measurement record as the coordinator hands it out: 148 hexadecimal characters.
//
//   pos  width  field
//     0    2    record format (1)
//     2    2    the meter's record sequence number, modulo 256 (shows lost records)
//     4   16    serial number, 64-bit
//    20    4    short (network) address, 16-bit
//    24   22    reserved, "0" digits
//    46    4    battery voltage in mV, 16-bit
//    50    2    level (radio link quality, percent)
//    52    2    meter temperature in degrees Celsius, 8-bit
//    54    4    reserved, "0" digits
//    58    2    status flags: bit 0 measuring, bits 2-3 gas (0 CO2, 1 N2O)
//    60    8    time code: day of month * 86400 + seconds since midnight, 32-bit
//    68   80    eight samples of 10 characters: a byte (the sample's number 0..7), then the
//               32-bit pattern of the single-precision value (concentration in ppm)
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim_core/hex_text.h"

namespace gkm724sim {

inline constexpr std::size_t kRecordLength = 148;
inline constexpr std::size_t kSamplesPerRecord = 8;

inline constexpr std::uint8_t kFlagMeasuring = 0x01;
inline constexpr int kGasShift = 2;

enum class Gas : std::uint8_t {
    CO2 = 0,
    N2O = 1
};

struct Sample {
    std::uint8_t byte = 0;
    float value = 0.0f;
};

struct Record {
    std::uint8_t format = 1;
    std::uint8_t sequence = 0;
    std::uint64_t serialNumber = 0;
    std::uint16_t shortAddress = 0;
    std::uint16_t batteryMv = 0;
    std::uint8_t level = 0;
    std::uint8_t temperature = 0;
    std::uint8_t statusFlags = 0;
    std::uint32_t timeDataCode = 0;
    std::array<Sample, kSamplesPerRecord> samples{};
};

std::uint8_t StatusFlagsFor(bool measuring, Gas gas);

// Exactly kRecordLength characters of hexadecimal text, letters in the case asked for.
std::string EncodeRecord(const Record &record, HexCase letters = HexCase::Upper);

}  // namespace gkm724sim
