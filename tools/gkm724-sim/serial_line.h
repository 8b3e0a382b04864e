#pragma once
// The simulator's end of the serial line: the master of a new pseudo-terminal, or an existing
// tty, in raw mode and non-blocking; plus the optional symlink that gives the line a fixed name.
#include <string>

#include "platform/unique_fd.h"

class SerialLine {
public:
    // A new pseudo-terminal. We keep a descriptor of its slave side open ourselves, so the line
    // stays up while the program closes and reopens the port: the master never sees a hang-up
    // and the line's settings survive between opens.
    bool OpenPty(std::string &error);
    // An existing tty, set to raw 38400 8N1.
    bool OpenDevice(const std::string &path, std::string &error);

    int Fd() const { return line_.get(); }
    const std::string &Name() const { return name_; }  // the path a reader opens

private:
    platform::detail::UniqueFd line_;
    platform::detail::UniqueFd heldSlave_;
    std::string name_;
};

// A symlink to the line, removed when it goes out of scope, if it still points to our line.
class LineLink {
public:
    LineLink() = default;
    LineLink(const LineLink &) = delete;
    LineLink &operator=(const LineLink &) = delete;
    ~LineLink();

    // Replaces an existing symlink at `path` (a stale one from an earlier run); refuses to
    // replace anything else.
    bool Create(const std::string &path, const std::string &target, std::string &error);

private:
    std::string path_;
    std::string target_;
};
