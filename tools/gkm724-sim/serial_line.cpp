#include "serial_line.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/raw_line.h"

namespace {

std::string Describe(const char *what, const std::string &path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

bool SerialLine::OpenPty(std::string &error) {
    int master = -1;
    int slave = -1;
    std::array<char, PATH_MAX> slaveName{};
    if (openpty(&master, &slave, slaveName.data(), nullptr, nullptr) != 0) {
        error = Describe("cannot create a pseudo-terminal", "");
        return false;
    }
    line_ = platform::detail::UniqueFd(master);
    heldSlave_ = platform::detail::UniqueFd(slave);
    name_ = slaveName.data();
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Raw from the start, so a reader that does not set the line up still sees plain bytes.
    if (!platform::detail::MakeRawLine(slave) || !MakeNonBlocking(master)) {
        error = Describe("cannot set up", name_);
        return false;
    }
    return true;
}

bool SerialLine::OpenDevice(const std::string &path, std::string &error) {
    line_ = platform::detail::UniqueFd(
        ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (line_.get() < 0) {
        error = Describe("cannot open", path);
        return false;
    }
    if (!isatty(line_.get()) || !platform::detail::MakeRawLine(line_.get())) {
        error = Describe("not a usable tty:", path);
        return false;
    }
    name_ = path;
    return true;
}

LineLink::~LineLink() {
    if (path_.empty()) return;
    std::array<char, PATH_MAX> pointsTo{};
    const ssize_t length = ::readlink(path_.c_str(), pointsTo.data(), pointsTo.size() - 1);
    if (length >= 0 && target_ == std::string(pointsTo.data(), static_cast<size_t>(length)))
        ::unlink(path_.c_str());
}

bool LineLink::Create(const std::string &path, const std::string &target, std::string &error) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            error = path + " exists and is not a symlink; not replacing it";
            return false;
        }
        ::unlink(path.c_str());
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        error = Describe("cannot create the link", path);
        return false;
    }
    path_ = path;
    target_ = target;
    return true;
}
