// The service password as a setting: the default, the program's own through the setter, and the
// link configuration file's key. It shows only in the password frame on the line.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "service_test_support.h"

namespace {

namespace fs = std::filesystem;
using servicetest::Bytes;
using servicetest::OneRequestLine;

class ServicePassword : public servicetest::ServiceFrameTest {
protected:
    // The password as the password frame to address 5 carries it.
    std::string PasswordOnTheLine() {
        // Preamble, start, address, letter, password, length byte, end byte.
        OneRequestLine line(0, Bytes({0x00, 0x05, 0x82, 0x01}));
        OpenLinkTo(line.Peer());
        const signed char result = KVNet20_PodajeHaslo(5);
        CloseCom(servicetest::kServicePort);
        const std::string bytes = line.Peer().Received();
        EXPECT_EQ(result, 0);
        if (bytes.size() < 7 || bytes.compare(0, 5, Bytes({0xFF, 0xFF, 0x00, 0x05, 'D'})) != 0) {
            ADD_FAILURE() << "not a password frame";
            return {};
        }
        const std::string password = bytes.substr(5, bytes.size() - 7);
        EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 2]),
                  (0x80 + password.size() + 3) & 0xFF);
        return password;
    }
};

TEST_F(ServicePassword, SetterTakesAPasswordOfOneWordAndRefusesTheRest) {
    EXPECT_EQ(PasswordOnTheLine(), "MarqoLuvi");
    const std::string longest(KVNet20_DlHaslaSerwisowego, 'p');
    EXPECT_EQ(KVNet20_UstawHasloSerwisowe(longest.c_str()), 0);
    EXPECT_EQ(PasswordOnTheLine(), longest);
    EXPECT_EQ(KVNet20_UstawHasloSerwisowe("Zażółć"), 0);  // letters beyond ASCII are letters
    EXPECT_EQ(PasswordOnTheLine(), "Zażółć");

    for (const std::string &refused :
         {std::string(KVNet20_DlHaslaSerwisowego + 1, 'q'), std::string(), std::string("two words"),
          std::string("tab\there"), std::string("\x01start"), std::string("del\x7F")}) {
        EXPECT_EQ(KVNet20_UstawHasloSerwisowe(refused.c_str()), 1) << refused;
    }
    EXPECT_EQ(KVNet20_UstawHasloSerwisowe(nullptr), 1);
    // A shorter password leaves nothing of the longer one behind it.
    EXPECT_EQ(KVNet20_UstawHasloSerwisowe("ab"), 0);
    EXPECT_EQ(PasswordOnTheLine(), "ab");
}

// Drive C: in a folder of this test process, where the configuration file is written.
class PasswordInConfig : public ServicePassword {
protected:
    static void SetUpTestSuite() {
        drives_ = fs::temp_directory_path() / ("kvnet20-password-" + std::to_string(getpid()));
        fs::create_directories(drives_ / "c");
        setenv("KVNET_DRIVES", drives_.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(drives_); }

    static void WriteConfig(const std::string &content) {
        std::ofstream(drives_ / "c" / "KVNet20.Kfg", std::ios::binary) << content;
    }

    static inline fs::path drives_;
};

TEST_F(PasswordInConfig, KeyOfTheFileSetsItAndEveryReadingStartsFromTheDefault) {
    WriteConfig("#HasloSerwisowe Sekret-7\n#NrZlaczaRS 3\n");
    ASSERT_EQ(KVNet20_OdczytajZbiorKonfig(), 0);
    EXPECT_EQ(PasswordOnTheLine(), "Sekret-7");

    // The key in any case; a value too long to be a password is passed over, not cut.
    WriteConfig("#hasloSERWISOWE drugie\n#HasloSerwisowe " +
                std::string(KVNet20_DlHaslaSerwisowego + 1, 'x') + "\n");
    ASSERT_EQ(KVNet20_OdczytajZbiorKonfig(), 0);
    EXPECT_EQ(PasswordOnTheLine(), "drugie");

    KVNet20_UstawHasloSerwisowe("fromTheProgram");
    WriteConfig("#NrZlaczaRS 3\n");
    ASSERT_EQ(KVNet20_OdczytajZbiorKonfig(), 0);
    EXPECT_EQ(PasswordOnTheLine(), "MarqoLuvi");
}

}  // namespace
