#include "xvfb_display.h"

#include <unistd.h>

#include <cctype>

namespace testsupport {

namespace {

constexpr const char *kXvfb = "/usr/bin/Xvfb";

}  // namespace

bool XvfbDisplay::Start(std::chrono::milliseconds timeout) {
    if (access(kXvfb, X_OK) != 0) {
        problem_ = std::string(kXvfb) + " is not installed";
        return false;
    }
    // -displayfd: the server takes the first free display number and writes it to our pipe
    // once it accepts connections, so no number is guessed and no socket is polled for.
    if (!server_.Start(kXvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp", "-noreset"})) {
        problem_ = "Xvfb could not be started";
        return false;
    }
    const std::string number = server_.ReadLine(timeout);
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) {
        problem_ = "Xvfb named no display within the time allowed";
        server_.Stop(std::chrono::seconds(5));
        return false;
    }
    display_ = ":" + number;
    return true;
}

int XvfbDisplay::Stop() {
    display_.clear();
    return server_.Stop(std::chrono::seconds(10));
}

}  // namespace testsupport
