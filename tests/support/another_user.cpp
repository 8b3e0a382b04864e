/*
 * Puts programs of the build where an unprivileged user can reach them and builds the command that
 * runs them under that user's ids. Prepare comes first: it sets the folder that Program joins
 * names to, and it tries each program through the same Command that callers use later. When
 * Prepare returns false, the reason is in why_.
 */
#include "tests/support/another_user.h"

#include <unistd.h>

#include <system_error>

#include "tests/support/child_process.h"
#include "tests/support/tool_process.h"

namespace testsupport {

namespace {

constexpr const char *kSetpriv = "/usr/bin/setpriv";
constexpr int kNobody = 65534;

// Links `from` at `to`, or copies it where a link cannot be made (another file system). A link
// is enough: the file's own mode lets everyone read it; only the folders on its way did not.
bool Place(const std::filesystem::path &from, const std::filesystem::path &to) {
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    if (!error) return true;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      error);
}

}  // namespace

bool AnotherUser::Prepare(const std::filesystem::path &folder,
                          const std::vector<std::string> &programs) {
    folder_ = folder;
    // Checked before anything is created, since switching to another user's ids needs root.
    if (::geteuid() != 0) {
        why_ = "needs root to run a program as another user";
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    // perm_options::add keeps the folder's other mode bits; without it these two would replace the
    // whole mode.
    std::filesystem::permissions(
        folder_, std::filesystem::perms::others_exec | std::filesystem::perms::others_read,
        std::filesystem::perm_options::add, error);
    for (const std::string &program : programs) {
        if (!error && !Place(BuildProgram(program), folder_ / program)) {
            why_ = "cannot put " + BuildProgram(program) + " in " + folder_.string();
            return false;
        }
    }
    // Panels and the icon: every file beside the programs that is not a program itself.
    for (const auto &entry : std::filesystem::directory_iterator(BinDir(), error)) {
        const auto mode = entry.status().permissions();
        if (entry.is_regular_file() &&
            (mode & std::filesystem::perms::owner_exec) == std::filesystem::perms::none) {
            Place(entry.path(), folder_ / entry.path().filename());
        }
    }
    if (error) {
        why_ = "cannot make " + folder_.string() + ": " + error.message();
        return false;
    }
    for (const std::string &program : programs) {
        std::vector<std::string> arguments = Command();
        // Start takes the executable separately, so setpriv's path is dropped from the front of
        // the arguments.
        arguments.erase(arguments.begin());
        arguments.insert(arguments.end(), {Program(program), "--version"});
        ChildProcess check;
        // Running the copy shows what its own mode cannot, such as a folder above it that the user
        // may not enter.
        if (!check.Start(kSetpriv, arguments, {.stdoutPath = "/dev/null", .stderrPath = ""}) ||
            check.WaitForExit() != 0) {
            why_ = "user " + std::to_string(kNobody) + " cannot run " + Program(program) +
                   " (see its message above)";
            return false;
        }
    }
    return true;
}

std::vector<std::string> AnotherUser::Command() const {
    const std::string id = std::to_string(kNobody);
    // Changing the user and group ids leaves supplementary groups alone, so --clear-groups drops
    // those inherited from root.
    return {kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

std::string AnotherUser::Program(const std::string &name) const {
    return (folder_ / name).string();
}

}  // namespace testsupport
