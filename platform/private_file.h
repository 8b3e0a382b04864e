// Inside the run-time layer: whether a file that holds a secret (a private key) is kept private
// to its owner, as the program already demands of its MQTT password file. A key that the group
// or everyone may read is as good as handed out, so it is refused with the reason, never used
// in silence.
#pragma once

#include <string>

namespace platform::detail {

// True when `path` may be read and written by its owner only. Otherwise false, with the reason
// in words in *why, naming the file as `what` ("the client key"): open to others, with how to
// mend it, or why it cannot be examined.
bool PrivateToOwner(const char *what, const std::string &path, std::string *why);

}  // namespace platform::detail
