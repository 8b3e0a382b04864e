// The tool library's reader of recorded data files, given files that the program's own line
// writer made: the times of both time forms and the values come back as they were written,
// lines of another shape are counted and skipped, and files without samples are told apart from
// files that are not recorded data files at all.
#include "app/data_file_lines.h"
#include "app/time_texts.h"
#include "narzed/KVNarzed.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_files.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// Seconds since 1970-01-01 of a calendar date and time, from the standard calendar.
std::int64_t EpochSeconds(int year, unsigned month, unsigned day, int hours, int minutes,
                          int seconds) {
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} /
                        std::chrono::day{day}};
    return (date.time_since_epoch() + hours * 1h + minutes * 1min + seconds * 1s) / 1s;
}

// One data-file line as the program writes it while recording.
std::string PcLine(const char *usDate, const char *timeOfDay, float value, unsigned char byte) {
    std::array<char, kTimeTextSize> time{};
    Fun_PcTimeText(usDate, timeOfDay, time.data());
    std::array<char, kDataFileLineSize> line{};
    return {line.data(), static_cast<std::size_t>(
                             Fun_FormatDataFileLine(time.data(), value, byte, line.data()))};
}

std::string ModuleLine(unsigned int code, const char *usDate, float value, unsigned char byte) {
    std::array<char, kTimeTextSize> time{};
    Fun_ModuleTimeText(code, usDate, time.data());
    std::array<char, kDataFileLineSize> line{};
    return {line.data(), static_cast<std::size_t>(
                             Fun_FormatDataFileLine(time.data(), value, byte, line.data()))};
}

struct ReadBack {
    int result = -1;
    KVNarzed_RecordedFileCounts counts{};
    std::vector<KVNarzed_RecordedSample> samples;
};

class RecordedFileReading : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = folder_.Path(name).string();
        testsupport::WriteBytes(path, bytes);
        return path;
    }
    static ReadBack Read(const std::string &path) {
        ReadBack back;
        back.result = KVNarzed_ReadRecordedDataFile(
            path.c_str(),
            [](const KVNarzed_RecordedSample *sample, void *context) {
                static_cast<ReadBack *>(context)->samples.push_back(*sample);
            },
            &back, &back.counts);
        return back;
    }

    testsupport::ScratchFolder folder_{"gkm72-recorded"};
};

TEST_F(RecordedFileReading, TimesAndValuesComeBackAsWritten) {
    struct Case {
        std::string line;
        std::int64_t time;
        double value;
        int byte;
    };
    const std::vector<Case> cases = {
        {PcLine("12-15-2026", "12:46:28", 785.1f, 0), EpochSeconds(2026, 12, 15, 12, 46, 28), 785.1,
         0},
        // a half away from zero, as the writer rounds it; the last second of a year
        {PcLine("12-31-2026", "23:59:59", -3.25f, 255), EpochSeconds(2026, 12, 31, 23, 59, 59),
         -3.3, 255},
        {PcLine("02-29-2028", "00:00:00", 0.0f, 7), EpochSeconds(2028, 2, 29, 0, 0, 0), 0.0, 7},
        {PcLine("02-29-2000", "00:00:00", 1.5f, 7), EpochSeconds(2000, 2, 29, 0, 0, 0), 1.5, 7},
        {PcLine("01-01-1999", "08:05:09", 49999.9f, 12), EpochSeconds(1999, 1, 1, 8, 5, 9), 49999.9,
         12},
        // The module's form: day and time of day from the code, month and year the PC's.
        {ModuleLine(1238709, "12-07-2024", 412.4f, 3), EpochSeconds(2024, 12, 14, 8, 5, 9), 412.4,
         3},
        // Its day is counted from the first of the month: day 0 is the month's eve, day 40 is
        // in the next month.
        {ModuleLine(3600, "12-07-2024", 1.0f, 1), EpochSeconds(2024, 11, 30, 1, 0, 0), 1.0, 1},
        {ModuleLine(40 * 86400 + 59, "12-07-2024", 2.0f, 2), EpochSeconds(2025, 1, 9, 0, 0, 59),
         2.0, 2},
    };
    std::string file;
    for (const Case &c : cases)
        file += c.line;
    const ReadBack back = Read(Write("both.Txt", file));
    EXPECT_EQ(back.result, kKVNarzedRecordedRead);
    EXPECT_EQ(back.counts.malformed, 0);
    ASSERT_EQ(back.samples.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(back.samples[i].time, cases[i].time);
        EXPECT_EQ(back.samples[i].value, cases[i].value);
        EXPECT_EQ(back.samples[i].sampleByte, cases[i].byte);
    }
}

