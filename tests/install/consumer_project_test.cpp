// Another project on the libraries (consumer/): configured and built against the installed
// CMake packages, and with this source tree added as its subdirectory. Either way only the
// consumer's own target is built, and it prints what KVNarzed and KVNet20 compute. A program on
// KVNarzed alone builds without Qt, libmosquitto or OpenSSL.
#include "install_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using installtest::InstallTest;

// The CRC-16 of "abc" and the text of the coordinator's type code 0x0179 with firmware 0x0102.
constexpr const char *kConsumerOutput =
    "4957\n"
    "Koordynator sieci ZigBee bezprzewodowych mierników gazu, model GKM724; H.Ver.:2; "
    "S.Ver.:258\n";

class ConsumerProject : public InstallTest {
protected:
    // Configures the consumer in `build` with `settings` (-D...), builds its `target` and runs
    // it; what it printed, or "" after a failure (reported). The build's commands are then in
    // ToolOutput("build").
    std::string BuildAndRun(const fs::path &build, std::vector<std::string> settings,
                            const std::string &target = "gkm72_consumer") {
        std::vector<std::string> configure = {"-S", GKM72_CONSUMER_DIR, "-B", build.string(),
                                              "-DCMAKE_CXX_COMPILER=" GKM72_CXX_COMPILER};
        configure.insert(configure.end(), settings.begin(), settings.end());
        if (RunTool("configure", GKM72_CMAKE, configure) != 0) {
            ADD_FAILURE() << "the consumer does not configure:\n" << ToolOutput("configure");
            return {};
        }
        if (RunTool("build", GKM72_CMAKE,
                    {"--build", build.string(), "--target", target, "-j2", "--verbose"},
                    std::chrono::minutes(20)) != 0) {
            ADD_FAILURE() << "the consumer does not build:\n" << ToolOutput("build");
            return {};
        }
        // Installed libraries of a sanitized build make a sanitized consumer.
        installtest::Environment environment;
        if (std::getenv("ASAN_OPTIONS") == nullptr) {
            environment["ASAN_OPTIONS"] = "detect_leaks=0";
        }
        if (RunTool("consumer", (build / target).string(), {}, testsupport::kPatience,
                    environment) != 0) {
            ADD_FAILURE() << "the consumer fails:\n" << ToolOutput("consumer");
            return {};
        }
        return apptest::ReadBytes(Scratch("consumer.out"));
    }
};

TEST_F(ConsumerProject, BuildsWithTheInstalledPackages) {
    ASSERT_TRUE(Install(Scratch("prefix")));
    EXPECT_EQ(BuildAndRun(Scratch("build"), {"-DCMAKE_PREFIX_PATH=" + Scratch("prefix").string()}),
              kConsumerOutput);
}

// KVNarzed's CRC of "abc", and kKVNarzedRecordedCannotOpen for a file that is not there.
constexpr const char *kNarzedConsumerOutput = "4957\n1\n";

// The tool library stands on the run-time's core: neither its compile nor its link names Qt, the
// MQTT client or TLS, so a program without a user interface or a network takes it as it is.
TEST_F(ConsumerProject, KVNarzedAloneNeedsNoQtMosquittoOrOpenSsl) {
    ASSERT_TRUE(Install(Scratch("prefix")));
    EXPECT_EQ(BuildAndRun(Scratch("build"), {"-DCMAKE_PREFIX_PATH=" + Scratch("prefix").string()},
                          "gkm72_narzed_consumer"),
              kNarzedConsumerOutput);
    const std::string commands = ToolOutput("build");
    ASSERT_NE(commands.find("gkm72_narzed_consumer"), std::string::npos) << commands;
    for (const char *library : {"Qt6", "libQt", "mosquitto", "ssl", "crypto"}) {
        EXPECT_EQ(commands.find(library), std::string::npos)
            << library << " in the build of a KVNarzed program:\n"
            << commands;
    }
}

// The libraries compile in the consumer's build, so the build folder stays at one place of this
// build tree between runs: ccache then knows the objects from the run before.
TEST_F(ConsumerProject, BuildsWithTheSourceTreeAsItsSubdirectory) {
    const fs::path build = GKM72_CONSUMER_WORK "/subdirectory";
    fs::remove_all(build);
    EXPECT_EQ(BuildAndRun(build, {"-DGKM72_SOURCE_DIR=" GKM72_SOURCE_DIR}), kConsumerOutput);
}

}  // namespace
