// The meters' data files while recording is on. Every new record of a meter is formatted when it
// arrives (its time stamps are then its own) and kept until it is in the file: a file that cannot
// be opened or written (a folder that cannot be made, no permission, a full disk) is tried again
// with the meter's next record, and whatever waited is written then, oldest first. The
// platform's write is whole or nothing, so a record is never in the file twice, nor in part.
// A fault is said once, on the status line and in the event log, and its end is said too.
#include "app/meter_data_files.h"
#include "app/app_state.h"
#include "app/data_file_names.h"
#include "app/event_log.h"
#include "app/station_status.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What one meter's file has not taken yet, and the fault that keeps it back ("" when none).
struct MeterBacklog {
    std::deque<std::string> records;
    std::size_t dropped = 0;  // records given up since the fault began: the backlog was full
    std::string fault;        // the status text of the fault, "" while the file takes records
};

bool recordingOn = false;
std::array<MeterBacklog, kDeviceListSize> backlogs;
// A fault of the data folder itself, before any meter's file was tried.
std::string folderFault;

std::string FileNameOf(int index) {
    std::array<char, kFileNameLength + 1> name{};
    Fun_MakeDataFileName(OutputDataFileLastName,
                         DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber,
                         name.data());
    return name.data();
}

// The folder part of a data file name, "" for a name without one.
std::string FolderOf(const std::string &name) {
    const std::size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

// "Recording: cannot <action> <path>: <reason>, retrying", with the reason of the file
// operation that just failed.
std::string FaultText(const char *action, const std::string &name) {
    const char *reason = GetLastFileErrorText();
    return std::string("Recording: cannot ") + action + " " + MapPath(name) + ": " +
           (reason[0] != '\0' ? reason : "no reason given") + ", retrying";
}

// The status line shows the first fault that stands, and how many more there are.
void ShowFaults() {
    std::string first = folderFault;
    int more = 0;
    for (const MeterBacklog &backlog : backlogs) {
        if (backlog.fault.empty()) continue;
        if (first.empty()) {
            first = backlog.fault;
        } else {
            ++more;
        }
    }
    if (more > 0) {
        first += " (and " + std::to_string(more) + (more == 1 ? " more file)" : " more files)");
    }
    Fun_SetRecordingStatus(first.c_str());
}

// A fault's status text as a sentence says it: without "Recording: " and ", retrying".
std::string_view Said(std::string_view fault) {
    fault.remove_prefix(std::min(fault.size(), std::string_view("Recording: ").size()));
    return fault.substr(0, fault.rfind(", retrying"));
}

// The system's reason in a fault's text: what stands between its last ": " and ", retrying".
std::string_view ReasonOf(std::string_view text) {
    const std::size_t end = text.rfind(", retrying");
    text = text.substr(0, end);
    const std::size_t start = text.rfind(": ");
    return start == std::string_view::npos ? text : text.substr(start + 2);
}

// Says a fault of meter `index`'s file once: again only when its reason changes. A fault of the
// data folder said for the same reason (at a start with no meter) is the same fault: it becomes
// the meter's without a second word.
void NoteFault(int index, const std::string &text) {
    MeterBacklog &backlog = backlogs[static_cast<std::size_t>(index)];
    if (backlog.fault == text) return;
    backlog.fault = text;
    const bool saidForFolder = !folderFault.empty() && ReasonOf(folderFault) == ReasonOf(text);
    folderFault.clear();
    if (saidForFolder) {
        ShowFaults();
        return;
    }
    Fun_LogEvent("meter %s: %s; its records are kept until they can be written",
                 DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber,
                 text.substr(std::string_view("Recording: ").size()).c_str());
    ShowFaults();
}

void NoteWorking(int index, std::size_t late) {
    MeterBacklog &backlog = backlogs[static_cast<std::size_t>(index)];
    const bool folderWasFaulty = !folderFault.empty();
    folderFault.clear();
    if (backlog.fault.empty()) {
        if (folderWasFaulty) ShowFaults();
        return;
    }
    backlog.fault.clear();
    std::string said =
        std::to_string(late) + (late == 1 ? " record" : " records") + " written late";
    if (backlog.dropped > 0) {
        said += ", " + std::to_string(backlog.dropped) + " lost while the backlog was full";
    }
    backlog.dropped = 0;
    Fun_LogEvent("meter %s: recording again to %s, %s",
                 DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber,
                 MapPath(FileNameOf(index)).c_str(), said.c_str());
    ShowFaults();
}

// Opens meter `index`'s file, its folder made first; "" or the fault.
std::string OpenMeterFile(int index) {
    DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    const std::string name = FileNameOf(index);
    if (const std::string folder = FolderOf(name);
        !folder.empty() && MakeDirs(folder.c_str()) != 0) {
        return FaultText("make the folder of", name);
    }
    platform::UniqueFile file(name.c_str(), FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    if (!file.IsOpen()) {
        return FaultText("open", name);
    }
    // The meter's entry holds it from here on (DataFile, the handle the interface names).
    entry.DataFile = file.Release();
    return {};
}

void CloseMeterFile(DeviceListItem &entry) {
    platform::UniqueFile(std::exchange(entry.DataFile, -1)).Close();
}

// Writes what waits for meter `index`, oldest first, opening its file when it is not open; true
// when nothing waits any more. Each record goes in a write of its own, which the platform makes
// whole or nothing: a try on a full disk costs one record's write, not the whole backlog's, and
// a disk that fills up part-way keeps exactly the records that did not fit. A file that failed
// is closed, so that the next try opens it anew (its folder may have been made again, the path
// may lead to another file system).
// `withNewRecord`: the newest record waiting came with this call and is not late.
bool WriteBacklog(int index, bool withNewRecord) {
    DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    MeterBacklog &backlog = backlogs[static_cast<std::size_t>(index)];
    if (entry.DataFile == -1) {
        if (const std::string fault = OpenMeterFile(index); !fault.empty()) {
            NoteFault(index, fault);
            return false;
        }
    }
    std::size_t written = 0;
    while (!backlog.records.empty()) {
        const std::string &lines = backlog.records.front();
        if (WriteFile(entry.DataFile, lines) != static_cast<int>(lines.size())) {
            const std::string fault = FaultText("write", FileNameOf(index));
            CloseMeterFile(entry);
            NoteFault(index, fault);
            return false;
        }
        backlog.records.pop_front();
        ++written;
    }
    NoteWorking(index, withNewRecord && written > 0 ? written - 1 : written);
    return true;
}

// Gives up what could not be written when recording ends or the program does.
void ReportLostBacklog(int index) {
    MeterBacklog &backlog = backlogs[static_cast<std::size_t>(index)];
    const std::size_t lost = backlog.records.size() + backlog.dropped;
    if (lost > 0) {
        Fun_LogEvent("meter %s: %zu %s never written to %s",
                     DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber, lost,
                     lost == 1 ? "record" : "records", MapPath(FileNameOf(index)).c_str());
    }
    backlog = MeterBacklog{};
}

}  // namespace

bool Fun_RecordingIsOn(void) {
    return recordingOn;
}

std::vector<std::string> Fun_BeginRecording(void) {
    std::vector<std::string> faults;
    bool anyMeter = false;
    for (int index = 0; index < kDeviceListSize; ++index) {
        DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
        if (entry.Used == 0 || entry.DataFile != -1) continue;
        anyMeter = true;
        // One file that does not open stops only its meter: the others are recorded.
        if (const std::string fault = OpenMeterFile(index); !fault.empty()) {
            NoteFault(index, fault);
            faults.push_back(std::string("meter ") + entry.ShortSerialNumber + ": " +
                             std::string(Said(fault)));
        }
    }
    // With no meter listed yet, the folder is what can be tried: the first record must find it.
    if (!anyMeter) {
        std::array<char, kFileNameLength + 1> name{};
        Fun_MakeDataFileName(OutputDataFileLastName, "00000000", name.data());
        const std::string folder = FolderOf(name.data());
        if (!folder.empty() &&
            (MakeDirs(folder.c_str()) != 0 || CanWriteInFolder(folder.c_str()) == 0)) {
            const char *reason = GetLastFileErrorText();
            const std::string fault = std::string("Recording: cannot write in ") + MapPath(folder) +
                                      ": " + reason + ", retrying";
            if (fault != folderFault) {
                folderFault = fault;
                Fun_LogEvent("%s", fault.substr(std::string_view("Recording: ").size()).c_str());
                ShowFaults();
            }
            faults.emplace_back(Said(fault));
        }
    }
    recordingOn = true;
    return faults;
}

void Fun_OpenNewMeterDataFile(int index) {
    if (recordingOn) {
        WriteBacklog(index, false);  // opens the file; a fault is said there
    }
}

void Fun_RecordMeterLines(int index, std::string lines) {
    if (!recordingOn) return;
    MeterBacklog &backlog = backlogs[static_cast<std::size_t>(index)];
    if (backlog.records.size() >= kRecordingBacklogRecords) {
        backlog.records.pop_front();
        if (++backlog.dropped == 1) {
            Fun_LogEvent("meter %s: %zu records wait for the file; the oldest are given up",
                         DeviceList[static_cast<std::size_t>(index)].ShortSerialNumber,
                         kRecordingBacklogRecords);
        }
    }
    backlog.records.push_back(std::move(lines));
    WriteBacklog(index, true);
}

void Fun_WriteRecordingBacklog(void) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        if (DeviceList[static_cast<std::size_t>(index)].Used == 0) continue;
        if (!backlogs[static_cast<std::size_t>(index)].records.empty()) WriteBacklog(index, false);
        ReportLostBacklog(index);
    }
}

void Fun_EndRecording(void) {
    if (recordingOn) Fun_WriteRecordingBacklog();
    for (DeviceListItem &entry : DeviceList)
        CloseMeterFile(entry);
    for (MeterBacklog &backlog : backlogs)
        backlog = MeterBacklog{};
    folderFault.clear();
    recordingOn = false;
    Fun_SetRecordingStatus("");
}

void Fun_ForgetRecording(void) {
    recordingOn = false;
    for (MeterBacklog &backlog : backlogs)
        backlog = MeterBacklog{};
    folderFault.clear();
}
