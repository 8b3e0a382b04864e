// Data-file lines as gkm72 records them, made with the program's own line writer, for the plot
// tool's tests.
#pragma once

#include "app/data_file_lines.h"
#include "app/time_texts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace gkm72plottest {

// Seconds from 1970 of a date and time, as the plot reads the files' times (as written, UTC).
inline std::int64_t EpochSeconds(int year, unsigned month, unsigned day, int hours, int minutes,
                                 int seconds) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} /
                        std::chrono::day{day}};
    return (date.time_since_epoch() + hours * 1h + minutes * 1min + seconds * 1s) / 1s;
}

inline std::string Line(const char *timeText, float value) {
    std::array<char, kDataFileLineSize> line{};
    return {line.data(),
            static_cast<std::size_t>(Fun_FormatDataFileLine(timeText, value, 0, line.data()))};
}

// `count` lines a second apart from `start` (seconds of the day), on 15 December 2026, with
// values from `least` upwards by `step`; in the PC's time form or the module's.
inline std::string Samples(bool moduleTime, int start, int count, float least, float step) {
    std::string lines;
    std::array<char, kTimeTextSize> time{};
    for (int i = 0; i < count; ++i) {
        const int second = start + i;
        if (moduleTime) {
            Fun_ModuleTimeText(static_cast<unsigned>(15 * 86400 + second), "12-01-2026",
                               time.data());
        } else {
            std::array<char, 9> clock{};
            std::snprintf(clock.data(), clock.size(), "%02d:%02d:%02d", second / 3600,
                          second / 60 % 60, second % 60);
            Fun_PcTimeText("12-15-2026", clock.data(), time.data());
        }
        lines += Line(time.data(), least + step * static_cast<float>(i));
    }
    return lines;
}

}  // namespace gkm72plottest
