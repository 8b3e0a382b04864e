// The texts of the meters, without panels: a record's fields from its hexadecimal text, the
// short serial number and default label, the time stamps, the data-file line and the data-file
// name made from the pattern.
#include "app/app_state.h"
#include "app/data_file_lines.h"
#include "app/data_file_names.h"
#include "app/device_list.h"
#include "app/record_decoding.h"
#include "app/time_texts.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <string>

namespace {

// A record written by hand, field by field, in the coordinator's layout: format and sequence,
// serial number, short address, 22 reserved digits, battery, level, temperature, 4 reserved,
// flags, time code, then eight samples of a byte and a value's bit pattern.
std::string HandMadeRecord(const std::string &serial, const std::string &address,
                           const std::string &level, const std::string &flags,
                           const std::string &timeCode, const std::string &samples) {
    return "0107" + serial + address + std::string(22, '0') + "0E74" + level + "15" + "0000" +
           flags + timeCode + samples;
}

// Sample 3 is byte 03 with 412.37 (43CE2F5C); the others byte k with 20.5 (41A40000).
const std::string kSamples = "0041A40000"
                             "0141A40000"
                             "0241A40000"
                             "0343CE2F5C"
                             "0441A40000"
                             "0541A40000"
                             "0641A40000"
                             "0741A40000";
const std::string kRecord =
    HandMadeRecord("8A0F1C2D3E4F5A6B", "BEEF", "FA", "05", "0012E6B5", kSamples);

TEST(RecordDecoding, ReadsEveryFieldInEitherLetterCase) {
    ASSERT_EQ(kRecord.size(), 148u);
    std::string lowerCase = kRecord;
    for (char &c : lowerCase) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string &record : {kRecord, lowerCase}) {
        MeterRecordFields fields{};
        ASSERT_EQ(Fun_DecodeRecord(record.c_str(), &fields), 0) << record;
        EXPECT_EQ(fields.SerialNumber, 0x8A0F1C2D3E4F5A6Bull);
        EXPECT_EQ(fields.ShortAddress, 0xBEEF);
        EXPECT_EQ(fields.Level, 250);
        EXPECT_EQ(fields.StatusFlags, 0x05);
        EXPECT_EQ(fields.TimeDataCode, 1238709u);
        for (int k = 0; k < kSamplesPerRecord; ++k) {
            EXPECT_EQ(fields.SampleByte[k], k);
            EXPECT_EQ(fields.SampleValue[k], k == 3 ? 412.37f : 20.5f) << "sample " << k;
        }
    }
}

