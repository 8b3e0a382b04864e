/*
 * Reduces the simulator's log and the program's data files to the same text key per record, then
 * compares the two sets. The log is split into lines, and whole record replies among them become
 * SentRecord entries; a data file is split into groups of eight lines, one key for each good
 * group. A key holds the day, the time and eight pairs of tenths and byte, so both key builders
 * must format alike or nothing matches. CheckMeterFile and DeliveredSinceFirst both rely on
 * Required for which records a file must hold.
 */
#include "records.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

#include "app/device_list.h"

namespace reliability {
namespace {

constexpr std::size_t kRecordReplyText = 8 + 148 + 2;  // fixed fields, record, checksum

struct LogLine {
    double time = 0;
    std::string kind;
    std::string text;  // the frame text the log shows in quotes
    std::string note;
};

// After the prefix is cut, '1.5 reply  "AB"  (garbled)' gives time 1.5, kind reply, text AB and
// note garbled. False means only that the line does not start with a number and a word. Without
// quoted text it still returns true, with text and note empty.
bool ParseLogLine(std::string line, LogLine &parsed) {
    const std::string prefix = "gkm724-sim: ";
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
    std::istringstream words(line);
    if (!(words >> parsed.time >> parsed.kind)) return false;
    const std::size_t open = line.find("  \"");
    if (open == std::string::npos) return true;
    std::size_t end = line.size();
    if (!line.empty() && line.back() == ')') {
        // The last "  (" starts the note; it must lie behind the opening quote, or it is not a
        // note on the text.
        const std::size_t noteStart = line.rfind("  (");
        if (noteStart != std::string::npos && noteStart > open) {
            parsed.note = line.substr(noteStart + 3, line.size() - noteStart - 4);
            end = noteStart;
        }
    }
    // The shortest quoted text is an empty pair of quotes, where end is exactly open + 4. Without
    // a closing quote the text stays empty, though a note already found is kept.
    if (end < open + 4 || line[end - 1] != '"') return true;
    parsed.text = line.substr(open + 3, end - 1 - (open + 3));
    return true;
}

std::vector<LogLine> ParseLog(const std::string &logText) {
    std::vector<LogLine> lines;
    std::istringstream stream(logText);
    for (std::string line; std::getline(stream, line);) {
        LogLine parsed;
        if (ParseLogLine(line, parsed)) lines.push_back(parsed);
    }
    return lines;
}

// stoull throws when it finds no digit and stops at the first character that is not hexadecimal,
// so callers check the text beforehand. A width of 16 just fills the 64 bits.
std::uint64_t Hex(const std::string &text, std::size_t at, std::size_t width) {
    return std::stoull(text.substr(at, width), nullptr, 16);
}

// The key of a record's text: what the data file keeps of it, with the module time source.
std::string KeyOfRecord(const std::string &record) {
    // The time code counts seconds: 90061 is one day and 3661 seconds, so the key begins "1
    // 01:01:01".
    const auto code = static_cast<unsigned>(Hex(record, 60, 8));
    char text[64];
    std::snprintf(text, sizeof text, "%u %02u:%02u:%02u", code / 86400, code % 86400 / 3600,
                  code % 3600 / 60, code % 60);
    std::string key = text;
    for (int k = 0; k < 8; ++k) {
        // Eight groups of ten digits follow the time code, from 68 up to the record's end at 148:
        // two digits for the byte, then eight for the bits of a float. Byte 07 with 41480000,
        // which is 12.5, adds " 125/7".
        const std::size_t at = 68 + 10 * static_cast<std::size_t>(k);
        const auto bits = static_cast<std::uint32_t>(Hex(record, at + 2, 8));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Tenths, as the file shows them: a value halfway goes away from zero.
        const long tenths = std::lround(static_cast<double>(value) * 10.0);
        std::snprintf(text, sizeof text, " %ld/%u", tenths,
                      static_cast<unsigned>(Hex(record, at, 2)));
        key += text;
    }
    return key;
}

}  // namespace

std::vector<SentRecord> RecordsInSimulatorLog(const std::string &logText) {
    const std::vector<LogLine> lines = ParseLog(logText);
    std::vector<SentRecord> records;
    // Runs parallel to records: entry r is the index in lines of the reply that record r came
    // from.
    std::vector<std::size_t> lineOfRecord;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LogLine &line = lines[i];
        if (line.kind != "reply" || line.text.size() != kRecordReplyText ||
            line.text.compare(6, 2, "00") != 0) {
            continue;
        }
        const std::string record = line.text.substr(8, 148);
        // Must come before the Hex calls, which could throw or stop short on such text. A garbled
        // reply that still consists of hex digits goes on and is marked by its note.
        if (record.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
            continue;  // garbled into something that is no record at all
        }
        SentRecord sent;
        sent.time = line.time;
        sent.serialNumber = Hex(record, 4, 16);
        sent.timeCode = static_cast<unsigned>(Hex(record, 60, 8));
        sent.key = KeyOfRecord(record);
        sent.garbled = line.note.find("garbled") != std::string::npos;
        sent.heldBack = line.note.find("held back") != std::string::npos;
        records.push_back(sent);
        lineOfRecord.push_back(i);
    }
    // A request after the reply: the program had served the record (its lines written) before
    // it asked for anything else.
    std::size_t lastRequest = 0;
    bool anyRequest = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == "request") {
            lastRequest = i;
            anyRequest = true;
        }
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
        records[r].followedByRequest = anyRequest && lastRequest > lineOfRecord[r];
    }
    return records;
}

