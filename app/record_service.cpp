// Every record the polling tick fetches: its meter is found or added, its preview shows it, and
// a new record of a meter being recorded appends its eight lines to the meter's data file.
#include "app/app.h"
#include "app/app_state.h"
#include "platform/platform.h"

#include <array>
#include <string>

namespace {

// Entries whose last write failed: a full disk is said once, not at every record, and its end
// is said too.
std::array<bool, kDeviceListSize> writeFailing{};

// The meter's entry, or -1 when it has none.
int FindMeter(unsigned long long serialNumber) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        if (entry.Used != 0 && entry.SerialNumber == serialNumber) {
            return index;
        }
    }
    return -1;
}

// The eight lines go to the file in one write, which reaches the operating system before the
// tick ends: a crash afterwards loses none of them. Each line's time stamp is read anew, as a
// line of its own would be. False when the lines could not be written (none of them is then
// in the file).
bool WriteDataFileLines(int dataFile, const MeterRecordFields &fields) {
    std::string lines;
    lines.reserve(kSamplesPerRecord * 48);
    std::array<char, kTimeTextSize> timeText{};
    std::array<char, kDataFileLineSize> line{};
    for (int k = 0; k < kSamplesPerRecord; ++k) {
        if (TimeSource == TIME_SOURCE_MODULE) {
            Fun_DecomposeTimeDataCodeToStr(fields.TimeDataCode, timeText.data());
        } else {
            const std::string usDate = DateStr();
            Fun_PcTimeText(usDate.c_str(), TimeStr(), timeText.data());
        }
        const int length = Fun_FormatDataFileLine(timeText.data(), fields.SampleValue[k],
                                                  fields.SampleByte[k], line.data());
        lines.append(line.data(), static_cast<std::size_t>(length));
    }
    return WriteFile(dataFile, lines) == static_cast<int>(lines.size());
}

// Says when the meter's lines stop reaching its file, and when they reach it again; the next
// record is written as usual either way.
void NoteWriteOutcome(int index, bool written) {
    bool &failing = writeFailing[static_cast<std::size_t>(index)];
    if (written == !failing) {
        return;
    }
    failing = !written;
    const DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    std::array<char, kFileNameLength + 1> name{};
    Fun_MakeDataFileName(OutputDataFileLastName, entry.ShortSerialNumber, name.data());
    if (failing) {
        const std::string consequence =
            std::string("meter ") + entry.ShortSerialNumber + ": record lost";
        Fun_ReportFileFailure(consequence.c_str(), "write", name.data());
    } else {
        Fun_LogEvent("meter %s: recording again to %s", entry.ShortSerialNumber,
                     MapPath(name.data()).c_str());
    }
}

}  // namespace

void Fun_RecivedRecordService(char *record) {
    MeterRecordFields fields{};
    if (Fun_DecodeRecord(record, &fields) != 0) {
        return;  // not a record of hexadecimal fields: nothing of it is shown or written
    }
    int index = FindMeter(fields.SerialNumber);
    if (index < 0) {
        index = Fun_AddDeviceToList(fields.SerialNumber);
        if (index < 0) {
            return;  // the table is full; the main panel has said so
        }
    }
    DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    // The preview tells a new record from a repeated one by the entry's last code, so the code
    // is stored only afterwards.
    Fun_AddValuesToPrevScr(index, fields.StatusFlags, fields.ShortAddress, fields.SampleValue,
                           fields.Level, fields.TimeDataCode);
    if (fields.TimeDataCode == entry.LastTimeDataCode) {
        return;
    }
    entry.LastTimeDataCode = fields.TimeDataCode;
    if (entry.DataFile == -1) {
        return;
    }
    NoteWriteOutcome(index, WriteDataFileLines(entry.DataFile, fields));
}
