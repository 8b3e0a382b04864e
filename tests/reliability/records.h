// What the two ends say about the records: the simulator's log of every request and reply
// (gkm724-sim --verbose), and the data files the program wrote. A record is known by what a
// data file keeps of it: the day and time of its time code, and its eight values and bytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace reliability {

// One record as the coordinator sent it.
struct SentRecord {
    double time = 0;  // seconds after the simulator's start
    std::uint64_t serialNumber = 0;
    unsigned timeCode = 0;
    std::string key;                 // what a data file keeps of it
    bool garbled = false;            // a character of the reply was altered (fault)
    bool heldBack = false;           // the reply went out late (fault)
    bool followedByRequest = false;  // a later request shows the program went on after it
};

// The records a simulator's log shows it sent, in order.
std::vector<SentRecord> RecordsInSimulatorLog(const std::string &logText);
// How many lines of the log are requests, and how many report an injected fault.
int RequestsInSimulatorLog(const std::string &logText);
int FaultsInSimulatorLog(const std::string &logText);

// A data file as the program left it.
struct DataFile {
    std::vector<std::string> keys;      // its records in file order
    std::vector<std::string> problems;  // lines that are not whole data lines, and the like
};
DataFile ReadDataFile(const std::string &bytes);

// The name of the meter's data file for the pattern "C:\data\run.txt".
std::string DataFileName(std::uint64_t serialNumber);

// The checks every fault test makes, for the records of one meter:
// - every record in the file was sent by the coordinator, without a garbled character;
// - no record is in the file twice;
// - with `complete`, every record sent after the file's first one, whole and in time, and
//   followed by a further request, is in the file, unless it repeats the time code of the
//   meter's record before it (the program takes that for the same record again).
// Returns what is wrong, one text per finding.
std::vector<std::string> CheckMeterFile(const DataFile &file, const std::vector<SentRecord> &sent,
                                        bool complete);
// How many records the check with `complete` requires in the file.
std::size_t DeliveredSinceFirst(const DataFile &file, const std::vector<SentRecord> &sent);

}  // namespace reliability
