// Programs of the build run as another user, nobody (65534), by a test that runs as root: for a
// file or a line that root may use and that user may not. That user may not enter the build's
// folder when it lies in a folder only its owner may enter (a checkout in /root, or in a home
// folder, which Debian makes 0700), so the programs and the panel files beside them are put in a
// scratch folder that user may read, and run from there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class AnotherUser {
public:
    // Puts `programs` (names of the build's) and the panel files into `folder` (made, and opened
    // to everyone; the folders above it must let everyone through), and checks that the user can
    // run them there. False with Why() when it cannot be done: the test is not root, or the copy
    // does not run as that user.
    bool Prepare(const std::filesystem::path &folder, const std::vector<std::string> &programs);
    // Why Prepare failed, in words fit for a skipped test's message.
    const std::string &Why() const { return why_; }

    // The command that runs the command after it as that user (setpriv with its ids).
    std::vector<std::string> Command() const;
    // Where the copy of the build's program `name` is.
    std::string Program(const std::string &name) const;

private:
    std::filesystem::path folder_;
    std::string why_;
};

}  // namespace testsupport
