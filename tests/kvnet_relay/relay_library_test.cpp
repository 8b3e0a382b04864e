// End to end: the protocol library's relay link, through the real kvnet-relay, to the real
// gkm724-sim on a pseudo-terminal. The commands answer exactly as over the serial line; a relay
// that dies fails the commands and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "tests/support/relay_process.h"
#include "tests/support/simulator_process.h"

namespace {

using testsupport::RelayProcess;
using testsupport::SimulatorProcess;

constexpr unsigned char kCoordinator = 40;
// Generous: it bounds a hang, it does not measure speed.
constexpr std::chrono::milliseconds kWait{10000};

class LibraryThroughRelay : public ::testing::Test {
protected:
    void SetUp() override {
        KVNet20_StanLacza = KVNet20_TypStanuLacza{};
        ScriptPopups(true);
        ClearPopupLog();
        ASSERT_TRUE(sim_.StartSimulator({.arguments = {"--quiet", "--always-full"}}));
        // The simulator's first line names its line.
        ASSERT_EQ(sim_.Line().rfind('/', 0), 0u) << sim_.Line();
        ASSERT_TRUE(OpenThroughNewRelay());
    }
    void TearDown() override {
        KVNet20_ZamZlacze();
        KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    }

    // Starts a relay on the simulator's line and opens the library's relay link to it.
    bool OpenThroughNewRelay() {
        relay_ = std::make_unique<RelayProcess>();
        const int port = relay_->StartRelay(sim_.Line());
        if (port == 0) return false;
        KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
        link.TypLacza = PolaczeniePrzezKVNetTCP;
        link.NrIdProg = 0x71;
        std::strcpy(link.NazwaServeraKVNetTCP, "127.0.0.1");
        link.NrPortuTCP = port;
        link.TCPIP_TimeOut = 500.0;
        return KVNet20_IniZlacze(0) == 0;
    }

    SimulatorProcess sim_;
    std::unique_ptr<RelayProcess> relay_;
};

TEST_F(LibraryThroughRelay, CoordinatorAnswersAsOverTheSerialLine) {
    int typeCode = 0;
    EXPECT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), 0);
    EXPECT_EQ(typeCode, 0x0179);
    char serial[32] = {};
    EXPECT_EQ(KVNet20_PodNumerSeryjny(kCoordinator, serial), 0);
    EXPECT_STREQ(serial, "GK724001");

    int waiting = 0;
    ASSERT_EQ(GKM724_GetSizeOfFIFO(kCoordinator, &waiting), 0);
    EXPECT_GT(waiting, 0);
    for (int i = 0; i < 3; ++i) {
        char record[GKM724_DlRekordu + 1] = {};
        ASSERT_EQ(GKM724_GetRecord(kCoordinator, record), 0) << i;
        EXPECT_EQ(std::strlen(record), static_cast<std::size_t>(GKM724_DlRekordu));
    }
    // An instrument that is not there: the relay reports the silent line, the command fails
    // as "sending failed".
    EXPECT_EQ(KVNet20_PrzedstawSie(41, &typeCode), 2);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 3);  // the relay's "no reply"
    EXPECT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), 0);
    EXPECT_TRUE(PopupLog().empty());
}

// Many exchanges in a row all succeed. The rate they reach is printed: a figure for the record,
// not a condition of the test.
TEST_F(LibraryThroughRelay, ManyExchangesInARowAllSucceed) {
    constexpr int kExchanges = 1000;
    int failures = 0;
    const double start = Timer();
    for (int i = 0; i < kExchanges; ++i) {
        int typeCode = 0;
        failures +=
            KVNet20_PrzedstawSie(kCoordinator, &typeCode) == 0 && typeCode == 0x0179 ? 0 : 1;
    }
    const double seconds = Timer() - start;
    EXPECT_EQ(failures, 0);
    std::printf(
        "[ RATE     ] %d type-code exchanges through kvnet-relay in %.3f s: %.0f exchanges/s\n",
        kExchanges, seconds, kExchanges / seconds);
}

TEST_F(LibraryThroughRelay, DeadRelayFailsTheCommandsOnlyUntilTheLinkIsOpenedAgain) {
    int typeCode = 0;
    ASSERT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), 0);
    relay_->Signal(SIGKILL);
    EXPECT_EQ(relay_->WaitForExit(kWait), 128 + SIGKILL);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), 2) << i;
        EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    }
    ASSERT_TRUE(OpenThroughNewRelay());
    EXPECT_EQ(KVNet20_PrzedstawSie(kCoordinator, &typeCode), 0);
    EXPECT_EQ(typeCode, 0x0179);
}

}  // namespace
