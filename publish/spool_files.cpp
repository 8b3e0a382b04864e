// The files of a spool folder: segment names, the scan of a segment when the spool opens, the
// cut of a torn last line, and the cursor file.

#include "publish/spool_files.h"

#include "platform/files.h"
#include "platform/unique_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace publish::detail {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr const char *kSegmentSuffix = ".spool";
constexpr int kSegmentDigits = 8;

std::string Reason(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + GetLastFileErrorText();
}

}  // namespace

std::string SegmentPath(const std::string &folder, long segment) {
    char name[32];
    std::snprintf(name, sizeof name, "%0*ld%s", kSegmentDigits, segment, kSegmentSuffix);
    return folder + "\\" + name;
}

std::string CursorPath(const std::string &folder) {
    return folder + "\\cursor";
}

std::optional<long> FirstSegment(const std::string &folder) {
    char found[kMaxPathLen] = {};
    const std::string pattern = folder + "\\*" + kSegmentSuffix;
    if (GetFirstFile(pattern.c_str(), found) != 0) {
        return std::nullopt;
    }
    // Names sort as their numbers (fixed width): the first one found is the lowest. A name of
    // another shape sorts after the digits and is none of ours.
    const std::size_t length = std::strlen(found);
    long segment = 0;
    const auto [end, error] = std::from_chars(found, found + length, segment);
    if (error != std::errc() || end != found + kSegmentDigits ||
        std::strcmp(end, kSegmentSuffix) != 0 || segment < 1) {
        return std::nullopt;
    }
    return segment;
}

bool ScanSegment(const std::string &path, SegmentScan *scan, std::string *why) {
    *scan = SegmentScan{};
    platform::UniqueFile file(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY);
    if (!file.IsOpen()) {
        *why = Reason("cannot open", path);
        return false;
    }
    std::vector<char> chunk(kChunk);
    long offset = 0;
    for (;;) {
        const long got = ReadFile(file.Handle(), chunk.data(), chunk.size());
        if (got < 0) {
            *why = Reason("cannot read", path);
            return false;
        }
        if (got == 0) break;
        for (long i = 0; i < got; ++i) {
            if (chunk[static_cast<std::size_t>(i)] == '\n') {
                scan->lineEnds.push_back(offset + i + 1);
            }
        }
        offset += got;
    }
    scan->size = offset;
    scan->tornBytes = offset - (scan->lineEnds.empty() ? 0 : scan->lineEnds.back());
    return true;
}

bool CutFile(const std::string &path, long keep, std::string *why) {
    const std::string cutPath = path + ".cut";
    {
        platform::UniqueFile from(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY);
        platform::UniqueFile to(cutPath.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_BINARY);
        if (!from.IsOpen() || !to.IsOpen()) {
            *why = Reason("cannot cut", path);
            return false;
        }
        std::vector<char> chunk(kChunk);
        for (long left = keep; left > 0;) {
            const auto want = static_cast<std::size_t>(std::min<long>(left, kChunk));
            const long got = ReadFile(from.Handle(), chunk.data(), want);
            if (got <= 0 ||
                WriteFile(to.Handle(), chunk.data(), static_cast<std::size_t>(got)) != got) {
                *why = Reason("cannot cut", path);
                return false;
            }
            left -= got;
        }
        if (to.Close() != 0) {
            *why = Reason("cannot cut", path);
            return false;
        }
    }
    if (RenameFile(cutPath.c_str(), path.c_str()) != 0) {
        *why = Reason("cannot cut", path);
        DeleteFile(cutPath.c_str());
        return false;
    }
    return true;
}

std::optional<SpoolPosition> ReadCursor(const std::string &folder) {
    const std::string path = CursorPath(folder);
    platform::UniqueFile file(
        OpenSettingsFile(path.c_str()));  // a FIFO or a device there holds nothing
    if (!file.IsOpen()) {
        return std::nullopt;
    }
    char line[64] = {};
    const int length = ReadLine(file.Handle(), line, sizeof line - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    SpoolPosition cursor;
    const char *end = line + length;
    const auto first = std::from_chars(line, end, cursor.segment);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') {
        return std::nullopt;
    }
    const auto second = std::from_chars(first.ptr + 1, end, cursor.offset);
    if (second.ec != std::errc() || second.ptr != end || cursor.segment < 0 || cursor.offset < 0) {
        return std::nullopt;
    }
    return cursor;
}

bool WriteCursor(const std::string &folder, SpoolPosition cursor, std::string *why) {
    const std::string path = CursorPath(folder);
    const std::string newPath = path + ".new";
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%ld %ld\n", cursor.segment, cursor.offset);
    platform::UniqueFile file(newPath.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    if (!file.IsOpen() ||
        WriteFile(file.Handle(), text, static_cast<std::size_t>(length)) != length ||
        file.Close() != 0 || RenameFile(newPath.c_str(), path.c_str()) != 0) {
        *why = Reason("cannot write the cursor", path);
        return false;
    }
    return true;
}

}  // namespace publish::detail
