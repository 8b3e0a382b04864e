// File handles of the run-time: open, close, line reads, writes and seeks.
//
// Reads go through a buffer of our own, so that reading a file line by line costs one system
// call per chunk and not one per byte. Writes never wait in a buffer: a line written is in
// the file the moment WriteFile returns, so a data file keeps every line even if the process
// is killed right after. The read buffer is dropped (and the kernel position moved back to
// where the caller believes it is) before every write and seek, so mixing reads, writes and
// seeks on one handle behaves as on an unbuffered file.
//
// The program runs on one thread; the handle table has no lock.

#include "platform/files.h"
#include "platform/file_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

using platform::detail::NoteFileError;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

class OpenFile {
public:
    // `readLimit`: no byte past this offset is read (-1: no limit).
    explicit OpenFile(int fd, off_t readLimit = -1) : fd_(fd), readLimit_(readLimit) {}
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    // 0, or -1 when the system reports an error on close (data may not have reached the disk).
    int Close() {
        if (fd_ < 0) {
            return 0;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) {
            NoteFileError(errno);
            return -1;
        }
        return 0;
    }

    int ReadLine(char *line, int maxChars) {
        const auto room = static_cast<std::size_t>(maxChars);
        std::size_t stored = 0;      // characters copied into `line`
        std::size_t lineLength = 0;  // characters of the line seen so far, stored or not
        char lastChar = '\0';
        bool readAnything = false;
        for (;;) {
            if (position_ == filled_) {
                const long got = Refill();
                if (got < 0) {
                    line[0] = '\0';
                    return -2;
                }
                if (got == 0) {
                    if (!readAnything) {
                        line[0] = '\0';
                        return -1;
                    }
                    break;  // last line without a line feed
                }
            }
            readAnything = true;
            const char *chunk = buffer_.data() + position_;
            const std::size_t available = filled_ - position_;
            const auto *newline = static_cast<const char *>(std::memchr(chunk, '\n', available));
            const std::size_t taken =
                newline != nullptr ? static_cast<std::size_t>(newline - chunk) : available;
            if (stored < room) {
                const std::size_t copy = std::min(taken, room - stored);
                std::memcpy(line + stored, chunk, copy);
                stored += copy;
            }
            if (taken > 0) {
                lastChar = chunk[taken - 1];
            }
            lineLength += taken;
            position_ += taken;
            if (newline != nullptr) {
                ++position_;
                // "\r\n": the CR belongs to the line end. It was stored only if the whole line
                // fitted; a cut line stops at `room` characters, before the CR.
                if (lineLength > 0 && lastChar == '\r' && stored == lineLength) {
                    --stored;
                }
                break;
            }
        }
        line[stored] = '\0';
        return static_cast<int>(stored);
    }

