// A virtual X server for the tests that want a real display as well as Qt's offscreen one:
// Xvfb on a display number it picks itself (-displayfd), stopped when the object goes.
#pragma once

#include <chrono>
#include <string>

#include "child_process.h"

namespace testsupport {

class XvfbDisplay {
public:
    // Starts Xvfb and waits until it takes clients. False when Xvfb is not installed or did not
    // come up within `timeout`; `Problem` then says which.
    bool Start(std::chrono::milliseconds timeout = kPatience);
    // ":N", for DISPLAY; "" until started.
    const std::string &Display() const { return display_; }
    const std::string &Problem() const { return problem_; }
    // Ends the server: its exit code, or -1 when it had to be killed.
    int Stop();

private:
    ChildProcess server_;
    std::string display_;
    std::string problem_;
};

}  // namespace testsupport
