// The fields of a coordinator record that the program reads, from its 148 characters of
// hexadecimal text. A record whose fields hold anything but hexadecimal digits is refused as a
// whole, so no field can keep a value from an earlier record or from half a field.
#include "app/record_decoding.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Where the fields lie: first character and width, in characters.
struct FieldPlace {
    std::size_t at;
    std::size_t width;
};
constexpr FieldPlace kSerialNumber{4, 16};
constexpr FieldPlace kShortAddress{20, 4};
constexpr FieldPlace kLevel{50, 2};
constexpr FieldPlace kStatusFlags{58, 2};
constexpr FieldPlace kTimeDataCode{60, 8};
constexpr std::size_t kFirstSample = 68;
constexpr std::size_t kSampleWidth = 10;  // the byte (2 digits), then the value (8 digits)
constexpr std::size_t kRecordLength = kFirstSample + kSamplesPerRecord * kSampleWidth;

constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The number the field's digits give, most significant first; none when a character is not a
// hexadecimal digit.
std::optional<std::uint64_t> ReadHex(std::string_view record, FieldPlace place) {
    std::uint64_t value = 0;
    for (const char c : record.substr(place.at, place.width)) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// The record's text up to its NUL, at most one record long: a shorter text fails on the
// fields it lacks.
std::string_view RecordText(const char *record) {
    std::size_t length = 0;
    while (length < kRecordLength && record[length] != '\0') {
        ++length;
    }
    return {record, length};
}

bool DecodeInto(std::string_view record, MeterRecordFields &fields) {
    if (record.size() < kRecordLength) {
        return false;
    }
    const auto serial = ReadHex(record, kSerialNumber);
    const auto address = ReadHex(record, kShortAddress);
    const auto level = ReadHex(record, kLevel);
    const auto flags = ReadHex(record, kStatusFlags);
    const auto timeCode = ReadHex(record, kTimeDataCode);
    if (!serial || !address || !level || !flags || !timeCode) {
        return false;
    }
    fields.SerialNumber = *serial;
    // The address is taken as its four digits say, most significant first, and goes back to
    // the coordinator the same way in the power command.
    fields.ShortAddress = static_cast<unsigned short>(*address);
    fields.Level = static_cast<unsigned char>(*level);
    fields.StatusFlags = static_cast<unsigned char>(*flags);
    fields.TimeDataCode = static_cast<unsigned int>(*timeCode);
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        const std::size_t at = kFirstSample + static_cast<std::size_t>(k) * kSampleWidth;
        const auto byte = ReadHex(record, {at, 2});
        const auto bits = ReadHex(record, {at + 2, 8});
        if (!byte || !bits) {
            return false;
        }
        fields.SampleByte[k] = static_cast<unsigned char>(*byte);
        fields.SampleValue[k] = std::bit_cast<float>(static_cast<std::uint32_t>(*bits));
    }
    return true;
}

}  // namespace

int Fun_DecodeRecord(const char *record, MeterRecordFields *fields) {
    if (fields == nullptr) {
        return -1;
    }
    *fields = MeterRecordFields{};
    if (record != nullptr && DecodeInto(RecordText(record), *fields)) {
        return 0;
    }
    *fields = MeterRecordFields{};
    return -1;
}
