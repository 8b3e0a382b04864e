#include "support/recorded_files.h"

#include "app/data_file_lines.h"
#include "app/record_decoding.h"
#include "app/time_texts.h"
#include "tests/support/tool_process.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace bench {

bool WriteRecordedFile(const std::string &path, long lines) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::array<char, kTimeTextSize> time{};
    std::array<char, kDataFileLineSize> line{};
    std::array<char, 16> clock{};
    std::array<char, 16> date{};
    unsigned noise = 12345;
    for (long i = 0; i < lines; ++i) {
        if (i % kSamplesPerRecord == 0) {
            const long second = i / kSamplesPerRecord;
            std::snprintf(date.data(), date.size(), "12-%02ld-2026", 1 + second / 86400 % 28);
            std::snprintf(clock.data(), clock.size(), "%02ld:%02ld:%02ld", second / 3600 % 24,
                          second / 60 % 60, second % 60);
            Fun_PcTimeText(date.data(), clock.data(), time.data());
        }
        noise = noise * 1103515245u + 12345u;
        const double value = 800.0 + 300.0 * std::sin(static_cast<double>(i) / 2e5) +
                             static_cast<double>(noise >> 16 & 0xff) / 10.0;
        const int length = Fun_FormatDataFileLine(time.data(), static_cast<float>(value),
                                                  static_cast<unsigned char>(i), line.data());
        std::fwrite(line.data(), 1, static_cast<std::size_t>(length), file);
    }
    return std::fclose(file) == 0;
}

void Warm(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
}

Timed RunTimed(const std::string &program, const std::vector<std::string> &arguments) {
    testsupport::ToolProcess tool;
    Timed timed;
    const auto start = std::chrono::steady_clock::now();
    if (!tool.StartTool(program, arguments, {.environment = {{"QT_QPA_PLATFORM", "offscreen"}}})) {
        timed.fault = program + " could not be started";
        return timed;
    }
    const int code = tool.WaitForExit(std::chrono::minutes(10), &timed.cpuSeconds);
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timed.peakKiB = tool.PeakRssKiB();
    timed.ok = code == 0;
    if (!timed.ok)
        timed.fault = program + " ended with " + std::to_string(code) + ": " + tool.Stderr();
    return timed;
}

}  // namespace bench
