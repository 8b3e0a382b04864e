// The meters' data files while recording is on. A record that cannot be written (its file
// cannot be opened, its folder made, or the write fails) is kept, and tried again with each later
// record of its meter, so that it reaches the file once, in order; the fault is said once on the
// status line and in the event log, and so is its end. At most kRecordingBacklogRecords records
// wait per meter (about 250 bytes each, 4 MiB a meter); past that the oldest is given up, and
// that is said.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kRecordingBacklogRecords = 16384;
bool Fun_RecordingIsOn(void);
// Opens the file of every listed meter, the data folder made first, and recording is on. A
// meter whose file cannot be opened (or, with no meter listed, a folder that cannot be written)
// stops nobody else: it is said and retried with its records kept. Returns those faults, one
// sentence each ("meter 2D1C0F8A: cannot open <path>: <reason>"), for the user who pressed start.
std::vector<std::string> Fun_BeginRecording(void);
// A meter first listed while recording is on: its file is opened at once.
void Fun_OpenNewMeterDataFile(int index);
// The lines of a new record of meter `index`, written to its file (with whatever waited for it),
// or kept for the next try. Nothing while recording is off.
void Fun_RecordMeterLines(int index, std::string lines);
// Tries once more to write what waits, and says what is given up (at the end of a run).
void Fun_WriteRecordingBacklog(void);
// Recording stops: what waits is tried once more, the files are closed, the status line cleared.
void Fun_EndRecording(void);
// Recording off and nothing waiting, without touching a file (a fresh device table).
void Fun_ForgetRecording(void);
