// Paths and files of the run-time layer: the drive mapping, file handles (line reads, writes,
// appends, seeks), file information and search, path splitting and folders.

#include "platform/platform.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ScopedFileSizeLimit;

namespace {

// Sets (or with nullopt removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string ReadWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh temporary folder per test, with drive c (and only c) under its drives root.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "gkm72-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        drives_ = root_ / "drives";
        fs::create_directories(drives_ / "c");
        drivesEnv_.emplace("KVNET_DRIVES", drives_.string());
    }
    void TearDown() override {
        drivesEnv_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path DriveC() const { return drives_ / "c"; }

    // Every line ReadLine gives for the file, with `maxChars`, until it reports the end.
    static std::vector<std::string> ReadAllLines(const char *path, int maxChars) {
        std::vector<std::string> lines;
        const int handle = CVI_OpenFile(path, FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII);
        EXPECT_GE(handle, 0);
        if (handle < 0) {
            return lines;
        }
        std::vector<char> buffer(static_cast<std::size_t>(maxChars) + 1, '?');
        for (;;) {
            const int got = ReadLine(handle, buffer.data(), maxChars);
            if (got < 0) {
                EXPECT_EQ(got, -1);
                break;
            }
            EXPECT_LE(got, maxChars);
            EXPECT_EQ(buffer[static_cast<std::size_t>(got)], '\0');
            lines.emplace_back(buffer.data(), static_cast<std::size_t>(got));
        }
        EXPECT_EQ(CVI_CloseFile(handle), 0);
        return lines;
    }

    fs::path root_;
    fs::path drives_;
    std::optional<ScopedEnv> drivesEnv_;
};

// ---------------------------------------------------------------------------------------------
// Drive mapping

TEST_F(FilesTest, MapPathPutsDrivesUnderTheRootAndLeavesPosixPathsInPlace) {
    const std::string d = drives_.string();
    const struct {
        const char *path;
        std::string expected;
    } cases[] = {
        {"C:\\KVNet20.Kfg", d + "/c/KVNet20.Kfg"},
        {"c:\\Data\\run1_2D1C0F8A.Txt", d + "/c/Data/run1_2D1C0F8A.Txt"},
        {"C:\\ProgramData\\KALVERO SoftWare Data\\GKM72.kfg",
         d + "/c/ProgramData/KALVERO SoftWare Data/GKM72.kfg"},
        {"P:\\KVNarzed\\Dane\\ChkiTerm\\Pt100_01.Dan",
         d + "/p/KVNarzed/Dane/ChkiTerm/Pt100_01.Dan"},
        {"C:/mixed\\separators", d + "/c/mixed/separators"},
        {"C:file.txt", d + "/c/file.txt"},
        {"\\GKM72.kfg", d + "/c/GKM72.kfg"},
        {"\\Data\\x.txt", d + "/c/Data/x.txt"},
        {"/tmp/gkm/data.txt", "/tmp/gkm/data.txt"},
        {"/opt/gkm72/bin\\GKM72.ico", "/opt/gkm72/bin/GKM72.ico"},
        {"KVNarz_G.Uir", "KVNarz_G.Uir"},
        {"sub\\file.dan", "sub/file.dan"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MapPath(c.path), c.expected) << c.path;
    }
}

TEST_F(FilesTest, MapPathFallsBackToXdgDataHomeThenHome) {
    {
        const ScopedEnv drives("KVNET_DRIVES", std::nullopt);
        const ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(MapPath("C:\\a.txt"), "/srv/data/kvnet20/drives/c/a.txt");
    }
    {
        const ScopedEnv drives("KVNET_DRIVES", std::nullopt);
        const ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        const ScopedEnv home("HOME", "/home/op");
        EXPECT_EQ(MapPath("\\GKM72.kfg"), "/home/op/.local/share/kvnet20/drives/c/GKM72.kfg");
    }
    {
        const ScopedEnv drives("KVNET_DRIVES", "/mnt/drives/");
        EXPECT_EQ(MapPath("D:\\x"), "/mnt/drives/d/x");
    }
}