TEST(RecordDecoding, TakesAllSixtyFourBitsOfTheSerialNumber) {
    const std::string record =
        HandMadeRecord("FFFFFFFFFFFFFFFF", "0000", "00", "00", "FFFFFFFF", kSamples);
    MeterRecordFields fields{};
    ASSERT_EQ(Fun_DecodeRecord(record.c_str(), &fields), 0);
    EXPECT_EQ(fields.SerialNumber, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(fields.TimeDataCode, 0xFFFFFFFFu);
}

// A character that is no hexadecimal digit anywhere in a field the program reads refuses the
// whole record, and nothing of it (nor of an earlier record) is left in the fields.
TEST(RecordDecoding, RefusesARecordWithAForeignCharacterInAFieldItReads) {
    struct Case {
        const char *field;
        std::size_t position;
        char character;
    };
    const Case cases[] = {
        {"serial number, first digit", 4, 'G'},
        {"serial number, last digit", 19, ' '},
        {"short address", 22, 'x'},
        {"level", 51, '-'},
        {"status flags", 58, 'Z'},
        {"time code", 67, '.'},
        {"first sample byte", 68, 'g'},
        {"sample value", 100, 'G'},
        {"last sample value, last digit", 147, '\0'},
    };
    for (const Case &c : cases) {
        std::string record = kRecord;
        record[c.position] = c.character;
        MeterRecordFields fields{};
        Fun_DecodeRecord(kRecord.c_str(), &fields);  // a good record's values first
        EXPECT_EQ(Fun_DecodeRecord(record.c_str(), &fields), -1) << c.field;
        EXPECT_EQ(fields.SerialNumber, 0u) << c.field;
        EXPECT_EQ(fields.TimeDataCode, 0u) << c.field;
        EXPECT_EQ(fields.SampleValue[3], 0.0f) << c.field;
    }
}

TEST(RecordDecoding, IgnoresThePositionsItDoesNotRead) {
    std::string record = kRecord;
    for (const std::size_t position : {0u, 3u, 24u, 45u, 46u, 52u, 54u, 57u}) {
        record[position] = '?';
    }
    MeterRecordFields fields{};
    ASSERT_EQ(Fun_DecodeRecord(record.c_str(), &fields), 0);
    EXPECT_EQ(fields.TimeDataCode, 1238709u);
}

TEST(ShortSerialNumber, TakesTheFirstFourPairsOfTheSerialTextBackwards) {
    struct Case {
        unsigned long long serial;
        const char *shortSerial;
    };
    const Case cases[] = {
        {0x8A0F1C2D00000000ull, "2D1C0F8A"},
        {0x8A0F1C2D3E4F5A6Bull, "2D1C0F8A"},
        {0x1122334455667788ull, "44332211"},
        {0xFFull, "00000000"},  // the digits come from the left of the 16
        {0x00000ABCDEF00000ull, "BC0A0000"},
    };
    for (const Case &c : cases) {
        std::array<char, kShortSerialSize> shortSerial{};
        Fun_MakeShortSerialNumber(c.serial, shortSerial.data());
        EXPECT_STREQ(shortSerial.data(), c.shortSerial);
        std::array<char, kLabelSize> label{};
        Fun_MakeDefaultLabel(shortSerial.data(), label.data());
        EXPECT_EQ(std::string(label.data()), std::string("GKM72 SN.:") + c.shortSerial);
    }
}

TEST(TimeTexts, ModuleTimeTakesDayAndTimeFromTheCodeAndMonthAndYearFromThePc) {
    struct Case {
        unsigned int code;
        const char *usDate;
        const char *text;
    };
    const Case cases[] = {
        {1238709, "12-03-2024", "14-12-2024   08:05:09"},
        {0, "01-31-2025", "0-01-2025   00:00:00"},
        {86399, "07-04-2030", "0-07-2030   23:59:59"},
        {31 * 86400 + 43200, "02-28-2026", "31-02-2026   12:00:00"},
        {4294967295u, "12-31-2099", "49710-12-2099   06:28:15"},
    };
    for (const Case &c : cases) {
        std::array<char, kTimeTextSize> text{};
        Fun_ModuleTimeText(c.code, c.usDate, text.data());
        EXPECT_STREQ(text.data(), c.text) << c.code;
    }
}

TEST(TimeTexts, PcTimeIsTheDayFirstDateATabAndTheTime) {
    std::array<char, kTimeTextSize> text{};
    Fun_PcTimeText("12-14-2024", "08:05:09", text.data());
    EXPECT_STREQ(text.data(), "14-12-2024\t08:05:09");
}

TEST(TimeTexts, ModuleTimeOfTodayUsesTheRunTimesDate) {
    std::array<char, kTimeTextSize> text{};
    Fun_DecomposeTimeDataCodeToStr(1238709, text.data());
    std::array<char, kTimeTextSize> expected{};
    Fun_ModuleTimeText(1238709, DateStr(), expected.data());
    EXPECT_STREQ(text.data(), expected.data());
    EXPECT_EQ(std::strncmp(text.data(), "14-", 3), 0);
}

TEST(DataFileLine, IsALineFeedTheTimeTheValueToATenthAndTheByteEachFollowedByABlankAndTab) {
    struct Case {
        float value;
        unsigned char byte;
        const char *fields;
    };
    const Case cases[] = {
        {412.37f, 3, "412.4 \t3 \t"},
        {20.5f, 255, "20.5 \t255 \t"},
        {0.0f, 0, "0.0 \t0 \t"},
        {-12.34f, 7, "-12.3 \t7 \t"},
        {-0.04f, 1, "-0.0 \t1 \t"},
        {4999.96f, 2, "5000.0 \t2 \t"},
        // Exactly halfway between two tenths: away from zero.
        {12.25f, 4, "12.3 \t4 \t"},
        {-12.25f, 4, "-12.3 \t4 \t"},
        {0.75f, 5, "0.8 \t5 \t"},
        // The largest floats still fit the line.
        {3.4e38f, 6, "339999995214436424907732413799364296704.0 \t6 \t"},
    };
    for (const Case &c : cases) {
        std::array<char, kDataFileLineSize> line{};
        const int length =
            Fun_FormatDataFileLine("14-12-2024   08:05:09", c.value, c.byte, line.data());
        const std::string expected = std::string("\n14-12-2024   08:05:09 \t") + c.fields;
        EXPECT_EQ(std::string(line.data()), expected) << c.value;
        EXPECT_EQ(length, static_cast<int>(expected.size()));
    }
}

// A record's eight lines: one a sample in the order of the record, each with its own time stamp
// from the source in force.
TEST(DataFileLines, AreTheRecordsEightSamplesInOrderWithTheTimeOfTheSource) {
    MeterRecordFields fields{};
    ASSERT_EQ(Fun_DecodeRecord(kRecord.c_str(), &fields), 0);
    std::array<char, kTimeTextSize> moduleTime{};
    Fun_DecomposeTimeDataCodeToStr(fields.TimeDataCode, moduleTime.data());
    std::string expected;
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        expected += std::string("\n") + moduleTime.data() + " \t" + (k == 3 ? "412.4" : "20.5") +
                    " \t" + std::to_string(k) + " \t";
    }
    EXPECT_EQ(Fun_DataFileLinesOfRecord(fields, TIME_SOURCE_MODULE), expected);

    // The PC's clock moves on: each line has a time of the form the PC's stamps take.
    const std::regex pcLines(R"((\n\d\d-\d\d-\d{4}\t\d\d:\d\d:\d\d \t(20\.5|412\.4) \t\d \t){8})");
    const std::string lines = Fun_DataFileLinesOfRecord(fields, TIME_SOURCE_PC);
    EXPECT_TRUE(std::regex_match(lines, pcLines)) << lines;
    EXPECT_NE(lines.find(" \t412.4 \t3 \t"), std::string::npos) << lines;
}

