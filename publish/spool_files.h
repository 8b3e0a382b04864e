// Internal to the publishing library: the files of a spool folder, as the spool finds and
// writes them. Everything goes through the run-time's file operations; failures say why in the
// system's words (GetLastFileErrorText).
#pragma once

#include "publish/publish.h"

#include <optional>
#include <string>
#include <vector>

namespace publish::detail {

// "<folder>\00000012.spool", "<folder>\cursor".
std::string SegmentPath(const std::string &folder, long segment);
std::string CursorPath(const std::string &folder);
// The lowest segment number in the folder, if it holds one.
std::optional<long> FirstSegment(const std::string &folder);

// What a segment holds: the end offset of each whole line, its size, and the bytes after its
// last line feed (a line a crash cut short).
struct SegmentScan {
    std::vector<long> lineEnds;
    long size = 0;
    long tornBytes = 0;
};
// Reads the segment through once. false (the reason in *why) when it cannot be read.
bool ScanSegment(const std::string &path, SegmentScan *scan, std::string *why);
// Cuts the file back to its first `keep` bytes: those are copied to a new file that is then
// renamed over it, so a crash meanwhile leaves either the old file or the cut one.
bool CutFile(const std::string &path, long keep, std::string *why);

// The cursor file: "<segment> <offset>\n". Missing or unreadable: nothing.
std::optional<SpoolPosition> ReadCursor(const std::string &folder);
// Writes it anew, a new file renamed over the old.
bool WriteCursor(const std::string &folder, SpoolPosition cursor, std::string *why);

}  // namespace publish::detail