TEST_F(FilesTest, EveryFileOperationMapsItsPath) {
    fs::create_directory(DriveC() / "Data");
    const int handle = CVI_OpenFile("C:\\Data\\log.txt", FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFile(handle, "abc"), 3);
    EXPECT_EQ(CVI_CloseFile(handle), 0);
    EXPECT_EQ(ReadWhole(DriveC() / "Data" / "log.txt"), "abc");

    long size = -1;
    EXPECT_EQ(GetFileInfo("C:\\Data\\log.txt", &size), 1);
    EXPECT_EQ(size, 3);
    std::array<char, kMaxPathLen> found{};
    EXPECT_EQ(GetFirstFile("C:\\Data\\*.txt", found.data()), 0);
    EXPECT_STREQ(found.data(), "log.txt");
    EXPECT_EQ(MakeDir("\\New"), 0);
    EXPECT_TRUE(fs::is_directory(DriveC() / "New"));
}

TEST_F(FilesTest, MissingParentFoldersAreNotCreated) {
    EXPECT_EQ(CVI_OpenFile("C:\\NoSuchFolder\\f.txt", FILE_WRITE, FILE_TRUNCATE, FILE_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile("Q:\\f.txt", FILE_READ_WRITE, FILE_APPEND, FILE_ASCII), -1);
    EXPECT_FALSE(fs::exists(DriveC() / "NoSuchFolder"));
    EXPECT_FALSE(fs::exists(drives_ / "q"));
}

// On a fresh machine the drives root is empty: drive c appears with the folders that every
// Windows of the reported version has, and no other drive or folder is made.
TEST_F(FilesTest, DriveCHasTheStandardFoldersOfTheWindowsVersionFromItsFirstUse) {
    const struct {
        const char *version;
        const char *present;  // nullptr: drive c holds nothing
        const char *absent;
    } cases[] = {
        {"6.1", "ProgramData", "Documents and Settings"},
        {"10.0", "ProgramData", "Documents and Settings"},
        {"5.1", "Documents and Settings", "ProgramData"},
        {"4.0", nullptr, "ProgramData"},
    };
    for (const auto &c : cases) {
        const fs::path fresh = root_ / (std::string("fresh-") + c.version) / "drives";
        const ScopedEnv drives("KVNET_DRIVES", fresh.string());
        const ScopedEnv version("KVNET_WINVER", c.version);
        MapPath("D:\\elsewhere.txt");
        EXPECT_FALSE(fs::exists(fresh)) << c.version << ": only drive c is there by itself";

        const int handle = CVI_OpenFile("C:\\first.txt", FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
        EXPECT_GE(handle, 0) << c.version;
        EXPECT_EQ(CVI_CloseFile(handle), 0);
        if (c.present != nullptr) {
            EXPECT_TRUE(fs::is_directory(fresh / "c" / c.present)) << c.version;
        } else {
            EXPECT_EQ(std::distance(fs::directory_iterator(fresh / "c"), {}), 1) << c.version;
        }
        EXPECT_FALSE(fs::exists(fresh / "c" / c.absent)) << c.version;
    }
}

// A caller that gets -1 can say why, in the system's words.
TEST_F(FilesTest, AFailedFileOperationLeavesItsReason) {
    EXPECT_EQ(CVI_OpenFile("C:\\NoSuchFolder\\f.txt", FILE_WRITE, FILE_TRUNCATE, FILE_ASCII), -1);
    EXPECT_STREQ(GetLastFileErrorText(), "No such file or directory");

    fs::create_directory(DriveC() / "folder");
    EXPECT_EQ(CVI_OpenFile("C:\\folder", FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII), -1);
    EXPECT_STREQ(GetLastFileErrorText(), "Is a directory");

    const int handle = CVI_OpenFile("C:\\big.txt", FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    ASSERT_GE(handle, 0);
    {
        const ScopedFileSizeLimit limit(4);
        EXPECT_EQ(WriteFile(handle, "more than four"), -1);
    }
    EXPECT_STREQ(GetLastFileErrorText(), "File too large");
    EXPECT_EQ(CVI_CloseFile(handle), 0);
    // A success does not wipe the reason of the failure before it.
    EXPECT_STREQ(GetLastFileErrorText(), "File too large");

    EXPECT_EQ(RenameFile("C:\\big.txt", "C:\\folder"), -1);
    EXPECT_STREQ(GetLastFileErrorText(), "Is a directory");
    EXPECT_EQ(RenameFile("C:\\big.txt", "C:\\moved.txt"), 0);
    EXPECT_TRUE(fs::exists(DriveC() / "moved.txt"));
    EXPECT_EQ(DeleteFile("C:\\moved.txt"), 0);
    EXPECT_EQ(DeleteFile("C:\\moved.txt"), -1);
    EXPECT_STREQ(GetLastFileErrorText(), "No such file or directory");
}

// ---------------------------------------------------------------------------------------------
// Writing and reading lines

TEST_F(FilesTest, WriteTruncateAppendAndReadBack) {
    const char *path = "C:\\round.txt";
    int handle = CVI_OpenFile(path, FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFile(handle, "old contents\n"), 13);
    EXPECT_EQ(CVI_CloseFile(handle), 0);

    handle = CVI_OpenFile(path, FILE_WRITE, FILE_TRUNCATE, FILE_ASCII);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFile(handle, "first\r\nsecond\n"), 14);
    EXPECT_EQ(CVI_CloseFile(handle), 0);

    // Append mode goes to the end even after a seek to the start.
    handle = CVI_OpenFile(path, FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(SetFilePtr(handle, 0, 0), 0);
    EXPECT_EQ(WriteFile(handle, "\nthird"), 6);
    EXPECT_EQ(CVI_CloseFile(handle), 0);

    EXPECT_EQ(ReadWhole(DriveC() / "round.txt"), "first\r\nsecond\n\nthird");
    EXPECT_EQ(ReadAllLines(path, 600), (std::vector<std::string>{"first", "second", "", "third"}));
}

TEST_F(FilesTest, ReadLineCutsLongLinesAndStripsLineEnds) {
    const struct {
        const char *name;
        std::string contents;
        int maxChars;
        std::vector<std::string> lines;
    } cases[] = {
        {"cut", "abcdefghij\nnext\n", 5, {"abcde", "next"}},
        {"crlf", "one\r\ntwo\r\n", 10, {"one", "two"}},
        {"crlf exactly full", "abcde\r\nx", 5, {"abcde", "x"}},
        {"crlf cut before cr", "abcde\r\nx", 4, {"abcd", "x"}},
        {"crlf with room for the cr", "abcde\r\nx", 6, {"abcde", "x"}},
        {"cr inside a line is data", "a\rb\n", 10, {"a\rb"}},
        {"last line without newline", "a\nlast", 10, {"a", "last"}},
        {"empty lines", "\n\r\n\n", 10, {"", "", ""}},
        {"empty file", "", 10, {}},
        {"nothing stored", "abc\ndef", 0, {"", ""}},
        {"binary bytes", std::string("a\0b\xff\x01\n", 6), 10, {std::string("a\0b\xff\x01", 5)}},
        {"600 of a longer line",
         std::string(1000, 'x') + "\r\ntail",
         600,
         {std::string(600, 'x'), "tail"}},
    };
    for (const auto &c : cases) {
        WriteWhole(DriveC() / "lines.txt", c.contents);
        EXPECT_EQ(ReadAllLines("C:\\lines.txt", c.maxChars), c.lines) << c.name;
    }
}

TEST_F(FilesTest, ReadLineAcrossReadChunks) {
    // Lines that straddle any plausible buffer size: a CR and its LF on either side of a
    // 64 KiB boundary, a line longer than several chunks, and many short lines.
    std::string contents(65535, 'a');
    contents += "\r\n";
    contents += std::string(300000, 'b') + "\n";
    for (int i = 0; i < 100000; ++i) {
        contents += "line " + std::to_string(i) + "\r\n";
    }
    WriteWhole(DriveC() / "big.txt", contents);

    const std::vector<std::string> lines = ReadAllLines("C:\\big.txt", 70000);
    ASSERT_EQ(lines.size(), 100002u);
    // Sizes and contents apart, so that a failure does not print 64 KiB of text.
    EXPECT_EQ(lines[0].size(), 65535u);
    EXPECT_EQ(lines[0].find_first_not_of('a'), std::string::npos);
    EXPECT_EQ(lines[1].size(), 70000u);
    EXPECT_EQ(lines[1].find_first_not_of('b'), std::string::npos);
    EXPECT_EQ(lines[2], "line 0");
    EXPECT_EQ(lines[100001], "line 99999");
}

// A block read after a line read goes on right after that line, although the line read took a
// whole chunk from the file; blocks larger than the file stop at its end, then 0.
TEST_F(FilesTest, BlockReadsGoOnWhereTheLineReadsStopped) {
    WriteWhole(DriveC() / "blocks.txt", "head\n" + std::string(100000, 'x') + "tail");
    const int handle = CVI_OpenFile("C:\\blocks.txt", FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII);
    ASSERT_GE(handle, 0);
    std::array<char, 8> line{};
    ASSERT_EQ(ReadLine(handle, line.data(), 7), 4);
    std::string block(200000, '\0');
    EXPECT_EQ(ReadFile(handle, block.data(), 10), 10);
    EXPECT_EQ(block.substr(0, 10), std::string(10, 'x'));
    EXPECT_EQ(ReadFile(handle, block.data(), block.size()), 99994);
    EXPECT_EQ(block.substr(99986, 8), "xxxxtail");
    EXPECT_EQ(ReadFile(handle, block.data(), block.size()), 0);
    EXPECT_EQ(CVI_CloseFile(handle), 0);
    EXPECT_EQ(ReadFile(handle, block.data(), 1), -1);  // a closed handle
}

TEST_F(FilesTest, WrittenBytesAreInTheFileBeforeClose) {
    const int handle = CVI_OpenFile("C:\\live.txt", FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFile(handle, "\n14-12-2024\t08:05:09 \t412.4 \t3 \t"), 32);
    // Another reader (or what is left after a crash) sees the line while the handle is open.
    EXPECT_EQ(ReadWhole(DriveC() / "live.txt"), "\n14-12-2024\t08:05:09 \t412.4 \t3 \t");
    EXPECT_EQ(CVI_CloseFile(handle), 0);
}

// A disk that fills up in the middle of a write, as the process's file size limit makes it: the
// write is cut at the limit and its rest refused. What the write managed must not stay behind
// as a cut line; what still fits afterwards is written as usual.
TEST_F(FilesTest, AWriteCutShortByAFullDiskLeavesNothingOfItInTheFile) {
    const int handle = CVI_OpenFile("C:\\full.txt", FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(WriteFile(handle, "\nfirst line \t"), 13);
    {
        const ScopedFileSizeLimit limit(20);  // room for seven more bytes
        EXPECT_EQ(WriteFile(handle, "\nsecond line \t"), -1);
        EXPECT_EQ(ReadWhole(DriveC() / "full.txt"), "\nfirst line \t");
        EXPECT_EQ(WriteFile(handle, "\nthird \t"), -1);  // nine bytes: too many again
        EXPECT_EQ(WriteFile(handle, "\n4 \t"), 4);       // four: they fit
    }
    EXPECT_EQ(WriteFile(handle, "\nfifth \t"), 8);
    EXPECT_EQ(ReadWhole(DriveC() / "full.txt"), "\nfirst line \t\n4 \t\nfifth \t");
    EXPECT_EQ(CVI_CloseFile(handle), 0);
}

TEST_F(FilesTest, SeeksAndWritesAfterBufferedReadsUseTheCallersPosition) {
    WriteWhole(DriveC() / "rw.txt", "0123\n4567\n89\n");
    const int handle = CVI_OpenFile("C:\\rw.txt", FILE_READ_WRITE, FILE_OPEN_AS_IS, FILE_ASCII);
    ASSERT_GE(handle, 0);
    std::array<char, 16> line{};
    EXPECT_EQ(ReadLine(handle, line.data(), 15), 4);
    EXPECT_EQ(SetFilePtr(handle, 0, 1), 5);  // after "0123\n", not where the read-ahead stopped
    EXPECT_EQ(WriteFile(handle, "AB"), 2);
    EXPECT_EQ(ReadLine(handle, line.data(), 15), 2);
    EXPECT_STREQ(line.data(), "67");
    EXPECT_EQ(SetFilePtr(handle, 0, 0), 0);
    EXPECT_EQ(ReadLine(handle, line.data(), 15), 4);
    EXPECT_EQ(ReadLine(handle, line.data(), 15), 4);
    EXPECT_STREQ(line.data(), "AB67");
    EXPECT_EQ(SetFilePtr(handle, -3, 2), 10);
    EXPECT_EQ(ReadLine(handle, line.data(), 15), 2);
    EXPECT_STREQ(line.data(), "89");
    EXPECT_EQ(ReadLine(handle, line.data(), 15), -1);
    EXPECT_EQ(SetFilePtr(handle, -1, 0), -1);
    EXPECT_EQ(SetFilePtr(handle, 0, 3), -1);
    EXPECT_EQ(CVI_CloseFile(handle), 0);
    EXPECT_EQ(ReadWhole(DriveC() / "rw.txt"), "0123\nAB67\n89\n");
}

TEST_F(FilesTest, BadHandlesModesAndPathsFail) {
    WriteWhole(DriveC() / "ro.txt", "data\n");
    fs::create_directory(DriveC() / "folder");
    std::array<char, 16> line{};

    EXPECT_EQ(CVI_OpenFile("C:\\missing.txt", FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII), -1);
    EXPECT_FALSE(fs::exists(DriveC() / "missing.txt"));
    EXPECT_EQ(CVI_OpenFile("C:\\folder", FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile("", FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile(nullptr, FILE_READ, FILE_OPEN_AS_IS, FILE_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile("C:\\ro.txt", 0, FILE_OPEN_AS_IS, FILE_ASCII), -1);
    EXPECT_EQ(CVI_OpenFile("C:\\ro.txt", FILE_WRITE, 7, FILE_ASCII), -1);

    // Reading never empties a file, whatever the action.
    const int reader = CVI_OpenFile("C:\\ro.txt", FILE_READ, FILE_TRUNCATE, FILE_ASCII);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteFile(reader, "x"), -1);
    EXPECT_EQ(ReadLine(reader, line.data(), 15), 4);
    EXPECT_EQ(ReadLine(reader, nullptr, 15), -2);
    EXPECT_EQ(ReadLine(reader, line.data(), -1), -2);

    const int writer = CVI_OpenFile("C:\\wo.txt", FILE_WRITE, FILE_TRUNCATE, FILE_BINARY);
    ASSERT_GE(writer, 0);
    EXPECT_NE(writer, reader);
    EXPECT_EQ(ReadLine(writer, line.data(), 15), -2);
    EXPECT_EQ(WriteFile(writer, nullptr, 3), -1);
    EXPECT_EQ(WriteFile(writer, nullptr, 0), 0);

    EXPECT_EQ(CVI_CloseFile(reader), 0);
    EXPECT_EQ(CVI_CloseFile(reader), -1);
    EXPECT_EQ(ReadLine(reader, line.data(), 15), -2);
    EXPECT_EQ(WriteFile(reader, "x"), -1);
    EXPECT_EQ(SetFilePtr(reader, 0, 0), -1);
    EXPECT_EQ(CVI_CloseFile(-1), -1);
    EXPECT_EQ(CVI_CloseFile(writer), 0);
    EXPECT_EQ(ReadWhole(DriveC() / "ro.txt"), "data\n");
}

// ---------------------------------------------------------------------------------------------
// File information, search and path splitting

TEST_F(FilesTest, GetFileInfoTellsFilesFromMissingAndFolders) {
    WriteWhole(DriveC() / "five.dan", "12345");
    WriteWhole(DriveC() / "empty.dan", "");
    fs::create_directory(DriveC() / "folder");
    const struct {
        const char *path;
        int result;
        long size;
    } cases[] = {
        {"C:\\five.dan", 1, 5},        {"C:\\empty.dan", 1, 0}, {"C:\\nothing.dan", 0, 0},
        {"C:\\five.dan\\below", 0, 0}, {"C:\\folder", 0, 0},    {"", 0, 0},
    };
    for (const auto &c : cases) {
        long size = -7;
        EXPECT_EQ(GetFileInfo(c.path, &size), c.result) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
    EXPECT_EQ(GetFileInfo("C:\\five.dan", nullptr), 1);
    EXPECT_EQ(GetFileInfo(nullptr, nullptr), -1);
}

// Settings-like files: only a regular file of at most 64 KiB is opened, and a FIFO is refused
// without waiting for a writer. What is refused says why; a missing file is told apart.
TEST_F(FilesTest, ASettingsFileIsARegularFileOfAFewKilobytes) {
    WriteWhole(DriveC() / "small.kfg", "# Key 1\n");
    WriteWhole(DriveC() / "limit.kfg", std::string(kSettingsFileMaxBytes, '#'));
    WriteWhole(DriveC() / "over.kfg", std::string(kSettingsFileMaxBytes + 1, '#'));
    ASSERT_EQ(mkfifo((DriveC() / "fifo.kfg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", DriveC() / "zero.kfg");
    fs::create_directory(DriveC() / "folder.kfg");
    const struct {
        const char *path;
        int result;  // 0: a handle
        const char *problem;
    } cases[] = {
        {"C:\\small.kfg", 0, ""},
        {"C:\\limit.kfg", 0, ""},
        {"C:\\missing.kfg", -1, ""},
        {"C:\\small.kfg\\below", -1, ""},
        {"C:\\over.kfg", -2, "larger than 64 KiB"},
        {"C:\\fifo.kfg", -2, "not a regular file"},
        {"C:\\zero.kfg", -2, "not a regular file"},
        {"C:\\folder.kfg", -2, "not a regular file"},
        {"", -2, "Invalid argument"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const int handle = OpenSettingsFile(c.path);
        if (c.result == 0) {
            EXPECT_GE(handle, 0);
            EXPECT_EQ(CVI_CloseFile(handle), 0);
        } else {
            EXPECT_EQ(handle, c.result);
        }
        if (c.result == -2) {
            EXPECT_STREQ(GetLastFileErrorText(), c.problem);
        }
        EXPECT_EQ(SettingsFileProblem(c.path), c.problem);
    }
}

// A settings file that grows after it was opened is still read no further than the limit.
TEST_F(FilesTest, ASettingsFileIsReadNoFurtherThanTheLimit) {
    WriteWhole(DriveC() / "growing.kfg", "# Key 1\n");
    const int handle = OpenSettingsFile("C:\\growing.kfg");
    ASSERT_GE(handle, 0);
    std::ofstream(DriveC() / "growing.kfg", std::ios::app) << std::string(1 << 20, '#');
    std::vector<char> bytes(2 << 20);
    EXPECT_EQ(ReadFile(handle, bytes.data(), bytes.size()), kSettingsFileMaxBytes);
    EXPECT_EQ(ReadFile(handle, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(SetFilePtr(handle, 0, 0), 0);
    std::array<char, 700> line{};
    long lines = 0;
    while (ReadLine(handle, line.data(), 600) >= 0) {
        ++lines;
    }
    EXPECT_EQ(lines, 2) << "line reads stop there too: the first line, and the cut second";
    EXPECT_EQ(CVI_CloseFile(handle), 0);
}

// The password file check: only the owner's read and write bits make a file private.
TEST_F(FilesTest, FileOpenToOthersLooksAtTheGroupAndEveryoneElse) {
    const struct {
        fs::perms mode;
        int result;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, 0},
        {fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, 0},
        {fs::perms::owner_read | fs::perms::group_read, 1},
        {fs::perms::owner_read | fs::perms::others_write, 1},
    };
    for (const auto &c : cases) {
        WriteWhole(DriveC() / "secret.txt", "x");
        fs::permissions(DriveC() / "secret.txt", c.mode);
        EXPECT_EQ(FileOpenToOthers("C:\\secret.txt"), c.result) << static_cast<int>(c.mode);
        fs::remove(DriveC() / "secret.txt");
    }
    EXPECT_EQ(FileOpenToOthers("C:\\secret.txt"), -1);
    EXPECT_EQ(FileOpenToOthers(nullptr), -1);
}

TEST_F(FilesTest, GetFirstFileMatchesTheFilePartInItsFolder) {
    fs::create_directory(DriveC() / "dir");
    for (const char *name : {"b.dan", "a.dan", "c.txt", "README"}) {
        WriteWhole(DriveC() / "dir" / name, "x");
    }
    fs::create_directory(DriveC() / "dir" / "d.dan");
    const struct {
        const char *pattern;
        int result;
        const char *found;
    } cases[] = {
        {"C:\\dir\\*.dan", 0, "a.dan"}, {"C:\\dir\\b.dan", 0, "b.dan"},
        {"C:\\dir\\?.txt", 0, "c.txt"}, {"C:\\dir\\*.*", 0, "README"},
        {"C:\\dir\\d*", -1, ""},        {"C:\\dir\\*.xyz", -1, ""},
        {"C:\\dir\\", -1, ""},          {"C:\\nodir\\*", -1, ""},
    };
    for (const auto &c : cases) {
        std::array<char, kMaxPathLen> found{};
        found[0] = '?';
        EXPECT_EQ(GetFirstFile(c.pattern, found.data()), c.result) << c.pattern;
        EXPECT_STREQ(found.data(), c.found) << c.pattern;
    }

    // A bare name is looked for in the current folder.
    std::array<char, kMaxPathLen> saved{};
    ASSERT_EQ(GetDir(saved.data()), 0);
    ASSERT_EQ(SetDir("C:\\dir"), 0);
    std::array<char, kMaxPathLen> found{};
    const int bare = GetFirstFile("c.txt", found.data());
    const int missing = GetFirstFile("KVNarz_G.Uir", found.data());
    ASSERT_EQ(SetDir(saved.data()), 0);
    EXPECT_EQ(bare, 0);
    EXPECT_EQ(missing, -1);
}

TEST(SplitPathTest, SplitsWindowsAndPosixPaths) {
    const struct {
        const char *path;
        const char *drive;
        const char *dir;
        const char *file;
    } cases[] = {
        {"C:\\KVNarzed\\Dane\\Pt100_01.Dan", "C:", "\\KVNarzed\\Dane\\", "Pt100_01.Dan"},
        {"/home/op/data/run1.txt", "", "/home/op/data/", "run1.txt"},
        {"/opt/gkm72/bin\\GKM72.ico", "", "/opt/gkm72/bin\\", "GKM72.ico"},
        {"data.txt", "", "", "data.txt"},
        {"C:file.dan", "C:", "", "file.dan"},
        {"C:\\", "C:", "\\", ""},
        {"\\GKM72.kfg", "", "\\", "GKM72.kfg"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        std::array<char, kMaxPathLen> drive{}, dir{}, file{};
        EXPECT_EQ(SplitPath(c.path, drive.data(), dir.data(), file.data()), 0);
        EXPECT_STREQ(drive.data(), c.drive) << c.path;
        EXPECT_STREQ(dir.data(), c.dir) << c.path;
        EXPECT_STREQ(file.data(), c.file) << c.path;
    }
    std::array<char, kMaxPathLen> file{};
    EXPECT_EQ(SplitPath("C:\\a\\b.txt", nullptr, nullptr, file.data()), 0);
    EXPECT_STREQ(file.data(), "b.txt");
}

// ---------------------------------------------------------------------------------------------
// Folders

TEST_F(FilesTest, MakeDirCreatesOneLevelAndSetDirEntersIt) {
    EXPECT_EQ(MakeDir("C:\\Gas data"), 0);
    EXPECT_EQ(MakeDir("C:\\Gas data"), -1);  // already there
    EXPECT_EQ(MakeDir("C:\\Missing\\Deeper"), -1);
    EXPECT_FALSE(fs::exists(DriveC() / "Missing"));

    std::array<char, kMaxPathLen> saved{};
    ASSERT_EQ(GetDir(saved.data()), 0);
    EXPECT_EQ(SetDir("C:\\NotThere"), -1);
    ASSERT_EQ(SetDir("C:\\Gas data"), 0);
    std::array<char, kMaxPathLen> now{};
    const int got = GetDir(now.data());
    ASSERT_EQ(SetDir(saved.data()), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(fs::path(now.data()), fs::canonical(DriveC() / "Gas data"));
}

TEST_F(FilesTest, MakeDirsCreatesTheMissingParentsAndSaysWhyItCannot) {
    EXPECT_EQ(MakeDirs("C:\\Gas data\\2026\\hall A"), 0);
    EXPECT_TRUE(fs::is_directory(DriveC() / "Gas data" / "2026" / "hall A"));
    EXPECT_EQ(MakeDirs("C:\\Gas data\\2026"), 0);  // there already: nothing to do
    EXPECT_EQ(CanWriteInFolder("C:\\Gas data\\2026\\hall A"), 1);

    WriteWhole(DriveC() / "a file", "x");
    EXPECT_EQ(MakeDirs("C:\\a file\\below"), -1);
    EXPECT_STREQ(GetLastFileErrorText(), "Not a directory");
    EXPECT_EQ(MakeDirs("C:\\a file"), -1);
    EXPECT_STREQ(GetLastFileErrorText(), "Not a directory");
    EXPECT_EQ(CanWriteInFolder("C:\\a file"), 0);
    EXPECT_STREQ(GetLastFileErrorText(), "Not a directory");
    EXPECT_EQ(CanWriteInFolder("C:\\Nowhere"), 0);
    EXPECT_STREQ(GetLastFileErrorText(), "No such file or directory");
}

TEST(ProjectDirTest, IsTheFolderOfTheRunningExecutable) {
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    std::array<char, kMaxPathLen> dir{};
    ASSERT_EQ(GetProjectDir(dir.data()), 0);
    EXPECT_EQ(fs::path(dir.data()), exe.parent_path());

    std::array<char, kMaxPathLen> full{};
    EXPECT_EQ(GetFullPathFromProject(exe.filename().c_str(), full.data()), 0);
    EXPECT_EQ(fs::path(full.data()), exe);
    EXPECT_EQ(GetFullPathFromProject("GKM72_G-not-here.uir", full.data()), -1);
}

// An installed program finds its files in <prefix>/share/gkm72 when they are not beside it in
// <prefix>/bin. The test executable's folder plays bin: its data folder is ../share/gkm72.
class InstalledDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path exe = fs::read_symlink("/proc/self/exe");
        programFolder_ = exe.parent_path();
        dataFolder_ = programFolder_.parent_path() / "share" / "gkm72";
        // The folder stays (empty): another case may be running beside this one.
        fs::create_directories(dataFolder_);
        name_ = "panel-" + std::to_string(::getpid()) + ".uir";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(programFolder_ / name_, ignored);
        fs::remove_all(dataFolder_ / name_, ignored);
    }
    static void Put(const fs::path &file) { std::ofstream(file) << "<panels/>\n"; }
    std::string Found() const {
        std::array<char, kMaxPathLen> full{};
        return GetFullPathFromProject(name_.c_str(), full.data()) == 0 ? full.data() : "";
    }

    fs::path programFolder_;
    fs::path dataFolder_;
    std::string name_;
};

TEST_F(InstalledDataFolderTest, TheProgramsFolderComesFirstThenTheDataFolder) {
    EXPECT_EQ(Found(), "");

    Put(dataFolder_ / name_);
    EXPECT_EQ(Found(), (dataFolder_ / name_).string());  // a plain path, no ".." in it

    Put(programFolder_ / name_);
    EXPECT_EQ(Found(), (programFolder_ / name_).string());
}

TEST_F(InstalledDataFolderTest, AFolderOfThatNameInTheDataFolderIsNoFile) {
    fs::create_directory(dataFolder_ / name_);
    std::array<char, kMaxPathLen> full{};
    EXPECT_EQ(GetFullPathFromProject(name_.c_str(), full.data()), -1);
    EXPECT_EQ(fs::path(full.data()), programFolder_ / name_);
}

}  // namespace
