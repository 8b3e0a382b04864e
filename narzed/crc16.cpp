// CRC-16/MODBUS in the table-driven form of the Modbus serial-line standard: two byte
// registers and two 256-byte tables (low and high bytes of the reflected 0xA001 table).
#include "narzed/KVNarzed.h"

#include <array>

namespace {

struct CrcTables {
    std::array<std::uint8_t, 256> low{};
    std::array<std::uint8_t, 256> high{};
};

constexpr CrcTables MakeCrcTables() {
    CrcTables tables;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        tables.low[i] = static_cast<std::uint8_t>(crc & 0xFFu);
        tables.high[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
static_assert(kCrcTables.low[1] == 0xC1 && kCrcTables.low[3] == 0x40 && kCrcTables.low[7] == 0x41);
static_assert(kCrcTables.high[1] == 0xC0 && kCrcTables.high[4] == 0xC3 &&
              kCrcTables.high[7] == 0xC2);

}  // namespace

std::uint16_t KVNarzed_PoliczCRC16(const unsigned char *data, int length) {
    std::uint8_t hi = 0xFF;
    std::uint8_t lo = 0xFF;
    for (int n = 0; data != nullptr && n < length; ++n) {
        const std::uint8_t i = hi ^ data[n];
        hi = lo ^ kCrcTables.low[i];
        lo = kCrcTables.high[i];
    }
    return static_cast<std::uint16_t>(hi << 8 | lo);
}