int RequestsInSimulatorLog(const std::string &logText) {
    int count = 0;
    for (const LogLine &line : ParseLog(logText))
        count += line.kind == "request" ? 1 : 0;
    return count;
}

int FaultsInSimulatorLog(const std::string &logText) {
    int count = 0;
    for (const LogLine &line : ParseLog(logText)) {
        // Joined with "or", so a line whose note names both faults counts once.
        const bool fault = line.note.find("(fault)") != std::string::npos ||
                           line.note.find("noise bytes first") != std::string::npos;
        count += fault ? 1 : 0;
    }
    return count;
}

// An empty file is valid and holds no records. Problems are collected rather than ending the read,
// so the good records are still returned.
DataFile ReadDataFile(const std::string &bytes) {
    DataFile file;
    if (bytes.empty()) return file;
    if (bytes.front() != '\n') file.problems.push_back("the file does not begin with a line feed");
    // "D-MM-YYYY   HH:MM:SS \t<value> \t<byte> \t": the module time source.
    static const std::regex kLine(
        R"(^(\d+)-\d\d-\d{4}   (\d\d:\d\d:\d\d) \t(-?\d+)\.(\d) \t(\d{1,3}) \t$)");
    std::vector<std::string> lines;
    // A line feed stands before each line, not after it, so reading starts behind the first one:
    // "\nA\nB" gives A and B. A line feed at the very end would add an empty line and be reported.
    std::size_t start = 1;
    for (std::size_t end = bytes.find('\n', start);; end = bytes.find('\n', start)) {
        lines.push_back(
            bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (lines.size() % 8 != 0) {
        file.problems.push_back(std::to_string(lines.size()) + " lines: not whole records");
    }
    // An incomplete last group is not read: of nine lines the first eight form a record, and the
    // ninth shows up only in the count above.
    for (std::size_t first = 0; first + 8 <= lines.size(); first += 8) {
        std::string key;
        for (std::size_t k = 0; k < 8; ++k) {
            std::smatch match;
            // One bad line drops its whole group of eight, as a partial key would match nothing.
            // Reading resumes at the next group.
            if (!std::regex_match(lines[first + k], match, kLine)) {
                file.problems.push_back("line " + std::to_string(first + k + 1) +
                                        " is not a whole data line: \"" + lines[first + k] + "\"");
                key.clear();
                break;
            }
            // Day and time come from the first line of the group. Month and year are matched but
            // left out, since the log's key has only a day number.
            if (k == 0) key = match[1].str() + " " + match[2].str();
            const long whole = std::stol(match[3].str());
            const long tenth = std::stol(match[4].str());
            // The sign is taken from the text because "-0" converts to 0: "-0.5" must give -5, not
            // 5. Likewise "-3.2" gives -30 - 2 = -32.
            const bool negative = match[3].str().front() == '-';
            const long tenths = whole * 10 + (negative ? -tenth : tenth);
            key += " " + std::to_string(tenths) + "/" + match[5].str();
        }
        if (!key.empty()) file.keys.push_back(key);
    }
    return file;
}

std::string DataFileName(std::uint64_t serialNumber) {
    std::array<char, kShortSerialSize> shortSerial{};
    Fun_MakeShortSerialNumber(serialNumber, shortSerial.data());
    return std::string("run_") + shortSerial.data() + ".Txt";
}

namespace {

// Indexes the ungarbled records by key; of two with the same key, the earlier one stays. Held-back
// records are included, so finding one in a file is no error. The pointers lead into sent, which
// must outlive the map.
std::map<std::string, const SentRecord *> SentWhole(const std::vector<SentRecord> &sent) {
    std::map<std::string, const SentRecord *> whole;
    for (const SentRecord &record : sent) {
        if (!record.garbled) whole.emplace(record.key, &record);
    }
    return whole;
}

// When the coordinator sent the file's first record it knows, -1 when none.
double FirstInFile(const DataFile &file, const std::map<std::string, const SentRecord *> &whole) {
    for (const std::string &key : file.keys) {
        if (const auto found = whole.find(key); found != whole.end()) return found->second->time;
    }
    return -1;
}

// The records that must be in the file: delivered whole and in time from its first record on,
// followed by a further request, and not repeating the time code of the meter's record before.
std::vector<const SentRecord *> Required(const DataFile &file,
                                         const std::vector<SentRecord> &sent) {
    std::vector<const SentRecord *> required;
    const double firstInFile = FirstInFile(file, SentWhole(sent));
    // Without a known record in the file there is no starting point, so nothing is required.
    if (firstInFile < 0) return required;
    bool anyReceived = false;
    unsigned lastCode = 0;
    for (const SentRecord &record : sent) {
        if (record.garbled || record.heldBack) continue;  // never reached the program
        // Compared with the last record that arrived, even one from before the file's start. Codes
        // 10, 10, 11 make only the second a repeat. A garbled or late record does not move
        // lastCode, so a whole one with the same code after it is still required. anyReceived
        // keeps a first code of 0 from passing for a repeat.
        const bool repeat = anyReceived && record.timeCode == lastCode;
        anyReceived = true;
        lastCode = record.timeCode;
        if (record.time >= firstInFile && record.followedByRequest && !repeat) {
            required.push_back(&record);
        }
    }
    return required;
}

}  // namespace

std::vector<std::string> CheckMeterFile(const DataFile &file, const std::vector<SentRecord> &sent,
                                        bool complete) {
    std::vector<std::string> findings = file.problems;
    const std::map<std::string, const SentRecord *> whole = SentWhole(sent);
    std::set<std::string> seen;
    for (const std::string &key : file.keys) {
        if (whole.count(key) == 0) {
            findings.push_back("a record the coordinator never sent whole: " + key);
        }
        // insert reports whether the key was new, so a record written three times gives two
        // findings.
        if (!seen.insert(key).second) findings.push_back("a record written twice: " + key);
    }
    // Without complete, missing records are accepted, and only foreign, repeated or malformed ones
    // are reported.
    if (complete) {
        for (const SentRecord *record : Required(file, sent)) {
            if (seen.count(record->key) == 0) {
                findings.push_back("a record delivered but not written: " + record->key);
            }
        }
    }
    return findings;
}

// Uses the same selection as the check, so a test can tell whether that check had anything to look
// for; 0 means it required nothing.
std::size_t DeliveredSinceFirst(const DataFile &file, const std::vector<SentRecord> &sent) {
    return Required(file, sent).size();
}

}  // namespace reliability
