// The fields of a record that the program reads.
#pragma once

constexpr int kSamplesPerRecord = 8;
struct MeterRecordFields {
    unsigned long long SerialNumber;
    unsigned short ShortAddress;
    unsigned char Level;
    unsigned char StatusFlags;  // bit 0 measuring, bits 2-3 the gas
    unsigned int TimeDataCode;  // day * 86400 + seconds of the day
    unsigned char SampleByte[kSamplesPerRecord];
    float SampleValue[kSamplesPerRecord];
};
// 0 when every field that the program reads is hexadecimal digits (either letter case) and all
// are filled; -1 otherwise, and then every field is 0.
int Fun_DecodeRecord(const char *record, MeterRecordFields *fields);
