// What a record leaves in its meter's data file: one line per sample, the eight made together
// so that the record goes to the file in one write. Each line begins with its line feed and ends
// with a blank and a tab, so a file written from its start begins with an empty line and has no
// line feed after its last line.
#include "app/data_file_lines.h"
#include "app/app_state.h"
#include "app/one_decimal.h"
#include "app/time_texts.h"
#include "platform/platform.h"

#include <array>
#include <cstdio>
#include <string>

int Fun_FormatDataFileLine(const char *timeText, float value, unsigned char byte, char *line) {
    // The float widened to double is the value the meter sent, exactly.
    const std::string valueText = OneDecimalText(static_cast<double>(value));
    const int length = std::snprintf(line, kDataFileLineSize, "\n%s \t%s \t%u \t",
                                     timeText != nullptr ? timeText : "", valueText.c_str(),
                                     static_cast<unsigned>(byte));
    if (length < 0) {
        line[0] = '\0';
        return 0;
    }
    return length < kDataFileLineSize ? length : kDataFileLineSize - 1;
}

std::string Fun_DataFileLinesOfRecord(const MeterRecordFields &fields, int timeSource) {
    std::string lines;
    lines.reserve(kSamplesPerRecord * 48);
    std::array<char, kTimeTextSize> timeText{};
    std::array<char, kDataFileLineSize> line{};
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        if (timeSource == TIME_SOURCE_MODULE) {
            Fun_DecomposeTimeDataCodeToStr(fields.TimeDataCode, timeText.data());
        } else {
            const std::string usDate = DateStr();
            Fun_PcTimeText(usDate.c_str(), TimeStr(), timeText.data());
        }
        const int length = Fun_FormatDataFileLine(timeText.data(), fields.SampleValue[k],
                                                  fields.SampleByte[k], line.data());
        lines.append(line.data(), static_cast<std::size_t>(length));
    }
    return lines;
}
