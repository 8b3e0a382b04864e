// Every record the polling tick fetches: its meter is found or added, its preview shows it, a
// new one is published and judged by the meter's alarms, and while recording is on a new record's eight lines go to the meter's data file
// (app/meter_data_files.cpp, which keeps them until the file takes them).
#include "app/record_service.h"
#include "app/alarms.h"
#include "app/app_state.h"
#include "app/data_file_lines.h"
#include "app/device_list.h"
#include "app/meter_data_files.h"
#include "app/meter_overview.h"
#include "app/preview.h"
#include "app/publishing.h"
#include "app/record_decoding.h"

#include <cstddef>

namespace {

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
        // A meter that first reports while recording is on is recorded from this record on.
        Fun_OpenNewMeterDataFile(index);
    }
    DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    // The preview tells a new record from a repeated one by the entry's last code, so the code
    // is stored only afterwards.
    Fun_AddValuesToPrevScr(index, fields.StatusFlags, fields.ShortAddress, fields.SampleValue,
                           fields.Level, fields.TimeDataCode);
    Fun_OverviewTakeRecord(index, fields, fields.TimeDataCode != entry.LastTimeDataCode);
    if (fields.TimeDataCode == entry.LastTimeDataCode) {
        return;
    }
    entry.LastTimeDataCode = fields.TimeDataCode;
    Fun_PublishRecord(index, fields);
    Fun_AlarmsTakeRecord(index, fields);
    if (!Fun_RecordingIsOn()) {
        return;
    }
    Fun_RecordMeterLines(index, Fun_DataFileLinesOfRecord(fields, TimeSource));
}
