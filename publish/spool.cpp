// The spool: messages appended to the last segment, read back in order through one read handle
// that goes on from where it stopped (never from a segment's start per message), and the
// cursor of what the broker acknowledged, which deletes segments once they are wholly behind it.

#include "publish/publish.h"
#include "publish/spool_files.h"

#include "platform/files.h"
#include "platform/unique_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace publish {
namespace {

using Clock = std::chrono::steady_clock;

// The cursor is written at most this often while acknowledgements come in...
constexpr auto kCursorInterval = std::chrono::seconds(1);
// ...or after this many of them, whichever comes first: a crash resends at most about that many.
constexpr long kCursorAcknowledgements = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

class Spool::State {
public:
    State(std::string folder, long maxBytes, long segmentBytes)
        : folder_(std::move(folder)), maxBytes_(maxBytes), segmentBytes_(segmentBytes),
          buffer_(kReadChunk) {}
    ~State() {
        SaveCursor();
        CloseReader();
    }

    // Finds the segments and the cursor; what a crash left is mended here.
    bool Load(std::string *why);
    bool Append(std::string_view topic, std::string_view payload);
    bool Next(SpoolEntry *entry);
    void Rewind() { read_ = cursor_; }  // the reader keeps its buffer if it still holds it
    void Acknowledge(SpoolPosition end);
    bool SaveCursor();

    long PendingEntries() const { return static_cast<long>(pendingEnds_.size()); }
    long PendingBytes() const;
    bool Full() const { return full_; }
    const std::string &LastError() const { return lastError_; }

private:
    SpoolPosition EndOfSpool() const {
        const auto &[segment, size] = *segments_.rbegin();
        return {segment, size};
    }
    long LastSegment() const { return segments_.rbegin()->first; }
    bool OpenWriter(bool truncate);
    // Begins segment last + 1 for the appends and deletes what is wholly acknowledged.
    bool StartSegment();
    // Deletes every segment the cursor has wholly passed; true when one was.
    bool DropAcknowledgedSegments();
    void CloseReader();
    // Puts the read handle at read_ (opened on its segment when it is on another one).
    void PlaceReader();
    // The next whole line at read_ into line_ (without its line feed); false at the end.
    bool ReadLineAt(std::size_t *length);

    std::string folder_;
    long maxBytes_;
    long segmentBytes_;
    std::vector<char> buffer_;       // bytes of the read segment from bufferOffset_ on
    std::map<long, long> segments_;  // number -> bytes; the last one takes the appends
    long totalBytes_ = 0;
    platform::UniqueFile writeHandle_;

    SpoolPosition cursor_;                   // acknowledged up to here
    std::deque<SpoolPosition> pendingEnds_;  // the end of each message after the cursor

    SpoolPosition read_;
    platform::UniqueFile readHandle_;
    long readSegment_ = 0;  // the segment the read handle is on
    long bufferOffset_ = 0;
    std::size_t bufferFill_ = 0;

    SpoolPosition savedCursor_{-1, -1};
    long acknowledgedSinceSave_ = 0;
    Clock::time_point lastSave_ = Clock::now();

