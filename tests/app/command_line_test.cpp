// The command-line words: which select a port, which ask for the launcher record.
#include "app/app.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct WordsCase {
    const char *name;
    std::vector<std::string> words;   // after the program's own name
    int portGiven;
    int portNumber;
    int associate;
};

void PrintTo(const WordsCase &c, std::ostream *out) { *out << c.name; }

class CommandLine : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CommandLine, ScansEachWordOnItsOwn)
{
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
    ::testing::Values(
        WordsCase{"nothing", {}, 0, 0, 0},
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
TEST(CommandLineFirstWord, IsTheProgramAndNeverAPortOrAssociateWord)
{
    char name[] = "port:9associate";
    char *argv[] = {name, nullptr};
    CommandLineWords found{};
    Fun_ScanCommandLine(1, argv, &found);
    EXPECT_EQ(found.portGiven, 0);
    EXPECT_EQ(found.associate, 0);
}

}  // namespace
