// Registering the program with the maker's launcher: one record appended to the launcher's file
// in the shared data folder, naming the device type the program serves, its executable, its icon
// and its label. The launcher creates that folder when it is installed; without it the user is
// told to install in the right order.
#include "app/launcher_association.h"
#include "app/app_state.h"
#include "app/failure_report.h"
#include "coordinator/GKM724.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/unique_file.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char *kLauncherFileName = "KVNet20 Programs Associates.kfg";
constexpr const char *kProgramGuid = "{7D2E90C4-3A51-4B8E-A6F0-52C9E1D47B3A}";

constexpr const char *kErrorTitle = "An error occurred";
constexpr const char *kReinstallText = "Uninstall this software, install KALVERO USB SoftWare "
                                       "luncher, and after that install this software again";

// The launcher's file on this Windows version; "" on versions the launcher does not serve. The
// program's own folder never stands in for the shared one here.
std::string LauncherFilePath() {
    int major = 0;
    int minor = 0;
    GetWinOSVersion(&major, &minor);
    const char *folder = nullptr;
    if (major == 5 && (minor == 0 || minor == 1)) {
        folder = kKVNarzedDataFolderXP;
    } else if (major == 6 && minor >= 0 && minor <= 2) {
        folder = kKVNarzedDataFolderVista;
    }
    return folder != nullptr ? std::string(folder) + "\\" + kLauncherFileName : std::string();
}

// Starts with a line feed so that it stands on a line of its own after a last line that lacks
// its line end.
std::string LauncherRecord() {
    char typeCode[8];
    std::snprintf(typeCode, sizeof typeCode, "%04X", gkm724::kTypeCode);
    std::string record = "\n# ";
    record.append(typeCode);
    record.append("\tGUID:").append(kProgramGuid);
    record.append("\tProgram:\"").append(SciezkaProgramu).append("\"");
    record.append("\tIcon:\"").append(SciezkaIkony).append("\"");
    record.append("\tLabel:\"").append(kTitleText).append(kVersionPrefix).append(kVersionText);
    record.append("\"\n");
    return record;
}

}  // namespace

int Fun_WriteAssociation(void) {
    const std::string path = LauncherFilePath();
    platform::UniqueFile file(path.c_str(), FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    if (path.empty() || !file.IsOpen()) {
        MessagePopup(kErrorTitle, kReinstallText);
        return 1;
    }
    const std::string record = LauncherRecord();
    if (WriteFile(file.Handle(), record) != static_cast<int>(record.size()) || file.Close() != 0) {
        Fun_ReportFileFailure("the program is not registered with the launcher", "write",
                              path.c_str());
        return 1;
    }
    return 0;
}