    std::string line_;  // the line being appended, kept for its room
    bool full_ = false;
    std::string lastError_;
};

bool Spool::State::Load(std::string *why) {
    if (MakeDirs(folder_.c_str()) != 0) {
        *why = "cannot make the spool folder " + folder_ + ": " + GetLastFileErrorText();
        return false;
    }
    if (CanWriteInFolder(folder_.c_str()) == 0) {
        *why = "cannot write in the spool folder " + folder_ + ": " + GetLastFileErrorText();
        return false;
    }
    const std::optional<SpoolPosition> savedCursor = detail::ReadCursor(folder_);
    if (!savedCursor) {
        // Something that is no cursor file stands in its place: everything is sent again, and
        // the next save replaces it.
        const std::string cursorPath = detail::CursorPath(folder_);
        if (const std::string problem = SettingsFileProblem(cursorPath.c_str()); !problem.empty()) {
            *why = MapPath(cursorPath) + " is ignored: " + problem;
        }
    }
    const std::optional<long> first = detail::FirstSegment(folder_);
    if (!first) {
        // Numbers only grow, so that a cursor left from before never points into new messages.
        const long segment = std::max(1L, savedCursor ? savedCursor->segment + 1 : 1L);
        segments_[segment] = 0;
        cursor_ = read_ = {segment, 0};
        if (!OpenWriter(true)) {
            *why = lastError_;
            return false;
        }
        return true;
    }

    std::map<long, std::vector<long>> lineEnds;
    for (long segment = *first;; ++segment) {
        const std::string path = detail::SegmentPath(folder_, segment);
        long size = 0;
        if (GetFileInfo(path.c_str(), &size) != 1) break;
        detail::SegmentScan scan;
        if (!detail::ScanSegment(path, &scan, why)) return false;
        if (scan.tornBytes > 0) {
            // A line the process was writing when it died: it was never whole, so never read
            // nor acknowledged, and its message is not in the spool.
            if (!detail::CutFile(path, scan.size - scan.tornBytes, why)) return false;
            *why += (why->empty() ? "" : "; ") + std::string("cut off a torn last line (") +
                    std::to_string(scan.tornBytes) + " bytes) of " + path;
            scan.size -= scan.tornBytes;
        }
        segments_[segment] = scan.size;
        totalBytes_ += scan.size;
        lineEnds[segment] = std::move(scan.lineEnds);
    }

    // The cursor at the last line end at or before the saved one; a saved cursor outside the
    // segments found cannot be trusted, and everything is sent again.
    cursor_ = {segments_.begin()->first, 0};
    if (savedCursor && savedCursor->segment > LastSegment()) {
        *why += (why->empty() ? "" : "; ") + std::string("the cursor points past the spool");
    } else if (savedCursor && savedCursor->segment >= cursor_.segment) {
        const std::vector<long> &ends = lineEnds[savedCursor->segment];
        const auto after = std::upper_bound(ends.begin(), ends.end(), savedCursor->offset);
        cursor_ = {savedCursor->segment, after == ends.begin() ? 0 : *(after - 1)};
    }
    for (const auto &[segment, ends] : lineEnds) {
        for (const long end : ends) {
            if (SpoolPosition{segment, end} > cursor_) pendingEnds_.push_back({segment, end});
        }
    }
    read_ = cursor_;
    savedCursor_ = cursor_;
    if (!OpenWriter(false)) {
        *why = lastError_;
        return false;
    }
    if (DropAcknowledgedSegments()) SaveCursor();
    return true;
}

bool Spool::State::OpenWriter(bool truncate) {
    writeHandle_.Close();
    const std::string path = detail::SegmentPath(folder_, LastSegment());
    writeHandle_ = platform::UniqueFile(path.c_str(), FILE_WRITE,
                                        truncate ? FILE_TRUNCATE : FILE_APPEND, FILE_BINARY);
    if (!writeHandle_.IsOpen()) {
        lastError_ = "cannot open " + path + ": " + GetLastFileErrorText();
        return false;
    }
    return true;
}

bool Spool::State::StartSegment() {
    segments_[LastSegment() + 1] = 0;
    if (!OpenWriter(true)) {
        segments_.erase(LastSegment());
        OpenWriter(false);
        return false;
    }
    if (DropAcknowledgedSegments()) SaveCursor();
    return true;
}

bool Spool::State::DropAcknowledgedSegments() {
    bool dropped = false;
    while (segments_.size() > 1) {
        const auto &[segment, size] = *segments_.begin();
        if (cursor_ < SpoolPosition{segment, size}) break;
        if (readSegment_ == segment) CloseReader();
        const std::string path = detail::SegmentPath(folder_, segment);
        if (DeleteFile(path.c_str()) != 0) {
            lastError_ = "cannot delete " + path + ": " + GetLastFileErrorText();
            break;
        }
        totalBytes_ -= size;
        segments_.erase(segments_.begin());
        full_ = false;
        dropped = true;
    }
    return dropped;
}

bool Spool::State::Append(std::string_view topic, std::string_view payload) {
    if (topic.empty() || topic.find_first_of("\t\n") != std::string_view::npos ||
        payload.find_first_of("\t\n") != std::string_view::npos) {
        lastError_ = "a spooled message holds no tab or line feed and has a topic";
        return false;
    }
    const long length = static_cast<long>(topic.size() + payload.size() + 2);
    const long lastSize = segments_.rbegin()->second;
    // A segment takes at least one message; smaller spools get smaller segments, so that
    // acknowledgements free room before all of it has gone out.
    const long segmentBytes = std::max(1L, std::min(segmentBytes_, maxBytes_ / 4));
    if (lastSize > 0 && (lastSize + length > segmentBytes || totalBytes_ + length > maxBytes_)) {
        // Full: a wholly acknowledged last segment can only be deleted once another one takes
        // the appends.
        if (!StartSegment()) return false;
    }
    if (totalBytes_ + length > maxBytes_) {
        full_ = true;
        lastError_ = "the spool is full (" + std::to_string(maxBytes_) + " bytes)";
        return false;
    }
    line_.assign(topic).append("\t").append(payload).append("\n");
    if (WriteFile(writeHandle_.Handle(), line_) != static_cast<int>(line_.size())) {
        lastError_ = "cannot write to the spool in " + folder_ + ": " + GetLastFileErrorText();
        return false;
    }
    long &size = segments_.rbegin()->second;
    size += length;
    totalBytes_ += length;
    pendingEnds_.push_back({LastSegment(), size});
    return true;
}

void Spool::State::CloseReader() {
    readHandle_.Close();
    readSegment_ = 0;
    bufferFill_ = 0;
}

void Spool::State::PlaceReader() {
    if (readHandle_.IsOpen() && readSegment_ == read_.segment && read_.offset >= bufferOffset_ &&
        read_.offset <= bufferOffset_ + static_cast<long>(bufferFill_)) {
        return;  // the buffer holds it
    }
    if (!readHandle_.IsOpen() || readSegment_ != read_.segment) {
        CloseReader();
        const std::string path = detail::SegmentPath(folder_, read_.segment);
        readHandle_ = platform::UniqueFile(path.c_str(), FILE_READ, FILE_OPEN_AS_IS, FILE_BINARY);
        if (!readHandle_.IsOpen()) {
            lastError_ = "cannot read " + path + ": " + GetLastFileErrorText();
            return;
        }
        readSegment_ = read_.segment;
    }
    SetFilePtr(readHandle_.Handle(), read_.offset, 0);
    bufferOffset_ = read_.offset;
    bufferFill_ = 0;
}

bool Spool::State::ReadLineAt(std::size_t *length) {
    PlaceReader();
    if (!readHandle_.IsOpen()) return false;
    for (;;) {
        const auto start = static_cast<std::size_t>(read_.offset - bufferOffset_);
        const char *from = buffer_.data() + start;
        if (const void *newline = std::memchr(from, '\n', bufferFill_ - start)) {
            *length = static_cast<std::size_t>(static_cast<const char *>(newline) - from);
            line_.assign(from, *length);
            return true;
        }
        // Keep the unread part, make room for a chunk after it, read on.
        std::memmove(buffer_.data(), from, bufferFill_ - start);
        bufferFill_ -= start;
        bufferOffset_ = read_.offset;
        if (buffer_.size() < bufferFill_ + kReadChunk) buffer_.resize(bufferFill_ + kReadChunk);
        const long got = ReadFile(readHandle_.Handle(), buffer_.data() + bufferFill_, kReadChunk);
        if (got <= 0) {
            // The segment ends before the size we know of: it was changed behind our back.
            lastError_ = "cannot read on in " + detail::SegmentPath(folder_, read_.segment) +
                         (got < 0 ? std::string(": ") + GetLastFileErrorText() : ": cut short");
            CloseReader();
            return false;
        }
        bufferFill_ += static_cast<std::size_t>(got);
    }
}

bool Spool::State::Next(SpoolEntry *entry) {
    for (;;) {
        auto segment = segments_.lower_bound(read_.segment);
        if (segment == segments_.end()) return false;
        if (segment->first != read_.segment) read_ = {segment->first, 0};
        if (read_.offset >= segment->second) {
            if (std::next(segment) == segments_.end()) return false;
            read_ = {std::next(segment)->first, 0};
            continue;
        }
        std::size_t length = 0;
        if (!ReadLineAt(&length)) return false;
        read_.offset += static_cast<long>(length) + 1;
        const std::size_t tab = line_.find('\t');
        if (tab == std::string::npos || tab == 0) continue;  // not a message of ours: skipped
        entry->topic.assign(line_, 0, tab);
        entry->payload.assign(line_, tab + 1);
        entry->end = read_;
        return true;
    }
}

void Spool::State::Acknowledge(SpoolPosition end) {
    SpoolPosition cursor = cursor_;
    while (!pendingEnds_.empty() && pendingEnds_.front() <= end) {
        cursor = pendingEnds_.front();
        pendingEnds_.pop_front();
    }
    if (cursor == cursor_) return;
    cursor_ = cursor;
    read_ = std::max(read_, cursor_);
    ++acknowledgedSinceSave_;
    if (DropAcknowledgedSegments() || acknowledgedSinceSave_ >= kCursorAcknowledgements ||
        Clock::now() - lastSave_ >= kCursorInterval) {
        SaveCursor();
    }
}

bool Spool::State::SaveCursor() {
    if (cursor_ == savedCursor_) return true;
    std::string why;
    if (!detail::WriteCursor(folder_, cursor_, &why)) {
        lastError_ = why;
        return false;
    }
    savedCursor_ = cursor_;
    acknowledgedSinceSave_ = 0;
    lastSave_ = Clock::now();
    return true;
}

long Spool::State::PendingBytes() const {
    long bytes = 0;
    for (const auto &[segment, size] : segments_) {
        if (segment > cursor_.segment) {
            bytes += size;
        } else if (segment == cursor_.segment) {
            bytes += size - cursor_.offset;
        }
    }
    return bytes;
}

std::unique_ptr<Spool> Spool::Open(const std::string &folder, long maxBytes, std::string *why,
                                   long segmentBytes) {
    std::string reason;
    auto state = std::make_unique<State>(WithoutTrailingSeparators(folder), maxBytes, segmentBytes);
    const bool loaded = state->Load(&reason);
    if (why != nullptr) *why = reason;
    if (!loaded) return nullptr;
    return std::unique_ptr<Spool>(new Spool(std::move(state)));
}

Spool::Spool(std::unique_ptr<State> state) : state_(std::move(state)) {}
Spool::~Spool() = default;

bool Spool::Append(std::string_view topic, std::string_view payload) {
    return state_->Append(topic, payload);
}
bool Spool::Next(SpoolEntry *entry) {
    return state_->Next(entry);
}
void Spool::RewindToAcknowledged() {
    state_->Rewind();
}
void Spool::Acknowledge(SpoolPosition end) {
    state_->Acknowledge(end);
}
bool Spool::SaveCursor() {
    return state_->SaveCursor();
}
long Spool::PendingEntries() const {
    return state_->PendingEntries();
}
long Spool::PendingBytes() const {
    return state_->PendingBytes();
}
bool Spool::Full() const {
    return state_->Full();
}
std::string Spool::LastError() const {
    return state_->LastError();
}

}  // namespace publish