// Every line that is not a sample is counted and passed over; the samples around it are read.
TEST_F(RecordedFileReading, LinesOfAnotherShapeAreCountedAndSkipped) {
    const std::string good = PcLine("03-10-2025", "10:00:00", 5.5f, 1);
    const std::vector<std::string> bad = {
        "\nnot a sample at all",
        "\n10-03-2025\t10:00:00 \t5.5 \t",          // cut before the sample byte
        "\n10-13-2025\t10:00:00 \t5.5 \t1 \t",      // month 13
        "\n10-03-2025\t24:00:00 \t5.5 \t1 \t",      // hour 24
        "\n31-02-2026\t10:00:00 \t5.5 \t1 \t",      // 31 February
        "\n29-02-2025\t10:00:00 \t5.5 \t1 \t",      // 29 February of a common year
        "\n29-02-2100\t10:00:00 \t5.5 \t1 \t",      // ... and of a century's
        "\n31-04-2025\t10:00:00 \t5.5 \t1 \t",      // 31 April
        "\n00-03-2025\t10:00:00 \t5.5 \t1 \t",      // day 0 of the PC's calendar
        "\n10-03-2025\t10:00:00 \tabc \t1 \t",      // no number
        "\n10-03-2025\t10:00:00 \tnan \t1 \t",      // not a finite number
        "\n10-03-2025\t10:00:00 \t5.5 \t256 \t",    // no byte
        "\n10-03-2025\t10:00:00 \t5.5 \t1 \t9 \t",  // a field too many
        "\n10-03-25\t10:00:00 \t5.5 \t1 \t",        // a two-digit year
        "\n123456-03-2025\t10:00:00 \t5.5 \t1 \t",  // a day of six digits
        "\n" + std::string(3 << 20, 'x'),           // longer than a read block
    };
    std::string file = good;
    for (const std::string &line : bad)
        file += line + good;
    // A file that passed through Windows has CR LF line ends: still samples.
    file += "\r\n10-03-2025\t10:00:01 \t6.5 \t2 \t\r\n";
    const ReadBack back = Read(Write("mixed.Txt", file));
    EXPECT_EQ(back.result, kKVNarzedRecordedRead);
    EXPECT_EQ(back.counts.malformed, static_cast<std::int64_t>(bad.size()));
    EXPECT_EQ(back.counts.samples, static_cast<std::int64_t>(bad.size() + 2));
    ASSERT_EQ(back.samples.size(), bad.size() + 2);
    EXPECT_EQ(back.samples.front().value, 5.5);
    EXPECT_EQ(back.samples.back().value, 6.5);
    EXPECT_EQ(back.samples.back().time, EpochSeconds(2025, 3, 10, 10, 0, 1));
}

// Many lines, so that lines straddle the reader's blocks: none is lost, cut or read twice.
TEST_F(RecordedFileReading, ALongFileIsReadWholeAcrossItsBlocks) {
    constexpr int kLines = 200000;
    std::string file;
    double sum = 0.0;
    for (int i = 0; i < kLines; ++i) {
        const int second = i % 60;
        const std::string time = "12:" + std::string(second < 10 ? "0" : "") +
                                 std::to_string(second) + ":" + (second < 10 ? "0" : "") +
                                 std::to_string(second);
        const float value = static_cast<float>(i % 1000) + 0.5f;
        sum += i % 1000 + 0.5;
        file += PcLine("06-01-2025", time.c_str(), value, static_cast<unsigned char>(i));
    }
    const ReadBack back = Read(Write("long.Txt", file));
    EXPECT_EQ(back.result, kKVNarzedRecordedRead);
    EXPECT_EQ(back.counts.malformed, 0);
    ASSERT_EQ(back.samples.size(), static_cast<std::size_t>(kLines));
    double readSum = 0.0;
    for (std::size_t i = 0; i < back.samples.size(); ++i) {
        readSum += back.samples[i].value;
        if (back.samples[i].sampleByte != static_cast<int>(i % 256)) {
            FAIL() << "sample " << i << " has byte " << back.samples[i].sampleByte;
        }
    }
    EXPECT_EQ(readSum, sum);
    EXPECT_EQ(back.samples.back().time, EpochSeconds(2025, 6, 1, 12, 19, 19));
}

TEST_F(RecordedFileReading, FilesWithoutSamples) {
    struct Case {
        const char *name;
        std::string bytes;
        int result;
        std::int64_t malformed;
    };
    const std::vector<Case> cases = {
        {"empty", "", kKVNarzedRecordedRead, 0},
        // what the first line feed of a file leaves before its first sample
        {"only the leading empty line", "\n", kKVNarzedRecordedRead, 0},
        {"empty lines", "\n\r\n \t\n", kKVNarzedRecordedRead, 0},
        {"another kind of file", "#TYP 1\n#DANE 2x1\n#1.5;2.5\n", kKVNarzedRecordedNotRecorded, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadBack back = Read(Write("none.Txt", c.bytes));
        EXPECT_EQ(back.result, c.result);
        EXPECT_EQ(back.counts.samples, 0);
        EXPECT_EQ(back.counts.malformed, c.malformed);
        EXPECT_TRUE(back.samples.empty());
    }
    EXPECT_EQ(Read(folder_.Path("missing.Txt").string()).result, kKVNarzedRecordedCannotOpen);
    EXPECT_EQ(Read(folder_.Path().string()).result, kKVNarzedRecordedCannotOpen);  // a folder
}

}  // namespace