    // Hands over what the line reads left in the buffer first, then reads straight into the
    // caller's memory: a reader in big blocks costs one system call per block, no copy.
    long Read(void *bytes, std::size_t count) {
        auto *next = static_cast<char *>(bytes);
        std::size_t done = std::min(count, filled_ - position_);
        if (done > 0) {
            std::memcpy(next, buffer_.data() + position_, done);
            position_ += done;
        }
        while (done < count) {
            const std::size_t allowed = Allowed(count - done);
            if (allowed == 0) {
                break;
            }
            const ssize_t got = ::read(fd_, next + done, allowed);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                NoteFileError(errno);
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return static_cast<long>(done);
    }

    // A write that the system cuts short (a full disk, a file size limit) takes back what it
    // added to the end of the file, so that an appending writer never leaves a piece of its
    // write behind, such as half a line.
    long Write(const void *bytes, std::size_t count) {
        DropReadBuffer();
        struct stat before {};
        const bool regular = ::fstat(fd_, &before) == 0 && S_ISREG(before.st_mode);
        const off_t start = ::lseek(fd_, 0, SEEK_CUR);
        const auto *next = static_cast<const char *>(bytes);
        std::size_t left = count;
        while (left > 0) {
            const ssize_t written = ::write(fd_, next, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                NoteFileError(errno);
                if (left < count && regular) {
                    TakeBackTail(before.st_size, start);
                }
                return -1;
            }
            next += written;
            left -= static_cast<std::size_t>(written);
        }
        return static_cast<long>(count);
    }

    long Seek(long offset, int origin) {
        int whence = SEEK_SET;
        off_t target = offset;
        switch (origin) {
        case 0: break;
        case 1:
            // The kernel is ahead of the caller by the bytes we hold unread.
            whence = SEEK_CUR;
            target -= static_cast<off_t>(filled_ - position_);
            break;
        case 2: whence = SEEK_END; break;
        default: return -1;
        }
        const off_t result = ::lseek(fd_, target, whence);
        if (result < 0) {
            return -1;
        }
        position_ = filled_ = 0;
        return static_cast<long>(result);
    }

private:
    // Cuts the file back to `size` when a failed write made it longer, and puts the position
    // back to `position` (a file opened for appending writes at its end anyway).
    void TakeBackTail(off_t size, off_t position) {
        struct stat now {};
        if (::fstat(fd_, &now) == 0 && now.st_size > size) {
            (void)::ftruncate(fd_, size);
        }
        if (position >= 0) {
            ::lseek(fd_, position, SEEK_SET);
        }
    }

    // Reads the next chunk; the number of bytes, 0 at the end of the file, -1 on an error.
    long Refill() {
        if (buffer_.empty()) {
            buffer_.resize(kReadChunk);
        }
        position_ = filled_ = 0;
        const std::size_t allowed = Allowed(buffer_.size());
        if (allowed == 0) {
            return 0;
        }
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), allowed);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return -1;
            }
            filled_ = static_cast<std::size_t>(got);
            return static_cast<long>(got);
        }
    }

    // Of `wanted` bytes, those the read limit leaves to read from the kernel's position.
    std::size_t Allowed(std::size_t wanted) const {
        if (readLimit_ < 0) {
            return wanted;
        }
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0 || at >= readLimit_) {
            return 0;
        }
        return std::min(wanted, static_cast<std::size_t>(readLimit_ - at));
    }

    // Puts the kernel position back where the caller's reads left it and forgets the buffer.
    void DropReadBuffer() {
        if (filled_ > position_) {
            // Fails only on a pipe or the like, where there is no position to restore.
            ::lseek(fd_, -static_cast<off_t>(filled_ - position_), SEEK_CUR);
        }
        position_ = filled_ = 0;
    }

    int fd_;
    off_t readLimit_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;  // next unread byte in buffer_
    std::size_t filled_ = 0;    // bytes of buffer_ holding file data
};

// Handle n is slot n; closed slots are reused, lowest first.
std::vector<std::unique_ptr<OpenFile>> &FileTable() {
    static std::vector<std::unique_ptr<OpenFile>> table;
    return table;
}

OpenFile *FileOf(int handle) {
    auto &table = FileTable();
    if (handle < 0 || static_cast<std::size_t>(handle) >= table.size()) {
        return nullptr;
    }
    return table[static_cast<std::size_t>(handle)].get();
}

int OpenFlags(int access, int action) {
    int flags = O_CLOEXEC;
    switch (access) {
    case FILE_READ:
        // Reading never creates, empties or appends, whatever the action says.
        return flags | O_RDONLY;
    case FILE_WRITE: flags |= O_WRONLY | O_CREAT; break;
    case FILE_READ_WRITE: flags |= O_RDWR | O_CREAT; break;
    default: return -1;
    }
    switch (action) {
    case FILE_TRUNCATE: return flags | O_TRUNC;
    case FILE_APPEND: return flags | O_APPEND;
    case FILE_OPEN_AS_IS: return flags;
    default: return -1;
    }
}

// Puts an open file into the first free slot of the table: its handle, or -1.
int TakeHandle(std::unique_ptr<OpenFile> file) {
    auto &table = FileTable();
    std::size_t slot = 0;
    while (slot < table.size() && table[slot] != nullptr) {
        ++slot;
    }
    if (slot >= static_cast<std::size_t>(INT_MAX)) {
        NoteFileError(EMFILE);
        return -1;
    }
    if (slot == table.size()) {
        table.push_back(std::move(file));
    } else {
        table[slot] = std::move(file);
    }
    return static_cast<int>(slot);
}

