// The files of a spool folder: segment names, the scan of a segment when the spool opens, the
// cut of a torn last line, and the cursor file.

#include "publish/spool_files.h"

#include "platform/files.h"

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

// Closes a handle of the run-time's file table when it goes out of scope.
class Handle {
public:
    explicit Handle(int handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ >= 0) CVI_CloseFile(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    int get() const { return handle_; }
    // Closes it now; false when the system reports an error on close.
    bool Close() {
        const int result = CVI_CloseFile(handle_);
        handle_ = -1;
        return result == 0;
    }

private:
    int handle_;
};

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
    Handle file(CVI_OpenFile(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY));
    if (file.get() < 0) {
        *why = Reason("cannot open", path);
        return false;
    }
    std::vector<char> chunk(kChunk);
    long offset = 0;
    for (;;) {
        const long got = ReadFile(file.get(), chunk.data(), chunk.size());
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
        Handle from(CVI_OpenFile(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY));
        Handle to(CVI_OpenFile(cutPath.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_BINARY));
        if (from.get() < 0 || to.get() < 0) {
            *why = Reason("cannot cut", path);
            return false;
        }
        std::vector<char> chunk(kChunk);
        for (long left = keep; left > 0;) {
            const auto want = static_cast<std::size_t>(std::min<long>(left, kChunk));
            const long got = ReadFile(from.get(), chunk.data(), want);
            if (got <= 0 ||
                WriteFile(to.get(), chunk.data(), static_cast<std::size_t>(got)) != got) {
                *why = Reason("cannot cut", path);
                return false;
            }
            left -= got;
        }
        if (!to.Close()) {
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
    Handle file(OpenSettingsFile(path.c_str()));  // a FIFO or a device there holds nothing
    if (file.get() < 0) {
        return std::nullopt;
    }
    char line[64] = {};
    const int length = ReadLine(file.get(), line, sizeof line - 1);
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
    Handle file(CVI_OpenFile(newPath.c_str(), FILE_WRITE, FILE_TRUNCATE, FILE_ASCII));
    if (file.get() < 0 || WriteFile(file.get(), text, static_cast<std::size_t>(length)) != length ||
        !file.Close() || RenameFile(newPath.c_str(), path.c_str()) != 0) {
        *why = Reason("cannot write the cursor", path);
        return false;
    }
    return true;
}

}  // namespace publish::detail
