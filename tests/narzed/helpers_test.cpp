// CRC-16, byte-order reversal, gas viscosity and character replacement.
#include "narzed/KVNarzed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Checks four small helper functions against known values, mostly from tables of inputs and
// expected results. The checksum is also compared with a slow bit-by-bit calculation written here,
// so an error in single byte values would be found even if the known blocks miss it. Edge inputs
// such as null pointers, negative lengths and unknown gases have tests of their own, because the
// helpers answer them with fixed values.
struct CrcCase {
    std::string bytes;
    std::uint16_t crc;
};

TEST(Crc16, KnownBlocks) {
    // The usual check value of CRC-16/MODBUS for "123456789" is 0x4B37; with its bytes exchanged
    // it is the 0x374B expected here. The last block gives its length explicitly because a plain
    // literal would end at the first zero byte.
    const CrcCase cases[] = {
        {"", 0xFFFF},
        {"abc", 0x4957},
        {"123456789", 0x374B},
        {std::string("\x01\x03\x00\x00\x00\x0A", 6), 0xC5CD},
    };
    for (const auto &c : cases) {
        const auto *data = reinterpret_cast<const unsigned char *>(c.bytes.data());
        EXPECT_EQ(KVNarzed_PoliczCRC16(data, static_cast<int>(c.bytes.size())), c.crc)
            << '"' << c.bytes << '"';
    }
}

