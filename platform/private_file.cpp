#include "platform/private_file.h"

#include "platform/files.h"

namespace platform::detail {

bool PrivateToOwner(const char *what, const std::string &path, std::string *why) {
    const int open = FileOpenToOthers(path.c_str());
    if (open == 0) return true;
    *why = std::string(what) + " \"" + path + "\" ";
    *why += open > 0 ? "can be read or written by others than its owner: make it private "
                       "(chmod 600)"
                     : std::string("cannot be read: ") + GetLastFileErrorText();
    return false;
}

}  // namespace platform::detail
