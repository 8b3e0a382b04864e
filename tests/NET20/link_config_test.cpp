// The link configuration file, line by line, against the settings it leaves.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include <unistd.h>

#include "link_test_support.h"
#include "tests/support/pty_peer.h"

namespace {

using testsupport::PtyPeer;

namespace fs = std::filesystem;

// The nine settings of the link state, compared as one.
struct Settings {
    std::string panelFile;
    int linkType;
    int serialPort;
    int ownAddress;
    double serialTimeOut;
    int relayPort;
    std::string relayServer;
    double relayTimeOut;
    int askForLinkType;
    bool operator==(const Settings &) const = default;
};

void PrintTo(const Settings &s, std::ostream *out) {
    *out << "{panel \"" << s.panelFile << "\", type " << s.linkType << ", port " << s.serialPort
         << ", id " << s.ownAddress << ", serial time-out " << s.serialTimeOut << ", relay port "
         << s.relayPort << ", server \"" << s.relayServer << "\", relay time-out " << s.relayTimeOut
         << ", ask " << s.askForLinkType << "}";
}

Settings CurrentSettings() {
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    return {
        link.NazwaZbioruZGrafika, link.TypLacza,   link.NrZlaczaRS,           link.NrIdProg,
        link.CzasOczekiwaniaRS,   link.NrPortuTCP, link.NazwaServeraKVNetTCP, link.TCPIP_TimeOut,
        link.CzyPytacOPolaczenie};
}

const Settings kDefaults = {
    "\\KVNet20\\SoftWare\\LWCVI\\KVNet20G.Uir", 0, 2, 113, 0.5, 66, "127.0.0.1", 500.0, 1};
const std::string kDevelopmentPanelFile = "P:\\KVNet20\\SoftWare\\LWCVI\\KVNet20G.UIR";

// Settings far from every default, so that a reading that forgets to reset one shows.
void FillWithJunk() {
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    std::snprintf(link.NazwaZbioruZGrafika, sizeof link.NazwaZbioruZGrafika, "junk");
    std::snprintf(link.NazwaServeraKVNetTCP, sizeof link.NazwaServeraKVNetTCP, "junk");
    link.TypLacza = 7;
    link.NrZlaczaRS = 77;
    link.NrIdProg = 7;
    link.CzasOczekiwaniaRS = 7.0;
    link.NrPortuTCP = 7;
    link.TCPIP_TimeOut = 7.0;
    link.CzyPytacOPolaczenie = 7;
    link.CzyJestEcho = 1;
    link.BladLacza = -5;
}

// Points drive C: at a folder of this test process, where the configuration file is written.
class LinkConfig : public CleanLinkState {
protected:
    static void SetUpTestSuite() {
        drives_ = fs::temp_directory_path() / ("kvnet20-config-" + std::to_string(getpid()));
        fs::create_directories(drives_ / "c");
        setenv("KVNET_DRIVES", drives_.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(drives_); }

    void SetUp() override {
        CleanLinkState::SetUp();
        fs::remove(ConfigFile());
    }

    static fs::path ConfigFile() { return drives_ / "c" / "KVNet20.Kfg"; }
    static void WriteConfig(const std::string &content) {
        std::ofstream(ConfigFile(), std::ios::binary) << content;
    }

    static inline fs::path drives_;
};

struct ConfigCase {
    const char *name;
    std::string content;
    std::function<void(Settings &)> expectedChanges;  // applied to the defaults
};

void PrintTo(const ConfigCase &c, std::ostream *out) {
    *out << c.name;
}

class ConfigLines : public LinkConfig, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigLines, LeaveTheExpectedSettings) {
    WriteConfig(GetParam().content);
    FillWithJunk();
    Settings expected = kDefaults;
    GetParam().expectedChanges(expected);

    EXPECT_EQ(KVNet20_OdczytajZbiorKonfig(), 0);
    EXPECT_EQ(CurrentSettings(), expected);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, 1);  // not a setting: the reading leaves it
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -5);
}

auto noChange = [](Settings &) {};