// What keeps a file from being read as a settings-like file, or null.
static_assert(kSettingsFileMaxBytes == 64 * 1024, "the refusal below names the limit");
const char *SettingsFileFault(const struct stat &info) {
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (info.st_size > kSettingsFileMaxBytes) {
        return "larger than 64 KiB";
    }
    return nullptr;
}

}  // namespace

int CVI_OpenFile(const char *path, int access, int action, int type) {
    if (path == nullptr || path[0] == '\0' || (type != FILE_BINARY && type != FILE_ASCII)) {
        NoteFileError(EINVAL);
        return -1;
    }
    const int flags = OpenFlags(access, action);
    if (flags < 0) {
        NoteFileError(EINVAL);
        return -1;
    }
    const std::string mapped = MapPath(path);
    int fd = -1;
    do {
        fd = ::open(mapped.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        NoteFileError(errno);
        return -1;
    }
    auto file = std::make_unique<OpenFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        NoteFileError(errno);
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        NoteFileError(EISDIR);
        return -1;  // a folder opens read-only on Linux but is no file to read
    }
    return TakeHandle(std::move(file));
}

int OpenSettingsFile(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        NoteFileError(EINVAL);
        return -2;
    }
    const std::string mapped = MapPath(path);
    // Asked before opening, so that nothing but a regular file is ever opened: opening a serial
    // line or a FIFO has effects of its own. Asked again of what was opened, in case the path
    // changed in between.
    struct stat info {};
    if (::stat(mapped.c_str(), &info) != 0) {
        const int error = errno;
        NoteFileError(error);
        return error == ENOENT || error == ENOTDIR ? -1 : -2;
    }
    if (const char *problem = SettingsFileFault(info)) {
        NoteFileError(problem);
        return -2;
    }
    int fd = -1;
    do {
        fd = ::open(mapped.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        NoteFileError(error);
        return error == ENOENT ? -1 : -2;
    }
    auto file = std::make_unique<OpenFile>(fd, kSettingsFileMaxBytes);
    if (::fstat(fd, &info) != 0) {
        NoteFileError(errno);
        return -2;
    }
    if (const char *problem = SettingsFileFault(info)) {
        NoteFileError(problem);
        return -2;
    }
    const int handle = TakeHandle(std::move(file));
    return handle >= 0 ? handle : -2;
}

std::string SettingsFileProblem(const char *path) {
    const int handle = OpenSettingsFile(path);
    if (handle >= 0) {
        CVI_CloseFile(handle);
        return {};
    }
    return handle == -1 ? std::string() : std::string(GetLastFileErrorText());
}

int CVI_CloseFile(int handle) {
    OpenFile *file = FileOf(handle);
    if (file == nullptr) {
        return -1;
    }
    const int result = file->Close();
    FileTable()[static_cast<std::size_t>(handle)].reset();
    return result;
}

int ReadLine(int handle, char *line, int maxChars) {
    OpenFile *file = FileOf(handle);
    if (file == nullptr || line == nullptr || maxChars < 0) {
        return -2;
    }
    return file->ReadLine(line, maxChars);
}

long ReadFile(int handle, void *bytes, std::size_t count) {
    OpenFile *file = FileOf(handle);
    if (file == nullptr || (bytes == nullptr && count > 0) ||
        count > static_cast<std::size_t>(LONG_MAX)) {
        return -1;
    }
    return file->Read(bytes, count);
}

int WriteFile(int handle, const void *bytes, std::size_t count) {
    OpenFile *file = FileOf(handle);
    if (file == nullptr || (bytes == nullptr && count > 0) ||
        count > static_cast<std::size_t>(INT_MAX)) {
        return -1;
    }
    return static_cast<int>(file->Write(bytes, count));
}

int WriteFile(int handle, std::string_view text) {
    return WriteFile(handle, text.data(), text.size());
}

long SetFilePtr(int handle, long offset, int origin) {
    OpenFile *file = FileOf(handle);
    if (file == nullptr) {
        return -1;
    }
    return file->Seek(offset, origin);
}
