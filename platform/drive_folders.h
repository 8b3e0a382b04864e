// Internal to the run-time layer: drive c of the stand-in has the folders that every Windows of
// the reported version has, so that code which relies on them (the shared data folder below
// C:\ProgramData, say) finds them on a fresh machine as it would on Windows.
#pragma once

#include <string>

namespace platform::detail {

// Makes `driveFolder` (the folder that stands for drive c, with its parents) and the standard
// folders of the Windows version that GetWinOSVersion reports, once per folder and version in
// a process. Failures are left for the operation that needs the folder to report.
void ProvideStandardFolders(const std::string &driveFolder);

}  // namespace platform::detail
