// The record decoder: any 148 characters (or fewer, ended early by a NUL) as the coordinator's
// record. A record is either taken whole, every field as its hexadecimal digits say, or refused
// whole with every field 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/record_decoding.h"
#include "coordinator/GKM724.h"
#include "fuzz/support/fuzz_target.h"

namespace {

bool AllZero(const MeterRecordFields &fields) {
    bool zero = fields.SerialNumber == 0 && fields.ShortAddress == 0 && fields.Level == 0 &&
                fields.StatusFlags == 0 && fields.TimeDataCode == 0;
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        zero = zero && fields.SampleByte[k] == 0 && fields.SampleValue[k] == 0.0f &&
               !std::signbit(fields.SampleValue[k]);
    }
    return zero;
}

// Whether the record's characters at `at` spell `value` in `width` hex digits, either case.
bool Spells(const char *record, int at, int width, std::uint64_t value) {
    char expected[17];
    std::snprintf(expected, sizeof expected, "%0*llX", width,
                  static_cast<unsigned long long>(value));
    for (int i = 0; i < width; ++i) {
        char c = record[at + i];
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (c != expected[i]) return false;
    }
    return true;
}

}  // namespace

GKM72_FUZZ_TARGET(record_decoder) {
    // The buffer GKM724_GetRecord fills: 148 characters and a NUL, exactly that big.
    std::vector<char> record(GKM724_DlRekordu + 1, '\0');
    std::memcpy(record.data(), data, std::min<std::size_t>(size, GKM724_DlRekordu));
    MeterRecordFields fields;
    std::memset(&fields, 0x5A, sizeof fields);  // nothing may be left over from before
    const int result = Fun_DecodeRecord(record.data(), &fields);
    FUZZ_CHECK(result == 0 || result == -1);
    if (result != 0) {
        FUZZ_CHECK(AllZero(fields));
        return 0;
    }
    const char *text = record.data();
    FUZZ_CHECK(std::strlen(text) == GKM724_DlRekordu);
    FUZZ_CHECK(Spells(text, 4, 16, fields.SerialNumber));
    FUZZ_CHECK(Spells(text, 20, 4, fields.ShortAddress));
    FUZZ_CHECK(Spells(text, 50, 2, fields.Level));
    FUZZ_CHECK(Spells(text, 58, 2, fields.StatusFlags));
    FUZZ_CHECK(Spells(text, 60, 8, fields.TimeDataCode));
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &fields.SampleValue[k], sizeof bits);
        FUZZ_CHECK(Spells(text, 68 + 10 * k, 2, fields.SampleByte[k]));
        FUZZ_CHECK(Spells(text, 70 + 10 * k, 8, bits));
    }
    return 0;
}
