// Runs a test executable on a real X server: starts Xvfb on a free display, runs the command
// with DISPLAY set to it and Qt's xcb platform, passes on its output and its exit code, and
// stops the server. Exit 77 (skipped) when Xvfb cannot be had.
#include "tests/support/xvfb_display.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char *argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_under_xvfb PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    testsupport::XvfbDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "run_under_xvfb: %s\n", display.Problem().c_str());
        return 77;
    }
    std::printf("run_under_xvfb: DISPLAY=%s\n", display.Display().c_str());
    std::fflush(stdout);
    testsupport::ChildProcess tests;
    testsupport::ChildOptions options;
    options.environment = {{"DISPLAY", display.Display()}, {"QT_QPA_PLATFORM", "xcb"}};
    options.stderrPath = "";  // straight to ours
    if (!tests.Start(argv[1], std::vector<std::string>(argv + 2, argv + argc), options)) {
        std::fprintf(stderr, "run_under_xvfb: %s cannot be started\n", argv[1]);
        return 2;
    }
    // Whatever the tests print, as it comes; they end well within CTest's own time-out.
    constexpr auto kLongestRun = std::chrono::minutes(20);
    const auto until = std::chrono::steady_clock::now() + kLongestRun;
    while (std::chrono::steady_clock::now() < until) {
        const std::string rest = tests.ReadRest(std::chrono::seconds(1));
        std::fwrite(rest.data(), 1, rest.size(), stdout);
        std::fflush(stdout);
        if (!tests.Running()) {
            std::fputs(tests.ReadRest(std::chrono::seconds(1)).c_str(), stdout);
            break;
        }
    }
    const int code = tests.Stop(std::chrono::seconds(10));
    display.Stop();
    return code;
}