TEST(DataFileName, IsThePatternLessFourCharactersTheShortSerialNumberAndTxt) {
    struct Case {
        std::string pattern;
        int result;
        std::string name;
    };
    const std::string longest = "C:\\" + std::string(244, 'd') + ".txt";  // 251 characters
    const Case cases[] = {
        {"C:\\Data\\run1.txt", 0, "C:\\Data\\run1_2D1C0F8A.Txt"},
        {"C:\\Data\\run1", 0, "C:\\Data\\_2D1C0F8A.Txt"},
        {"/home/gas/day 3.dat", 0, "/home/gas/day 3_2D1C0F8A.Txt"},
        {"abcd", 0, "_2D1C0F8A.Txt"},
        {"abc", -1, ""},
        {"", -1, ""},
        {longest, 0, longest.substr(0, 247) + "_2D1C0F8A.Txt"},  // exactly 260
        {longest + "x", -2, ""},
    };
    for (const Case &c : cases) {
        std::array<char, 261> name{};
        name.fill('#');
        EXPECT_EQ(Fun_MakeDataFileName(c.pattern.c_str(), "2D1C0F8A", name.data()), c.result)
            << c.pattern;
        EXPECT_EQ(std::string(name.data()), c.name) << c.pattern;
    }
    EXPECT_EQ((longest.substr(0, 247) + "_2D1C0F8A.Txt").size(), 260u);
}

}  // namespace
