// A link type added as ARCHITECTURE.md says, and in no other way: a backend with every operation,
// put in the library's table of link types at its number. The library then reads its word from
// the configuration file, opens, times, reopens and closes it, and the line keeper says its loss
// in its own words, all without knowing the type; a place that still switches on the link type
// would treat it as a type it does not know. The backend reaches nobody: what it is asked is
// counted, and its health is the test's to set.
#include "app_test_support.h"
#include "meter_test_support.h"

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "app/app_state.h"
#include "app/event_log.h"
#include "app/line_keeper.h"
#include "app/station_status.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <string>
#include <vector>

namespace {

constexpr unsigned char kTestLinkType = 200;

// What the test line was asked, and how it answers.
struct TestLine {
    int opens = 0;
    int opensTellingUser = 0;
    int reopens = 0;
    int closes = 0;
    std::vector<double> timeOuts;
    std::string written;
    bool lost = false;
    bool missing = false;
    const char *lostForGood = nullptr;
};
TestLine testLine;

int NoReply() {
    KVNet20_StanLacza.BladLacza = kvnet20::wire::kTimeOutCode;
    return 0;
}

int TestOpen(bool tellUser) {
    ++testLine.opens;
    testLine.opensTellingUser += tellUser ? 1 : 0;
    return 0;
}
int TestReopen() {
    ++testLine.reopens;
    return -1;
}
int TestClose() {
    ++testLine.closes;
    return 0;
}
int TestSetTimeOut(double seconds) {
    testLine.timeOuts.push_back(seconds);
    return 0;
}
int TestComWrt(const char *buffer, int count) {
    testLine.written.append(buffer, static_cast<std::size_t>(count));
    KVNet20_StanLacza.BladLacza = 0;
    return count;
}
int TestComRd(char *, int) {
    return NoReply();
}
int TestComWrtByte(int byte) {
    testLine.written.push_back(static_cast<char>(byte));
    KVNet20_StanLacza.BladLacza = 0;
    return 1;
}
signed char TestComRdByte() {
    return static_cast<signed char>(NoReply());
}
int TestNothingQueued() {
    return 0;
}
int TestComRdTerm(char *, int, int) {
    return NoReply();
}
bool TestLost() {
    return testLine.lost;
}
const char *TestLostForGood() {
    return testLine.lostForGood;
}
bool TestDeviceMissing() {
    return testLine.missing;
}
std::string TestName() {
    return "the test line";
}

const kvnet20::LinkBackend kTestBackend = {
    .configWord = "PolaczenieTestowe",
    .open = TestOpen,
    .reopen = TestReopen,
    .close = TestClose,
    .setTimeOut = TestSetTimeOut,
    .comWrt = TestComWrt,
    .comRd = TestComRd,
    .comWrtByte = TestComWrtByte,
    .comRdByte = TestComRdByte,
    .flushInQ = TestNothingQueued,
    .flushOutQ = TestNothingQueued,
    .comRdTerm = TestComRdTerm,
    .getInQLen = TestNothingQueued,
    .getOutQLen = TestNothingQueued,
    .lost = TestLost,
    .lostForGood = TestLostForGood,
    .deviceMissing = TestDeviceMissing,
    .name = TestName,
    .lossReason = "the test line was cut",
};

std::string Words(int (*words)(char *text, int size)) {
    char text[64] = {};
    const int length = words(text, static_cast<int>(sizeof text));
    EXPECT_EQ(length, static_cast<int>(std::string(text).size()));
    return text;
}

class AddedLinkType : public apptest::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        testLine = TestLine{};
        ASSERT_TRUE(kvnet20::AddLinkType(kTestLinkType, kTestBackend));
    }
    void TearDown() override {
        kvnet20::RemoveLinkType(kTestLinkType);
        // The status line outlives the line keeper's state: a lost test line must not be shown
        // to the tests that come after.
        Fun_SetLineStatus("");
        ProgramTest::TearDown();
    }

    std::string Events() const { return apptest::ReadBytes(DataFolder() / "GKM72 events.log"); }
    static std::string Status() { return Text(PanelEkrGl, EKRGL_STATUS); }

    // The line keeper's start with the test line in force and open, its loss not yet seen.
    void StartOnTheTestLine() {
        ASSERT_EQ(KVNarzed_ZbierzInfoOSystemie("GKM72"), 0);
        Fun_OpenEventLog();
        ASSERT_NO_FATAL_FAILURE(StartWithoutCoordinator());
        KVNet20_StanLacza.TypLacza = kTestLinkType;
        ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    }
};

