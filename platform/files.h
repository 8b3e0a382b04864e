// Paths and files of the run-time layer: Windows paths mapped onto drive folders, file handles
// read and written line by line, folders, and the program's own folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest path text the system keeps (260 characters) plus its terminating NUL.
constexpr int kMaxPathLen = 261;

// Maps a path as the code writes it to the path the operating system sees.
// "X:\a\b" -> $KVNET_DRIVES/x/a/b (default ${XDG_DATA_HOME:-~/.local/share}/kvnet20/drives);
// "\a\b" (rooted without a drive) -> drive c; POSIX absolute and relative paths keep their place.
// Backslashes become slashes in every path, so "/opt/gkm72/bin\GKM72.ico" (a POSIX folder joined
// with a name the Windows way) names the file in that folder.
std::string MapPath(std::string_view path);

// Open modes of CVI_OpenFile.
enum FileAccess {
    FILE_READ = 1,
    FILE_WRITE = 2,
    FILE_READ_WRITE = 3
};
enum FileAction {
    FILE_TRUNCATE = 0,
    FILE_APPEND = 1,
    FILE_OPEN_AS_IS = 2
};
enum FileType {
    FILE_BINARY = 0,
    FILE_ASCII = 1
};

// Opens a file; returns a handle (>= 0) or -1. FILE_WRITE/FILE_READ_WRITE create the file when
// it is missing; FILE_APPEND writes always go to the end. Missing parent folders are not created;
// a folder is not opened.
int CVI_OpenFile(const char *path, int access, int action, int type);
// The most a settings-like file may hold: the programs' settings, the associations, the panel
// states and the spool's cursor are a few kB each.
constexpr long kSettingsFileMaxBytes = 64 * 1024;
// Opens a settings-like file for reading, as CVI_OpenFile(path, FILE_READ, ...) does, but only
// when it is a regular file of at most kSettingsFileMaxBytes, and reads stop there even if it
// grows. Anything else is not read: a FIFO would hold the start until a writer came (a FIFO is
// never opened blocking), a device such as /dev/zero would never end. Returns a handle; -1 when
// nothing is there; -2 when something is but may not be read, with the reason in
// GetLastFileErrorText ("not a regular file", "larger than 64 KiB", "Permission denied").
int OpenSettingsFile(const char *path);
// Why `path` would not be read as a settings-like file ("" when it would, or when nothing is
// there): the reason OpenSettingsFile gives, for a caller that must name what it ignored.
std::string SettingsFileProblem(const char *path);
// Closes a handle; 0 or -1.
int CVI_CloseFile(int handle);
// Reads one line (without its "\n" or "\r\n") into `line`, at most `maxChars` characters plus a
// NUL; the rest of a longer line is read and discarded. Other bytes, NUL included, are stored as
// read. Returns the number of characters stored, -1 at end of file with nothing read, -2 on an
// error.
int ReadLine(int handle, char *line, int maxChars);
// Reads up to `count` bytes as they are into `bytes`, going on from where the line reads left
// off. Returns the number of bytes read (fewer than `count` only at the end of the file), 0 at
// the end of the file, -1 on an error.
long ReadFile(int handle, void *bytes, std::size_t count);
// Writes bytes as they are (the formatted write of the run-time): the caller formats, this layer
// writes every byte through to the file at once, so nothing waits in a buffer of ours. Returns
// the number of bytes written, or -1; a write that fails part-way (a full disk) takes back what
// it added to the end of the file.
int WriteFile(int handle, const void *bytes, std::size_t count);
int WriteFile(int handle, std::string_view text);
// Moves the file position; origin 0 start, 1 current, 2 end. Returns the new position or -1.
long SetFilePtr(int handle, long offset, int origin);
// 1 and the size when `path` is an existing file, 0 when it does not exist (or is a folder), -1
// on an error.
int GetFileInfo(const char *path, long *size);
// 1 when users other than the file's owner may read or write `path` (its group or everyone), 0
// when only its owner may, -1 when it does not exist or cannot be examined (the reason then in
// GetLastFileErrorText).
int FileOpenToOthers(const char *path);
// First file matching `pattern` (a path whose file part may hold * and ?; "*.*" is every file);
// 0 and its name (file part only) in `found` (kMaxPathLen), or -1 when there is none. Of several
// matches the first in byte order of the names is taken; folders never match.
int GetFirstFile(const char *pattern, char *found);
// Splits a path into drive ("C:" or ""), directory (with its trailing separator) and file name.
// Any out-argument may be null; each buffer holds kMaxPathLen. Returns 0.
int SplitPath(const char *path, char *drive, char *dir, char *file);
// Current working directory into `dir` (kMaxPathLen); 0 or -1.
int GetDir(char *dir);
// Makes `dir` the current directory; 0 or -1.
int SetDir(const char *dir);
// Creates one directory level; 0, or -1 when it cannot (also when it already exists).
int MakeDir(const char *dir);
// Creates a folder with every missing folder above it; 0, also when it exists already, or -1
// when one level cannot be made (a parent that may not be written, a file in the way).
int MakeDirs(const char *dir);
// 1 when `dir` is a folder in which this process may create files, else 0 (the reason then in
// GetLastFileErrorText).
int CanWriteInFolder(const char *dir);
// Renames a file, replacing `newPath` when it exists (in one step: a reader sees the old file
// or the new one, never neither); 0 or -1.
int RenameFile(const char *existingPath, const char *newPath);
// Deletes a file; 0 or -1.
int DeleteFile(const char *path);
// Why the last file operation of this thread that failed (opening, writing, closing, renaming,
// deleting a file, making a folder) failed, in the system's words ("Permission denied", "No
// space left on device"). Kept until the next failure; "" before any.
const char *GetLastFileErrorText();
// Directory of the running executable into `dir` (kMaxPathLen); 0 or -1.
int GetProjectDir(char *dir);
// Full path of the program's file `name` into `full` (kMaxPathLen): in the executable's
// directory, else in the installed data folder ../share/gkm72 beside that directory (where an
// installation keeps the panels). 0 when the file exists in one of them, -1 otherwise (`full`
// then holds the path in the executable's directory).
int GetFullPathFromProject(const char *name, char *full);
