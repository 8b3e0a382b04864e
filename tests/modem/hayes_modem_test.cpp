// The simulated modem's command interpreter in-process, without a line: what each command line
// is answered with, byte for byte. The driver's tests reach only the commands the driver sends;
// these pin the rest of the grammar (ranges, queries, several commands on one line, letter
// case, the numeric answers) that a test may script the modem with.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/hayes_modem.h"

namespace {

using modemsim::HayesModem;
using modemsim::ModemConfig;

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

std::string Info(const std::string &text) {
    return "\r\n" + text + "\r\n";
}

// A modem that echoes nothing, so that each answer is the modem's own.
HayesModem ModemWithoutEcho() {
    HayesModem modem{ModemConfig{}};
    modem.Receive("ATE0\r", 0.0);
    return modem;
}

struct AnswerCase {
    const char *name;
    std::vector<std::string> lines;  // sent in order, each ended by a carriage return
    std::string lastAnswer;          // what the last one is answered with
};

// A failing case is named, not dumped as bytes.
void PrintTo(const AnswerCase &answerCase, std::ostream *out) {
    *out << answerCase.name;
}

class HayesModemAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HayesModemAnswers, EachLineGetsItsAnswer) {
    HayesModem modem = ModemWithoutEcho();
    std::string answer;
    for (const std::string &line : GetParam().lines) {
        answer = modem.Receive(line + "\r", 0.0);
    }
    EXPECT_EQ(answer, GetParam().lastAnswer);
}

const AnswerCase kAnswers[] = {
    {"Attention", {"AT"}, kOk},
    {"LowerCase", {"ats7?"}, Info("050") + kOk},
    {"SpacesBetweenCommands", {"AT V1 Q0 "}, kOk},
    {"UnknownCommand", {"ATK"}, kError},
    // Registers
    {"RegisterQuery", {"ATS7?"}, Info("050") + kOk},
    {"RegisterSetThenQuery", {"ATS7=45", "ATS7?"}, Info("045") + kOk},
    {"RegisterSetAndQueryOnOneLine", {"ATS8=3S8?S7?"}, Info("003") + Info("050") + kOk},
    {"RegisterBeyond255", {"ATS256?"}, kError},
    {"RegisterWithoutNumber", {"ATS?"}, kError},
    {"RegisterWithoutOperation", {"ATS7"}, kError},
    {"RegisterWithOtherOperation", {"ATS7!"}, kError},
    {"RegisterValueBeyond255", {"ATS7=256"}, kError},
    {"AnErrorDropsTheAnswersBeforeIt", {"ATS7?K"}, kError},
    // Ampersand commands: ranges
    {"SerialRateInRange", {"AT&B2"}, kOk},
    {"SerialRateOutOfRange", {"AT&B3"}, kError},
    {"LinkRateN", {"AT&N38"}, kOk},
    {"LinkRateUOutOfRange", {"AT&U39"}, kError},
    {"StoreProfile", {"AT&W1"}, kOk},
    {"StoreProfileOutOfRange", {"AT&W2"}, kError},
    {"TestEight", {"AT&T8"}, kOk},
    {"TestTwoIsRefused", {"AT&T2"}, kError},
    {"TestNine", {"AT&T9"}, kError},
    {"UnknownAmpersand", {"AT&X"}, kError},
    {"LoneAmpersand", {"AT&"}, kError},
    // Stored numbers
    {"NumberStoredThenQueried", {"AT&Z1=0123,45", "AT&Z1?"}, Info("0123,45") + kOk},
    {"NumberTakesTheRestOfTheLine", {"AT&Z2=5 E1", "AT&Z2?"}, Info("5 E1") + kOk},
    {"NumberSlotBeyond3", {"AT&Z4?"}, kError},
    {"NumberWithoutOperation", {"AT&Z1"}, kError},
    {"NumberWithOtherOperation", {"AT&Z1!"}, kError},
    // Resets: the power-on state, command echo included
    {"FactorySettings", {"ATS7=45", "AT&F5", "ATS7?"}, "ATS7?\r" + Info("050") + kOk},
    {"Reset", {"ATS7=45", "ATZ", "ATS7?"}, "ATS7?\r" + Info("050") + kOk},
    {"ResetOutOfRange", {"ATZ6"}, kError},
    // Single letters with a number
    {"EchoOn", {"ATE1", "AT"}, "AT\r" + kOk},
    {"EchoOutOfRange", {"ATE2"}, kError},
    {"DataEchoOutOfRange", {"ATF2"}, kError},
    {"QuietAnswersOnlyQueries", {"ATQ1", "ATS7?"}, Info("050")},
    {"QuietAnswersNothingElse", {"ATQ1", "AT"}, ""},
    {"QuietOutOfRange", {"ATQ2"}, kError},
    {"NumericAnswers", {"ATV0"}, "0\r"},
    {"NumericError", {"ATV0", "ATX5"}, "4\r"},
    {"NumericInformationKeepsItsLineEnd", {"ATV0", "ATI3"}, "GKM Modem 56K V.92 Fax\r\n0\r"},
    {"ResultSet", {"ATX4"}, kOk},
    {"LongSpace", {"ATY4"}, kOk},
    {"LongSpaceOutOfRange", {"ATY5"}, kError},
    {"HookOutOfRange", {"ATH2"}, kError},
    {"ProductType", {"ATI3"}, Info("GKM Modem 56K V.92 Fax") + kOk},
    {"Identity", {"ATI"}, Info("modem-sim") + kOk},
    {"IdentityOutOfRange", {"ATI10"}, kError},
    {"OnlineWithoutConnection", {"ATO"}, "\r\nNO CARRIER\r\n"},
    {"NumericNoCarrier", {"ATV0", "ATO"}, "3\r"},
    {"DialAnswersLater", {"ATI3DT0123"}, Info("GKM Modem 56K V.92 Fax")},
};

INSTANTIATE_TEST_SUITE_P(Lines, HayesModemAnswers, ::testing::ValuesIn(kAnswers),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HayesModemState, CommandsChangeWhatTheModemKeeps) {
    HayesModem modem = ModemWithoutEcho();
    modem.Receive("ATF0X2H1\r", 0.0);
    EXPECT_TRUE(modem.DataEcho());
    EXPECT_EQ(modem.ExtendedResults(), 2);
    EXPECT_TRUE(modem.OffHook());
    modem.Receive("ATH0F1\r", 0.0);
    EXPECT_FALSE(modem.OffHook());
    EXPECT_FALSE(modem.DataEcho());
    modem.Receive("ATS0=3\r", 0.0);
    EXPECT_EQ(modem.RegisterValue(0), 3);
    modem.Receive("AT&Z3=777\r", 0.0);
    EXPECT_EQ(modem.Number(3), "777");
}

TEST(HayesModemState, ADialTakesTheRestOfTheLineAndIsAnsweredWhenDue) {
    HayesModem modem = ModemWithoutEcho();
    EXPECT_EQ(modem.Receive("ATDP0123 E1\r", 10.0), "");
    EXPECT_EQ(modem.LastDialled(), "0123 E1");
    EXPECT_TRUE(modem.OffHook());
    EXPECT_TRUE(modem.Dialling());
    ASSERT_TRUE(modem.NextDue().has_value());
    EXPECT_EQ(modem.Due(10.1), "");
    EXPECT_EQ(modem.Due(11.0), "\r\nCONNECT 9600\r\n");
    EXPECT_TRUE(modem.InDataMode());
    EXPECT_FALSE(modem.Echo());  // "E1" was part of the number
}

}  // namespace