// A few kilobytes of every byte value, with line feeds among them.
std::string Garbage() {
    std::string bytes;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 16);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigLines,
    ::testing::Values(
        ConfigCase{"emptyFile", "", noChange},
        ConfigCase{"exampleFromTheManual",
                   "#TypLacza PolaczeniePrzezKVNetTCP\n#NrPortuTCP 66\n#TCPIP_TimeOut 500\n"
                   "#CzyPytacOPolaczenie NIE\n",
                   [](Settings &s) {
                       s.linkType = 2;
                       s.askForLinkType = 0;
                   }},
        ConfigCase{"linesThatAreNotSettings",
                   "NrZlaczaRS 5\n\n; #NrZlaczaRS 6\n# NrZlaczaRS 7\n #NrZlaczaRS 8\n#\n",
                   noChange},
        ConfigCase{"serialPortLowEnd", "#NrZlaczaRS 1\n#NrZlaczaRS 0\n",
                   [](Settings &s) { s.serialPort = 1; }},
        ConfigCase{"serialPortHighEnd", "#NrZlaczaRS 100\n#NrZlaczaRS 101\n",
                   [](Settings &s) { s.serialPort = 100; }},
        ConfigCase{"ownAddressLowEnd", "#NrIdProg 0\n#NrIdProg -1\n",
                   [](Settings &s) { s.ownAddress = 0; }},
        ConfigCase{"ownAddressHighEnd", "#NrIdProg 255\n#NrIdProg 256\n",
                   [](Settings &s) { s.ownAddress = 255; }},
        ConfigCase{"serialTimeOutLowEnd", "#CzasOczekiwaniaRS 0.05\n#CzasOczekiwaniaRS 0.04\n",
                   [](Settings &s) { s.serialTimeOut = 0.05; }},
        ConfigCase{"serialTimeOutHighEnd", "#CzasOczekiwaniaRS 5\n#CzasOczekiwaniaRS 5.1\n",
                   [](Settings &s) { s.serialTimeOut = 5.0; }},
        ConfigCase{"realsTakeAPointNotAComma", "#CzasOczekiwaniaRS 0,2\n#TCPIP_TimeOut 750,5\n",
                   noChange},
        ConfigCase{"relayTimeOutLowEnd", "#TCPIP_TimeOut 5\n#TCPIP_TimeOut 4.9\n",
                   [](Settings &s) { s.relayTimeOut = 5.0; }},
        ConfigCase{"relayTimeOutNotANumber", "#TCPIP_TimeOut inf\n#TCPIP_TimeOut nan\n", noChange},
        ConfigCase{"relayServerAndPort",
                   "#NrPortuTCP 5020\n#NazwaServeraKVNetTCP relay.lab.local\n",
                   [](Settings &s) {
                       s.relayPort = 5020;
                       s.relayServer = "relay.lab.local";
                   }},
        ConfigCase{"linkTypeInAnyLetterCase",
                   "#typlacza polaczenieprzezkvnettcp\n#TYPLACZA POLACZENIEPRZEZMODEM\n"
                   "#TypLacza Modem\n",
                   [](Settings &s) { s.linkType = 1; }},
        ConfigCase{"askInAnyLetterCase", "#CZYPYTACOPOLACZENIE nie\n#CzyPytacOPolaczenie YES\n",
                   [](Settings &s) { s.askForLinkType = 0; }},
        ConfigCase{"numbersWithTrailingJunk",
                   "#NrZlaczaRS 12abc\n#NrIdProg 7x\n#CzasOczekiwaniaRS 0.2s\n#NrPortuTCP 66.5\n"
                   "#NrZlaczaRS 99999999999999999999\n",
                   noChange},
        ConfigCase{"keysWithoutValues",
                   "#NrZlaczaRS\n#NazwaServeraKVNetTCP\n#NazwaZbioruZGrafika   \n#TypLacza\t\n",
                   noChange},
        ConfigCase{"keysThatOnlyLookAlike", "#NrZlaczaRSX 5\n#NrZlacza 5\n#NrZlaczaRS=5\n",
                   noChange},
        ConfigCase{"valueIsOneWord",
                   "#NrZlaczaRS 5 6\n#NazwaZbioruZGrafika D:\\Moje Panele\\x.uir\n",
                   [](Settings &s) {
                       s.serialPort = 5;
                       s.panelFile = "D:\\Moje";
                   }},
        ConfigCase{"tabsAndWindowsLineEnds", "#NrZlaczaRS\t\t7\r\n#NrIdProg 9\r\n",
                   [](Settings &s) {
                       s.serialPort = 7;
                       s.ownAddress = 9;
                   }},
        ConfigCase{"lastValidLineWins",
                   "#NrZlaczaRS 5\n#NrZlaczaRS 7\n#NrZlaczaRS 0\n#NrZlaczaRS abc\n",
                   [](Settings &s) { s.serialPort = 7; }},
        ConfigCase{"longValuesAreCut",
                   "#NazwaZbioruZGrafika " + std::string(300, 'p') + "\n#NazwaServeraKVNetTCP " +
                       std::string(150, 's') + "\n",
                   [](Settings &s) {
                       s.panelFile = std::string(260, 'p');
                       s.relayServer = std::string(98, 's');
                   }},
        // Only the first 600 characters of a line count; its tail is not a line of its own.
        ConfigCase{"longLines",
                   "#NrZlaczaRS 9" + std::string(700, ' ') + "#NrIdProg 5\n" +
                       std::string(600, 'x') + "#NrIdProg 6\n" + "#NrPortuTCP" +
                       std::string(600, ' ') + "77\n" + "#NazwaServeraKVNetTCP " +
                       std::string(700, 'h') + "\n#TCPIP_TimeOut 600\n",
                   [](Settings &s) {
                       s.serialPort = 9;
                       s.relayServer = std::string(98, 'h');
                       s.relayTimeOut = 600.0;
                   }},
        // A NUL ends a line as it ends any text.
        ConfigCase{"binaryGarbage",
                   Garbage() + "\n#NrIdProg 7" + std::string("\0abc", 4) + "\n#NrPortuTCP" +
                       std::string("\0 99", 4) + "\n#\xFF\xFE 5\n#NrZlaczaRS 42\n",
                   [](Settings &s) {
                       s.ownAddress = 7;
                       s.serialPort = 42;
                   }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkConfig, MissingFileLeavesTheDefaults) {
    FillWithJunk();
    EXPECT_EQ(KVNet20_OdczytajZbiorKonfig(), -1);
    EXPECT_EQ(CurrentSettings(), kDefaults);
}

// The link-type question needs the user interface, answered from a script.
class LinkTypeQuestion : public LinkConfig {
protected:
    static void SetUpTestSuite() {
        LinkConfig::SetUpTestSuite();
        static int argc = 1;
        static char name[] = "net20_tests";
        static char *argv[] = {name, nullptr};
        static const int started = InitUserInterface(argc, argv);
        ASSERT_EQ(started, 0);
        ScriptPopups(true);
    }

    void SetUp() override {
        LinkConfig::SetUp();
        ClearPopupLog();
    }

    static void ExpectQuestionAsked(std::size_t times) {
        ASSERT_EQ(PopupLog().size(), times);
        for (const PopupRecord &popup : PopupLog()) {
            EXPECT_EQ(popup.title, "Wybierz typ połączenia.");
            EXPECT_EQ(popup.text, "Sposób realizacji sieci KVNet20.");
        }
    }
};

TEST_F(LinkTypeQuestion, MissingFileGivesDefaultsDevelopmentPanelsAndTheQuestion) {
    for (int answer : {1, 2}) {
        FillWithJunk();
        PushPopupAnswer(answer);
        KVNet20_OdczytajKonfiguracjeKVNet20();
        Settings expected = kDefaults;
        expected.panelFile = kDevelopmentPanelFile;
        expected.linkType = answer == 2 ? PolaczeniePrzezKVNetTCP : PolaczenieBezposrednieRS;
        EXPECT_EQ(CurrentSettings(), expected) << "answer " << answer;
    }
    ExpectQuestionAsked(2);
}

// The question offers no modem: a modem link type from the file gives way to either answer,
// a closed box included.
TEST_F(LinkTypeQuestion, ReplacesAModemLinkTypeFromTheFile) {
    WriteConfig("#TypLacza PolaczeniePrzezModem\n#CzyPytacOPolaczenie TAK\n");
    for (const auto &[answer, linkType] :
         {std::pair{2, PolaczeniePrzezKVNetTCP}, std::pair{1, PolaczenieBezposrednieRS},
          std::pair{0, PolaczenieBezposrednieRS}}) {
        PushPopupAnswer(answer);
        KVNet20_OdczytajKonfiguracjeKVNet20();
        EXPECT_EQ(KVNet20_StanLacza.TypLacza, linkType) << "answer " << answer;
        EXPECT_EQ(std::string(KVNet20_StanLacza.NazwaZbioruZGrafika), kDefaults.panelFile);
    }
    ExpectQuestionAsked(3);
}

TEST_F(LinkTypeQuestion, NotAskedWhenTheFileSaysNo) {
    WriteConfig("#TypLacza PolaczeniePrzezModem\n#CzyPytacOPolaczenie NIE\n");
    KVNet20_OdczytajKonfiguracjeKVNet20();
    EXPECT_EQ(KVNet20_StanLacza.TypLacza, PolaczeniePrzezModem);
    ExpectQuestionAsked(0);
}

// readConfig 1 reads the file again: what the program set before is replaced.
TEST_F(LinkTypeQuestion, OpeningWithReadConfigFollowsTheFileAndTheAnswer) {
    PtyPeer peer(PtyPeer::Echo);
    peer.BecomePort(kPeerPort);
    WriteConfig("#NrZlaczaRS " + std::to_string(kPeerPort) + "\n#CzasOczekiwaniaRS 0.1\n");
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezModem;
    KVNet20_StanLacza.NrZlaczaRS = kMissingPort;
    PushPopupAnswer(1);

    EXPECT_EQ(KVNet20_IniZlacze(1), 0);
    EXPECT_EQ(KVNet20_StanLacza.TypLacza, PolaczenieBezposrednieRS);
    EXPECT_EQ(KVNet20_StanLacza.NrZlaczaRS, kPeerPort);
    EXPECT_EQ(KVNet20_StanLacza.CzyJestEcho, 1);
    ExpectQuestionAsked(1);
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
}

}  // namespace