TEST_F(AddedLinkType, TheTableTakesOnlyAWholeBackendAtAFreeNumber) {
    EXPECT_FALSE(kvnet20::AddLinkType(kTestLinkType, kTestBackend));
    EXPECT_FALSE(kvnet20::AddLinkType(PolaczenieBezposrednieRS, kTestBackend));
    kvnet20::LinkBackend withoutName = kTestBackend;
    withoutName.name = nullptr;
    EXPECT_FALSE(kvnet20::AddLinkType(kTestLinkType + 1, withoutName));
    KVNet20_StanLacza.TypLacza = kTestLinkType + 1;
    EXPECT_EQ(KVNet20_IniZlacze(0), -1);  // still a type the library does not know
}

TEST_F(AddedLinkType, TheLibraryServesItThroughItsPublicOperations) {
    apptest::WriteBytes(DriveC("KVNet20.Kfg"),
                        "#TypLacza polaczenieTESTOWE\n#CzyPytacOPolaczenie NIE\n"
                        "#CzasOczekiwaniaRS 0.3\n");
    ASSERT_EQ(KVNet20_IniZlacze(1), 0);
    EXPECT_EQ(KVNet20_StanLacza.TypLacza, kTestLinkType);
    EXPECT_EQ(testLine.opensTellingUser, 1);

    EXPECT_EQ(KVNet20_ZmienCzasOczekiwania(2.5), 0);
    EXPECT_EQ(KVNet20_PrzywrocCzasOczekiwania(), 0);
    EXPECT_EQ(testLine.timeOuts, (std::vector<double>{2.5, 0.3}));

    // A command's frame goes out on it, and its silence is a silence.
    int typeCode = 0;
    EXPECT_EQ(KVNet20_PrzedstawSie(40, &typeCode), KVNet20_CmdBadReply);
    EXPECT_FALSE(testLine.written.empty());

    EXPECT_EQ(Words(KVNet20_LinkName), "the test line");
    EXPECT_EQ(Words(KVNet20_LinkLossReason), "the test line was cut");
    EXPECT_EQ(KVNet20_LinkLost(), 0);
    EXPECT_EQ(Words(KVNet20_LinkLostForGood), "");
    EXPECT_EQ(KVNet20_LinkDeviceMissing(), 0);
    testLine.lost = true;
    testLine.missing = true;
    testLine.lostForGood = "it went for good";
    EXPECT_EQ(KVNet20_LinkLost(), 1);
    EXPECT_EQ(KVNet20_LinkDeviceMissing(), 1);
    EXPECT_EQ(Words(KVNet20_LinkLostForGood), "it went for good");

    EXPECT_EQ(KVNet20_ReopenLink(), -1);
    EXPECT_EQ(testLine.reopens, 1);
    EXPECT_EQ(KVNet20_ZamZlacze(), 0);
    EXPECT_EQ(testLine.closes, 1);
    EXPECT_EQ(testLine.opens, 1);  // a reopen is the backend's own, not a second open
}

TEST_F(AddedLinkType, TheLineKeeperSaysItsLossAndRetriesItOnceItsDeviceIsBack) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheTestLine());
    testLine.lost = true;
    testLine.missing = true;
    Fun_LinePolled(false);
    ASSERT_TRUE(Fun_LineLost());
    EXPECT_NE(Events().find("line lost: the test line: the test line was cut; closed, retrying"),
              std::string::npos)
        << Events();
    EXPECT_EQ(testLine.closes, 1);

    // No attempt before the retry's delay while the device stays away; at once when it is back.
    EXPECT_FALSE(Fun_LineReadyForPoll());
    EXPECT_EQ(testLine.reopens, 0);
    testLine.missing = false;
    EXPECT_FALSE(Fun_LineReadyForPoll());
    EXPECT_EQ(testLine.reopens, 1);
    EXPECT_NE(Events().find("line: the test line cannot be opened; retrying every 1 to 5 s"),
              std::string::npos)
        << Events();
}

TEST_F(AddedLinkType, TheLineKeeperLeavesALineLostForGoodSayingWhy) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheTestLine());
    testLine.lost = true;
    testLine.missing = true;
    testLine.lostForGood = "its number went to another line";
    Fun_LinePolled(false);
    EXPECT_NE(Events().find("line lost: the test line: the test line was cut; closed, not retried "
                            "(its number went to another line)"),
              std::string::npos)
        << Events();
    testLine.missing = false;  // would be worth an attempt at once on a line still retried
    EXPECT_FALSE(Fun_LineReadyForPoll());
    Fun_ShowLineStatus();
    EXPECT_NE(Status().find(", not retried"), std::string::npos) << Status();
    EXPECT_EQ(testLine.reopens, 0);
}

}  // namespace
