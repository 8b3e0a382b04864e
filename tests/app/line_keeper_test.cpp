// The line keeper in the polling tick, against the coordinator model on a pseudo-terminal: a
// coordinator that falls silent on a good line is taken for a lost line after three polls, the
// line is closed and retried on the timer's ticks (not before its delay), the status line and
// the event log say so, and the first answer brings polling back. Attempts that wait back off;
// a relay that refuses the connection at once is looked at again every second.
#include "meter_test_support.h"

#include "NET20/KVNet20.h"
#include "app/app_state.h"
#include "app/event_log.h"
#include "app/line_keeper.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "tests/support/loopback.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using apptest::KnownMeter;
using apptest::ReadBytes;
using namespace std::chrono_literals;

class LineKeeper : public apptest::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
        Fun_OpenEventLog();
    }
    std::string Events() const { return ReadBytes(DataFolder() / "GKM72 events.log"); }
    static std::string Status() { return Text(PanelEkrGl, EKRGL_STATUS); }
};

TEST_F(LineKeeper, SilentCoordinatorIsALostLineUntilItAnswersAgain) {
    gkm724sim::ResponderConfig config;
    config.coordinator.meters = {KnownMeter(0x0100000000000001ull, 0x0011)};
    config.coordinator.recordsPerSecond = 1.0;
    config.coordinator.address = 41;  // the program asks 40: nobody answers
    ASSERT_NO_FATAL_FAILURE(StartWithCoordinator(config));
    Coordinator().SetClock(3.0);

    ASSERT_TRUE(Tick());
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(Fun_LineLost());  // quiet, not yet lost
    EXPECT_EQ(Status(), "Line open, no reply yet \xC2\xB7 10 time-outs");
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(Fun_LineLost());
    EXPECT_NE(Events().find("no reply from the coordinator in 3 polls in a row; closed, retrying"),
              std::string::npos)
        << Events();
    EXPECT_EQ(Status().rfind("Line lost since ", 0), 0u) << Status();
    EXPECT_NE(Status().find(", retrying (0) \xC2\xB7 15 time-outs"), std::string::npos) << Status();

    // A tick before the retry's delay asks nothing.
    const int asked = Coordinator().Requests("03");
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Coordinator().Requests("03"), asked);

    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(Tick());  // the first attempt: reopened, asked once, still silent
    EXPECT_EQ(Coordinator().Requests("03"), asked + 1);
    EXPECT_TRUE(Fun_LineLost());
    EXPECT_NE(Status().find("retrying (1)"), std::string::npos) << Status();
    EXPECT_NE(Events().find("opens, but the coordinator does not answer; retrying every 1 to 5 s"),
              std::string::npos)
        << Events();

    // That attempt waited for the coordinator: the next one comes 2 s later, not 1 s.
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Coordinator().Requests("03"), asked + 1);

    NrIdGKM724 = 41;  // now it answers
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(Fun_LineLost());
    EXPECT_NE(Events().find("line restored: "), std::string::npos) << Events();
    EXPECT_EQ(Status().rfind("Line OK, last reply ", 0), 0u) << Status();
    EXPECT_EQ(ListedMeters().size(), 1u);  // the records kept meanwhile were fetched
}

TEST_F(LineKeeper, ARelayRefusingAtOnceIsTriedEverySecond) {
    ASSERT_NO_FATAL_FAILURE(StartWithoutCoordinator());
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezKVNetTCP;
    std::snprintf(KVNet20_StanLacza.NazwaServeraKVNetTCP,
                  sizeof KVNet20_StanLacza.NazwaServeraKVNetTCP, "127.0.0.1");
    KVNet20_StanLacza.NrPortuTCP = testsupport::UnusedLoopbackPort();
    ASSERT_GT(KVNet20_StanLacza.NrPortuTCP, 0);
    Fun_LinePolled(false);  // the library says the relay's connection is not there
    ASSERT_TRUE(Fun_LineLost());

    // Each attempt is refused at once, so none of them lengthens the wait for the next.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::this_thread::sleep_for(1100ms);
        EXPECT_FALSE(Fun_LineReadyForPoll());
        Fun_ShowLineStatus();
        EXPECT_NE(Status().find("retrying (" + std::to_string(attempt) + ")"), std::string::npos)
            << Status();
    }
}

}  // namespace
