// The virtual X server of the display runs: it comes up on a display of its own choosing,
// takes clients there, and leaves nothing behind when stopped.
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(XvfbDisplay, ComesUpOnAFreeDisplayAndGoesAwayWhenStopped) {
    testsupport::XvfbDisplay first;
    if (!first.Start()) {
        GTEST_SKIP() << first.Problem();
    }
    testsupport::XvfbDisplay second;
    ASSERT_TRUE(second.Start()) << second.Problem();
    ASSERT_EQ(first.Display().rfind(':', 0), 0u) << first.Display();
    EXPECT_NE(first.Display(), second.Display()) << "each takes a display no one else has";

    const std::filesystem::path socket = "/tmp/.X11-unix/X" + first.Display().substr(1);
    EXPECT_TRUE(std::filesystem::exists(socket)) << socket;
    EXPECT_NE(first.Stop(), -1) << "it ends on SIGTERM";
    EXPECT_FALSE(std::filesystem::exists(socket)) << "its socket goes with it";
    EXPECT_EQ(first.Display(), "");
    second.Stop();
}

}  // namespace
