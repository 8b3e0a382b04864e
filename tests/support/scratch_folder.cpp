/*
 * Creates a uniquely named temporary folder, derives from it the paths standing for the program's
 * drives, and writes configuration files there. The destructor removes the whole tree unless Keep
 * was called.
 */
#include "tests/support/scratch_folder.h"

#include <stdlib.h>

#include <system_error>

#include "tests/support/text_files.h"

namespace testsupport {

ScratchFolder::ScratchFolder(const std::string &prefix) {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the pattern then holds the real name. On failure
    // the root stays empty, which Ok reports and the destructor takes as nothing to remove.
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    if (root_.empty() || keep_) return;
    // A test may have taken rights away below the folder (a file the program must not write).
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path ScratchFolder::Path(const std::string &relative) const {
    // Joining an empty path would add a trailing separator, hence the separate case; an absolute
    // path would replace the root, so callers pass relative ones.
    return relative.empty() ? root_ : root_ / relative;
}

std::filesystem::path ScratchFolder::DriveC(const std::string &relative) const {
    const std::filesystem::path root = Drives() / "c";
    return relative.empty() ? root : root / relative;
}

std::filesystem::path ScratchFolder::DataFolder() const {
    return DriveC("ProgramData/KALVERO SoftWare Data");
}

void ScratchFolder::WriteLinkConfig(const std::string &text) const {
    WriteBytes(DriveC("KVNet20.Kfg"), text);
}

void ScratchFolder::WriteRelayLinkConfig(int port) const {
    WriteLinkConfig("#TypLacza PolaczeniePrzezKVNetTCP\n#NazwaServeraKVNetTCP 127.0.0.1\n"
                    "#NrPortuTCP " +
                    std::to_string(port) + "\n#CzyPytacOPolaczenie NIE\n");
}

void ScratchFolder::WriteProgramConfig(const std::string &text) const {
    WriteBytes(ProgramConfig(), text);
}

}  // namespace testsupport
