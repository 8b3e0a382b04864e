#include "app_test_support.h"

#include "app/app_state.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace apptest {

void StartUserInterface() {
    static const bool started = [] {
        char name[] = "app_tests";
        char *argv[] = {name, nullptr};
        return InitUserInterface(1, argv) == 0;
    }();
    ASSERT_TRUE(started) << "the user interface does not start (QT_QPA_PLATFORM=offscreen?)";
    ScriptPopups(true);
    ClearPopupLog();
}

void ResetProgramState() {
    PollingInterval = 1.0;
    OutputDataFileLastName[0] = '\0';
    DisplayRange_UpperValue = 5000.0;
    DisplayRange_LowerValue = 0.0;
    TimeSource = TIME_SOURCE_PC;
    SerialAssociatesCount = 0;
}

void ScratchTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gkm72-app-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    if (const char *drives = std::getenv("KVNET_DRIVES")) {
        hadDrives_ = true;
        previousDrives_ = drives;
    }
    ::setenv("KVNET_DRIVES", (scratch_ / "drives").c_str(), 1);
    ::unsetenv("KVNET_WINVER");
    std::filesystem::create_directories(DriveC("ProgramData"));
    ResetProgramState();
    // The program's own files (the station settings that recording keeps) go to the scratch
    // folder's data folder, as start-up would place them, never to the working folder.
    std::snprintf(KatalogDanych, kKVNarzedPathSize, "%s", DataFolder().c_str());
    std::snprintf(SciezkaZbioruKonfig, kKVNarzedPathSize, "%s",
                  (DataFolder() / "GKM72.kfg").c_str());
}

void ScratchTest::TearDown() {
    if (hadDrives_) {
        ::setenv("KVNET_DRIVES", previousDrives_.c_str(), 1);
    } else {
        ::unsetenv("KVNET_DRIVES");
    }
    ::unsetenv("KVNET_WINVER");
    std::error_code ignored;
    std::filesystem::permissions(scratch_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(scratch_, ignored);
}

std::filesystem::path ScratchTest::Scratch(const std::string &relative) const {
    return relative.empty() ? scratch_ : scratch_ / relative;
}

std::filesystem::path ScratchTest::DriveC(const std::string &relative) const {
    const std::filesystem::path root = scratch_ / "drives" / "c";
    return relative.empty() ? root : root / relative;
}

std::filesystem::path ScratchTest::DataFolder() const {
    return DriveC("ProgramData/KALVERO SoftWare Data");
}

void ScratchTest::SetWindowsVersion(const char *version) {
    ::setenv("KVNET_WINVER", version, 1);
}

std::string ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace apptest