// Bitwise CRC-16/MODBUS, the register's bytes exchanged as the library returns it.
std::uint16_t ReferenceCrc(const unsigned char *data, int length) {
    std::uint16_t crc = 0xFFFF;
    for (int n = 0; n < length; ++n) {
        crc ^= data[n];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    // The shift is done in int, so the cast has to drop the upper bits: 0x4B37 becomes 0x4B374B
    // and then 0x374B.
    return static_cast<std::uint16_t>((crc << 8) | (crc >> 8));
}

// The block runs from 255 down to 0 and a length of n takes its last n bytes, with values n-1 to
// 0. Each step puts one new value in front, and length 256 has used them all.
TEST(Crc16, EveryByteValueAgreesWithTheBitwiseRule) {
    unsigned char block[256];
    for (int i = 0; i < 256; ++i)
        block[i] = static_cast<unsigned char>(255 - i);
    for (int length = 1; length <= 256; ++length)
        ASSERT_EQ(KVNarzed_PoliczCRC16(block + 256 - length, length),
                  ReferenceCrc(block + 256 - length, length))
            << "length " << length;
}

TEST(Crc16, EmptyOrMissingBlocksGiveTheInitialValue) {
    const unsigned char byte = 0x55;
    EXPECT_EQ(KVNarzed_PoliczCRC16(&byte, 0), 0xFFFF);
    EXPECT_EQ(KVNarzed_PoliczCRC16(&byte, -3), 0xFFFF);
    EXPECT_EQ(KVNarzed_PoliczCRC16(nullptr, 5), 0xFFFF);
}

TEST(ByteOrder, ReversesTheEightBytes) {
    EXPECT_EQ(KVNarzed_ChangeByteOrderIn64Int(0x0102030405060708LL), 0x0807060504030201LL);
    // The expected constant does not fit a signed 64-bit integer, so it is written unsigned and
    // cast to the negative number with the same bits.
    EXPECT_EQ(KVNarzed_ChangeByteOrderIn64Int(0x00000000000000FFLL),
              static_cast<std::int64_t>(0xFF00000000000000ULL));
    EXPECT_EQ(KVNarzed_ChangeByteOrderIn64Int(0), 0);
    EXPECT_EQ(KVNarzed_ChangeByteOrderIn64Int(-1), -1);
    // The top byte 0x88 makes the value negative, so sign bits smeared in by a right shift would
    // spoil the round trip.
    const std::int64_t value = static_cast<std::int64_t>(0x8877665544332211ULL);
    EXPECT_EQ(KVNarzed_ChangeByteOrderIn64Int(KVNarzed_ChangeByteOrderIn64Int(value)), value);
}

struct ViscosityCase {
    int gas;
    double temperature;
    double viscosity;
    double tolerance;  // half a unit of the last digit given
};

// For gas 0 at 100 degrees the parabola gives 1.7155e-5 + 4.73e-6 - 7e-7 = 2.1185e-5.
TEST(Viscosity, FittedParabolaAtTheListedTemperatures) {
    const ViscosityCase cases[] = {
        {0, 0.0, 1.7155e-5, 5e-10},
        {0, 100.0, 2.1185e-5, 5e-10},
        {0, -50.0, 1.4615e-5, 5e-10},
        {1, 0.0, 1.3694197e-5, 5e-13},
        {1, 20.0, 1.4612089e-5, 5e-13},
        {1, 100.0, 1.8301451e-5, 5e-13},
        // Not clamped to the table: the parabola goes on (a0 + a1 T + a2 T^2 of gas 0).
        {0, 1000.0, 1.7155e-5 + 4.73e-8 * 1000 - 7e-11 * 1e6, 1e-12},
    };
    for (const auto &c : cases) {
        // No case expects -1, so a call that writes nothing is noticed.
        double viscosity = -1.0;
        EXPECT_EQ(KVNarzed_CalculateDynamicViscosity(c.gas, c.temperature, &viscosity), 0);
        EXPECT_NEAR(viscosity, c.viscosity, c.tolerance)
            << "gas " << c.gas << " at " << c.temperature;
    }
}

// The return value is 0 here as well, so the caller can recognise an unknown gas only by the zero
// viscosity.
TEST(Viscosity, UnknownGasGivesZero) {
    for (int gas : {2, -1, 100}) {
        double viscosity = -1.0;
        EXPECT_EQ(KVNarzed_CalculateDynamicViscosity(gas, 20.0, &viscosity), 0);
        EXPECT_EQ(viscosity, 0.0) << "gas " << gas;
    }
}

struct ReplaceCase {
    const char *text;
    int maxLength;
    const char *result;
    int replaced;
};

// maxLength counts characters from the start: with 3 in "1,5;2,5" the comma at index 1 is replaced
// and the one at index 5 is out of reach. A line feed ends the work earlier.
TEST(ReplaceCharacters, FirstLineUpToMaxLength) {
    const ReplaceCase cases[] = {
        {"1,5;2,5", 100, "1.5;2.5", 2},   {"1,5;2,5", 3, "1.5;2,5", 1},
        {"1,5\n2,5", 100, "1.5\n2,5", 1}, {"1,5;2,5", 0, "1,5;2,5", 0},
        {"1,5;2,5", -4, "1,5;2,5", 0},    {"", 100, "", 0},
    };
    for (const auto &c : cases) {
        // The replacement is done in place, so the literal is first copied to a writable array.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(KVNarzed_ZamienZnakiWLancuchu(text, c.maxLength, ',', '.'), c.replaced)
            << c.text << " max " << c.maxLength;
        EXPECT_STREQ(text, c.result);
    }
}

TEST(ReplaceCharacters, StopsAtTheTerminatorBeforeMaxLength) {
    // Bytes after the terminator are not part of the text, even within maxLength.
    char text[8] = {'a', ',', '\0', ',', ',', ',', ',', '\0'};
    EXPECT_EQ(KVNarzed_ZamienZnakiWLancuchu(text, 8, ',', '.'), 1);
    // memcmp covers all 8 bytes, since a string comparison would stop at the terminator and miss
    // changes behind it.
    EXPECT_EQ(std::memcmp(text, "a.\0,,,,", 8), 0);
}

TEST(ReplaceCharacters, NeverReplacesTheLineFeedItself) {
    char text[] = "a\nb";
    EXPECT_EQ(KVNarzed_ZamienZnakiWLancuchu(text, 10, '\n', ' '), 0);
    EXPECT_STREQ(text, "a\nb");
}

}  // namespace
