// File information, file search, path splitting, the current folder and the program's folder.

#include "platform/file_errors.h"
#include "platform/files.h"
#include "platform/fixed_text.h"

#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using platform::detail::CopyCut;
using platform::detail::CopyWhole;

namespace {

constexpr std::size_t kPathBuffer = static_cast<std::size_t>(kMaxPathLen);

bool IsRegularFile(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The alphabetically first regular file of `folder` whose name matches `pattern`, so that the
// answer does not depend on the order in which the file system lists a folder.
std::optional<std::string> FirstMatch(const std::string &folder, const std::string &pattern) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || ::fnmatch(pattern.c_str(), entry->d_name, 0) != 0) {
            continue;
        }
        if (best && name >= *best) {
            continue;
        }
        const bool regular =
            entry->d_type == DT_REG || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) &&
                                        IsRegularFile(folder + "/" + entry->d_name));
        if (regular) {
            best = std::string(name);
        }
    }
    return best;
}

// `name` in `folder` (a POSIX folder, "/" included).
std::string InFolder(std::string folder, const char *name) {
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + name;
}

// The folder an installation keeps the programs' shared files in (panels, icon), relative to the
// folder of the executables: <prefix>/share/gkm72 for <prefix>/bin. Relative, so that a tree
// unpacked anywhere (dpkg -x, a copied prefix) finds its files. The build passes the path of
// its install layout; the usual one is the default.
#ifndef GKM72_DATA_FROM_BIN
#define GKM72_DATA_FROM_BIN "../share/gkm72"
#endif

std::string InstalledDataFolder(const std::string &programFolder) {
    return (std::filesystem::path(programFolder) / GKM72_DATA_FROM_BIN).lexically_normal().string();
}

constexpr bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int GetFileInfo(const char *path, long *size) {
    if (size != nullptr) {
        *size = 0;
    }
    if (path == nullptr) {
        return -1;
    }
    struct stat info {};
    if (::stat(MapPath(path).c_str(), &info) != 0) {
        return (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) ? 0 : -1;
    }
    if (!S_ISREG(info.st_mode)) {
        return 0;  // a folder or a device is not a file
    }
    if (size != nullptr) {
        *size = static_cast<long>(info.st_size);
    }
    return 1;
}

int FileOpenToOthers(const char *path) {
    struct stat info {};
    if (path == nullptr) {
        platform::detail::NoteFileError(EINVAL);
        return -1;
    }
    if (::stat(MapPath(path).c_str(), &info) != 0) {
        platform::detail::NoteFileError(errno);
        return -1;
    }
    // Execute bits give nothing away; reading or writing does.
    constexpr mode_t kOthersReadOrWrite = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    return (info.st_mode & kOthersReadOrWrite) != 0 ? 1 : 0;
}

int GetFirstFile(const char *pattern, char *found) {
    if (found != nullptr) {
        found[0] = '\0';
    }
    if (pattern == nullptr || found == nullptr) {
        return -1;
    }
    const std::string mapped = MapPath(pattern);
    const std::size_t slash = mapped.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : mapped.substr(0, slash);
    std::string filePattern = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
    if (filePattern.empty()) {
        return -1;
    }
    if (filePattern == "*.*") {
        filePattern = "*";  // the Windows "every file", with or without an extension
    }
    const std::optional<std::string> match = FirstMatch(folder, filePattern);
    if (!match || !CopyWhole(*match, found, kPathBuffer)) {
        return -1;
    }
    return 0;
}

int SplitPath(const char *path, char *drive, char *dir, char *file) {
    std::string_view rest = path != nullptr ? std::string_view(path) : std::string_view();
    std::string_view drivePart;
    if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
        drivePart = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    const std::size_t lastSeparator = rest.find_last_of("\\/");
    const std::size_t fileStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    CopyCut(drivePart, drive, kPathBuffer);
    CopyCut(rest.substr(0, fileStart), dir, kPathBuffer);
    CopyCut(rest.substr(fileStart), file, kPathBuffer);
    return 0;
}

int GetDir(char *dir) {
    if (dir == nullptr) {
        return -1;
    }
    if (::getcwd(dir, kPathBuffer) == nullptr) {
        dir[0] = '\0';
        return -1;
    }
    return 0;
}

int SetDir(const char *dir) {
    if (dir == nullptr || dir[0] == '\0') {
        return -1;
    }
    return ::chdir(MapPath(dir).c_str()) == 0 ? 0 : -1;
}

int MakeDir(const char *dir) {
    if (dir == nullptr || dir[0] == '\0') {
        platform::detail::NoteFileError(EINVAL);
        return -1;
    }
    if (::mkdir(MapPath(dir).c_str(), 0777) != 0) {
        platform::detail::NoteFileError(errno);
        return -1;
    }
    return 0;
}

int MakeDirs(const char *dir) {
    if (dir == nullptr || dir[0] == '\0') {
        platform::detail::NoteFileError(EINVAL);
        return -1;
    }
    const std::filesystem::path folder = MapPath(dir);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        platform::detail::NoteFileError(error.value());
        return -1;
    }
    // A file of that name is not a folder: create_directories does not always say so.
    if (!std::filesystem::is_directory(folder, error)) {
        platform::detail::NoteFileError(ENOTDIR);
        return -1;
    }
    return 0;
}

int CanWriteInFolder(const char *dir) {
    if (dir == nullptr || dir[0] == '\0') {
        platform::detail::NoteFileError(EINVAL);
        return 0;
    }
    const std::string folder = MapPath(dir);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        platform::detail::NoteFileError(errno);
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        platform::detail::NoteFileError(ENOTDIR);
        return 0;
    }
    // Creating a file needs both: writing the folder and passing through it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        platform::detail::NoteFileError(errno);
        return 0;
    }
    return 1;
}

int GetProjectDir(char *dir) {
    if (dir == nullptr) {
        return -1;
    }
    dir[0] = '\0';
    std::array<char, PATH_MAX> executable{};
    const ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) {
        return -1;
    }
    const std::string_view exePath(executable.data(), static_cast<std::size_t>(length));
    const std::size_t slash = exePath.rfind('/');
    if (slash == std::string_view::npos) {
        return -1;
    }
    const std::string_view folder = slash == 0 ? exePath.substr(0, 1) : exePath.substr(0, slash);
    return CopyWhole(folder, dir, kPathBuffer) ? 0 : -1;
}

int GetFullPathFromProject(const char *name, char *full) {
    if (full != nullptr) {
        full[0] = '\0';
    }
    if (name == nullptr || full == nullptr || name[0] == '\0') {
        return -1;
    }
    std::array<char, kPathBuffer> folder{};
    if (GetProjectDir(folder.data()) != 0) {
        return -1;
    }
    // The program's own folder first, then its installed data folder; when the file is in
    // neither, `full` keeps the path beside the program, the place people look for it.
    const std::string besideProgram = InFolder(folder.data(), name);
    const std::string inDataFolder = InFolder(InstalledDataFolder(folder.data()), name);
    for (const std::string &path : {besideProgram, inDataFolder}) {
        if (CopyWhole(path, full, kPathBuffer) && GetFileInfo(full, nullptr) == 1) {
            return 0;
        }
    }
    if (!CopyWhole(besideProgram, full, kPathBuffer)) {
        full[0] = '\0';
    }
    return -1;
}
