// The command-line words: which select a port, which ask for the launcher record, and what the
// user is told about a port word that cannot work.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct WordsCase {
    const char *name;
    std::vector<std::string> words;  // after the program's own name
    int portGiven;
    int portNumber;
    int associate;
};

void PrintTo(const WordsCase &c, std::ostream *out) {
    *out << c.name;
}

class CommandLine : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CommandLine, ScansEachWordOnItsOwn) {
    std::vector<std::string> words = {"gkm72"};
    words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    CommandLineWords found{};
    Fun_ScanCommandLine(static_cast<int>(words.size()), argv.data(), &found);
    EXPECT_EQ(found.portGiven, GetParam().portGiven);
    if (GetParam().portGiven != 0) {
        EXPECT_EQ(found.portNumber, GetParam().portNumber);
    }
    EXPECT_EQ(found.associate, GetParam().associate);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    ::testing::Values(WordsCase{"nothing", {}, 0, 0, 0},
                      WordsCase{"lowerCasePort", {"port:5"}, 1, 5, 0},
                      WordsCase{"upperCasePort", {"PORT:5"}, 1, 5, 0},
                      WordsCase{"portWordMustBeginTheWord", {"myport:5"}, 0, 0, 0},
                      WordsCase{"portWithoutNumber", {"port:x"}, 0, 0, 0},
                      WordsCase{"portWithNothingAfter", {"port:"}, 0, 0, 0},
                      WordsCase{"numberFollowedByText", {"port:12abc"}, 1, 12, 0},
                      WordsCase{"numberTooLargeForAnInt", {"port:99999999999999"}, 0, 0, 0},
                      WordsCase{"laterValidPortWins", {"port:3", "port:x", "port:7"}, 1, 7, 0},
                      WordsCase{"slashAssociate", {"/Associate"}, 0, 0, 1},
                      WordsCase{"associateInsideAWord", {"reassociate"}, 0, 0, 1},
                      WordsCase{"upperCaseAssociate", {"ASSOCIATE"}, 0, 0, 1},
                      WordsCase{"portAndAssociate", {"port:2", "associate"}, 1, 2, 1},
                      WordsCase{"otherWordsIgnored", {"-v", "--help", "assoc"}, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The program's own name is the first word: "port:9" there selects nothing.
TEST(CommandLineFirstWord, IsTheProgramAndNeverAPortOrAssociateWord) {
    char name[] = "port:9associate";
    char *argv[] = {name, nullptr};
    CommandLineWords found{};
    Fun_ScanCommandLine(1, argv, &found);
    EXPECT_EQ(found.portGiven, 0);
    EXPECT_EQ(found.associate, 0);
}

// A port word and the device its port names: $KVNET_COM<port> set to `device`, or unset when
// `device` is null.
struct PortWordCase {
    const char *name;
    const char *word;
    int port;
    const char *device;
    std::string problem;  // "" when nothing is wrong
};

void PrintTo(const PortWordCase &c, std::ostream *out) {
    *out << c.name;
}

constexpr const char *kMissingDevice = "/nonexistent/gkm72-test/tty";
constexpr const char *kExistingDevice = "/dev/null";

class PortWordProblem : public ::testing::TestWithParam<PortWordCase> {
protected:
    void SetUp() override {
        if (GetParam().port > 0) {
            variable_ = "KVNET_COM" + std::to_string(GetParam().port);
            if (GetParam().device != nullptr) {
                ::setenv(variable_.c_str(), GetParam().device, 1);
            } else {
                ::unsetenv(variable_.c_str());
            }
        }
    }
    void TearDown() override {
        if (!variable_.empty()) {
            ::unsetenv(variable_.c_str());
        }
    }

private:
    std::string variable_;
};

TEST_P(PortWordProblem, NamesTheWordAndWhatIsWrong) {
    EXPECT_EQ(Fun_PortWordProblem(GetParam().word), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Words, PortWordProblem,
    ::testing::Values(
        PortWordCase{"noNumber", "port:abc", 0, nullptr,
                     "port:abc: no port number after \"port:\", ignored"},
        PortWordCase{"nothingAfter", "Port:", 0, nullptr,
                     "Port:: no port number after \"port:\", ignored"},
        PortWordCase{"tooLargeForAnInt", "port:99999999999999", 0, nullptr,
                     "port:99999999999999: serial ports are numbered 1 to 99, ignored"},
        PortWordCase{"zero", "PORT:0", 0, nullptr, "PORT:0: serial ports are numbered 1 to 99"},
        PortWordCase{"hundred", "port:100", 0, nullptr,
                     "port:100: serial ports are numbered 1 to 99"},
        PortWordCase{"negative", "port:-3", 0, nullptr,
                     "port:-3: serial ports are numbered 1 to 99"},
        PortWordCase{"configuredDeviceMissing", "port:98", 98, kMissingDevice,
                     std::string("port:98: port 98 is ") + kMissingDevice +
                         ", which does not exist (set KVNET_COM98 to its device)"},
        PortWordCase{"configuredDeviceThere", "port:5", 5, kExistingDevice, ""},
        // The number is what counts, as for the scan: the rest of the word does not.
        PortWordCase{"numberFollowedByText", "port:12abc", 12, kExistingDevice, ""},
        PortWordCase{"notAPortWord", "myport:0", 0, nullptr, ""},
        PortWordCase{"associateWord", "associate", 0, nullptr, ""},
        PortWordCase{"qtOption", "-platform", 0, nullptr, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Without $KVNET_COM<n> the port is the machine's serial line n-1, named in the line.
TEST(PortWordDefaultDevice, IsNamedWhenItIsMissing) {
    ::unsetenv("KVNET_COM99");
    if (std::filesystem::exists("/dev/ttyS98")) {
        GTEST_SKIP() << "this machine has /dev/ttyS98";
    }
    EXPECT_EQ(Fun_PortWordProblem("port:99"),
              "port:99: port 99 is /dev/ttyS98, which does not exist (set KVNET_COM99 to its "
              "device)");
}

}  // namespace
