// The command line every program shares, in-process: what DescribeProgram makes each program
// keep (a repeated option takes its last value, a flag takes no value, a checked value is named
// when refused) and the shape of the help text that help2man reads.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A program with one plain option, one checked option, one that collects every value and a flag.
struct Sample {
    CLI::App app;
    std::string plain;
    std::string digit;
    std::vector<std::string> collected;
    bool flag = false;

    Sample() {
        app.add_option("--plain", plain, "any text");
        gkmcli::AddValueOption(
            app, "--digit", "D", "one digit",
            [this](const std::string &text) {
                digit = text;
                return text.size() == 1 && std::isdigit(text[0]) != 0;
            },
            "a digit");
        gkmcli::AddValueOption(
            app, "--secret", "TEXT", "a secret of 4 characters",
            [](const std::string &text) { return text.size() == 4; }, "a secret", false);
        gkmcli::AddValueOption(
            app, "--each", "TEXT", "a text",
            [this](const std::string &text) {
                collected.push_back(text);
                return true;
            },
            "collected");
        app.add_flag("--flag", flag, "a flag");
        gkmcli::DescribeProgram(app, {.name = "sample", .forms = {"[OPTION]..."}});
    }

    void Parse(std::vector<std::string> words) {
        words.insert(words.begin(), "sample");
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        app.parse(static_cast<int>(argv.size()), argv.data());
    }
};

TEST(SharedDefaults, ARepeatedOptionTakesItsLastValueAndACollectingOneEveryValueInOrder) {
    Sample sample;
    sample.Parse({"--plain", "a", "--each", "x", "--plain=b", "--digit", "1", "--each=y", "--digit",
                  "2", "--flag", "--flag"});
    EXPECT_EQ(sample.plain, "b");
    EXPECT_EQ(sample.digit, "2");
    EXPECT_EQ(sample.collected, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(sample.flag);
}

TEST(SharedDefaults, RefusedWordsEndTheParse) {
    struct Case {
        std::vector<std::string> words;
        std::string message;  // empty: only that the parse fails
    };
    const Case cases[] = {
        {{"--flag=yes"}, ""},
        {{"--each", "x", "y"}, ""},  // one value per occurrence: y is left over
        {{"--digit", "12"}, "--digit: expected one digit, not \"12\""},
        // Every value is checked, not only the last.
        {{"--digit", "x", "--digit", "3"}, "--digit: expected one digit, not \"x\""},
        // A secret is not repeated.
        {{"--secret", "hunter2"}, "--secret: expected a secret of 4 characters"},
    };
    for (const Case &c : cases) {
        Sample sample;
        const std::string words = ::testing::PrintToString(c.words);
        try {
            sample.Parse(c.words);
            ADD_FAILURE() << words << " was taken";
        } catch (const CLI::ParseError &error) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(error.what()), c.message) << words;
            }
        }
    }
}

TEST(HelpText, IsLaidOutForHelp2man) {
    CLI::App app;
    std::string value;
    app.add_option("--a-very-long-option-name", value,
                   "a description long enough that it has to be broken over more than one line "
                   "of the help text, which is eighty characters wide")
        ->option_text("VALUE")
        ->group("Things");
    gkmcli::DescribeProgram(app, {.name = "sample",
                                  .forms = {"[OPTION]... FILE", "--list"},
                                  .environment = {{"SAMPLE_HOME", "where the sample lives"}},
                                  .epilogue = "Exit status:\n  0 always"});
    const std::string help = app.help();
    std::vector<std::string> lines;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        EXPECT_LE(line.size(), 80u) << line;
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Usage: sample [OPTION]... FILE");
    EXPECT_EQ(lines[1], "  or:  sample --list");
    // An option too long for its column has a line of its own: help2man needs two blanks
    // between an option and its description.
    EXPECT_NE(help.find("\nThings:\n  --a-very-long-option-name VALUE\n"
                        "                          a description long enough"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\nOptions:\n  -h, --help              print this help and exit\n"
                        "  --version               print the version and exit\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\nEnvironment:\n  SAMPLE_HOME             where the sample lives\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\nExit status:\n  0 always\n"), std::string::npos) << help;

    CLI::App quiet;
    gkmcli::DescribeProgram(quiet, {.name = "quiet", .forms = {""}});
    EXPECT_EQ(quiet.help().find("Environment:"), std::string::npos) << "none read, none listed";
    EXPECT_EQ(quiet.help().rfind("Usage: quiet\n", 0), 0u);
}

}  // namespace
