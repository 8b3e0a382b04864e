// Every program, as built, answers --help and --version on stdout with exit status 0, and does so
// without a display: neither opens a window, a serial line or a display. help2man makes the
// manual pages from these two texts.
#include "gkm72_version.h"
#include "tests/support/tool_process.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramCase {
    const char *program;
    std::vector<std::string> helpTexts;  // its forms and the environment it reads
};

void PrintTo(const ProgramCase &c, std::ostream *out) {
    *out << c.program;
}

// What a program said on stdout, and its exit status.
struct Answer {
    int exitCode = -1;
    std::string output;
};

// Runs `program` with `argument`, without a display.
Answer RunWithoutDisplay(const std::string &program, const std::string &argument) {
    testsupport::ToolProcess child;
    Answer answer;
    // An empty value removes the variable.
    const std::map<std::string, std::string> noDisplay = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    if (!child.StartTool(program, {argument}, {.environment = noDisplay, .stderrPath = ""})) {
        return answer;
    }
    answer.output = child.ReadRest();
    answer.exitCode = child.WaitForExit();
    return answer;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class ProgramInfo : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramInfo, VersionIsTheNameAndTheProjectVersion) {
    const Answer answer = RunWithoutDisplay(GetParam().program, "--version");
    EXPECT_EQ(answer.exitCode, 0) << answer.output;
    const std::vector<std::string> lines = Lines(answer.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::string(GetParam().program) + " " + GKM72_VERSION);
}

TEST_P(ProgramInfo, HelpShowsTheUsageTheOptionsAndTheEnvironment) {
    const Answer answer = RunWithoutDisplay(GetParam().program, "--help");
    EXPECT_EQ(answer.exitCode, 0) << answer.output;
    const std::vector<std::string> lines = Lines(answer.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind(std::string("Usage: ") + GetParam().program, 0), 0u)
        << lines.front();
    for (const char *option : {"--help", "--version"}) {
        EXPECT_NE(answer.output.find(option), std::string::npos) << option;
    }
    for (const std::string &text : GetParam().helpTexts) {
        EXPECT_NE(answer.output.find(text), std::string::npos) << text << "\n" << answer.output;
    }
    for (const std::string &line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramInfo,
    ::testing::Values(
        ProgramCase{
            "gkm72",
            {"Usage: gkm72 [--headless] [port:N | --port DEVICE] [--record] [--mqtt URL ...]\n",
             "--mqtt-password-file", "  or:  gkm72 associate\n", "--record",
             "  or:  gkm72 --list-ports\n", "\nEnvironment:\n", "KVNET_DRIVES", "KVNET_COM<n>",
             "KVNET_DEVICE_DIR", "KVNET_WINVER", "GKM72_TEST_REPORT"}},
        ProgramCase{"kvnet-service",
                    {"\nEnvironment:\n", "KVNET_DRIVES", "KVNET_COM<n>", "KVNET_SERVICE_TOUR"}},
        ProgramCase{"gkm724-sim",
                    {"Usage: gkm724-sim [OPTION]...\n", "--device PATH", "--pty",
                     "\nEnvironment:\n", "TZ"}},
        ProgramCase{"kvnet-relay", {"Usage: kvnet-relay --device PATH [OPTION]...\n", "--listen"}},
        ProgramCase{"modem-sim", {"Usage: modem-sim [OPTION]...\n", "--answer PREFIX=RAW"}},
        ProgramCase{"gkm72-plot",
                    {"Usage: gkm72-plot [OPTION]... FILE...\n", "--png OUT", "--svg OUT",
                     "--print-ranges", "Exit status:"}},
        ProgramCase{"gkm72-exposure",
                    {"Usage: gkm72-exposure [OPTION]... FILE...\n", "--profile NAME",
                     "--shift HH:MM-HH:MM", "--json", "Exit status:"}}),
    [](const auto &info) {
        std::string name = info.param.program;
        for (char &c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

}  // namespace
