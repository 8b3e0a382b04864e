// The folders a Windows installation always has on its system drive, made on drive c of the
// stand-in the first time a process uses it.

#include "platform/drive_folders.h"

#include "platform/files.h"
#include "platform/host.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::detail {
namespace {

// The folders of the system drive that programs of the family rely on, by Windows version:
// the shared data folder lies below "Documents and Settings" on 5.x and below "ProgramData"
// from 6.0 on.
std::vector<std::string_view> StandardFolders(int major) {
    if (major == 5) {
        return {"Documents and Settings"};
    }
    if (major >= 6) {
        return {"ProgramData"};
    }
    return {};
}

}  // namespace

void ProvideStandardFolders(const std::string &driveFolder) {
    int major = 0;
    int minor = 0;
    GetWinOSVersion(&major, &minor);
    // Tests and users may move the drives root or change the version between calls: each pair
    // is prepared once.
    static std::mutex guard;
    static std::set<std::pair<std::string, int>> prepared;
    const std::lock_guard lock(guard);
    if (!prepared.emplace(driveFolder, major).second) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(driveFolder, ignored);
    for (const std::string_view folder : StandardFolders(major)) {
        std::filesystem::create_directory(std::filesystem::path(driveFolder) / folder, ignored);
    }
}

}  // namespace platform::detail
