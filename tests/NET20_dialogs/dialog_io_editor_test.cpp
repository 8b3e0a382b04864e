// The input/output editor offscreen against the simulated coordinator: which values are dimmed,
// the twins kept equal, a write refused and then taken after the password, a read that changes
// only the values it read, and the panel's values kept from one use to the next.
#include <array>
#include <filesystem>

#include "dialog_test_support.h"
#include "tests/support/simulated_coordinator.h"

namespace {

using testsupport::QuietCoordinator;
using testsupport::SimulatedCoordinator;

constexpr int kPort = 2;
// Generous: a busy machine must not turn a slow reply into a missing one.
constexpr double kTimeOut = 1.0;
// Given both to the simulator as its ID and to the editor as the one to talk to; the two must
// agree for a request to be answered.
constexpr unsigned char kCoordinator = 40;

// Value k (1 to 10) of each side, and its twin.
constexpr std::array<int, 10> kWrite = {
    EkrEdyt_ZapWart1, EkrEdyt_ZapWart2, EkrEdyt_ZapWart3, EkrEdyt_ZapWart4, EkrEdyt_ZapWart5,
    EkrEdyt_ZapWart6, EkrEdyt_ZapWart7, EkrEdyt_ZapWart8, EkrEdyt_ZapWart9, EkrEdyt_ZapWart10};
// Paired with kWrite by index, so the order must match: entry 6 here is the twin of entry 6 there,
// value 7.
constexpr std::array<int, 10> kWriteTwin = {
    EkrEdyt_ZapWart1Bis, EkrEdyt_ZapWart2Bis, EkrEdyt_ZapWart3Bis, EkrEdyt_ZapWart4Bis,
    EkrEdyt_ZapWart5Bis, EkrEdyt_ZapWart6Bis, EkrEdyt_ZapWart7Bis, EkrEdyt_ZapWart8Bis,
    EkrEdyt_ZapWart9Bis, EkrEdyt_ZapWart10Bis};
constexpr std::array<int, 10> kRead = {
    EkrEdyt_PodWart1, EkrEdyt_PodWart2, EkrEdyt_PodWart3, EkrEdyt_PodWart4, EkrEdyt_PodWart5,
    EkrEdyt_PodWart6, EkrEdyt_PodWart7, EkrEdyt_PodWart8, EkrEdyt_PodWart9, EkrEdyt_PodWart10};
// Paired with kRead by index in the same way; DimmedValues and the read test both rely on it.
constexpr std::array<int, 10> kReadTwin = {
    EkrEdyt_PodWart1Bis, EkrEdyt_PodWart2Bis, EkrEdyt_PodWart3Bis, EkrEdyt_PodWart4Bis,
    EkrEdyt_PodWart5Bis, EkrEdyt_PodWart6Bis, EkrEdyt_PodWart7Bis, EkrEdyt_PodWart8Bis,
    EkrEdyt_PodWart9Bis, EkrEdyt_PodWart10Bis};

// The values of one side that are dimmed, as ten digits ("0001111111": 4 to 10); a value whose
// twin is dimmed differently shows as "?".
std::string DimmedValues(int panel, const std::array<int, 10> &values,
                         const std::array<int, 10> &twins) {
    std::string dimmed;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const bool value = Dimmed(panel, values[k]);
        // A value dimmed while its twin is not gives "?", which equals no digit in an expected
        // text, so one string comparison checks the dimming and the agreement of the twins
        // together.
        dimmed += value != Dimmed(panel, twins[k]) ? '?' : (value ? '1' : '0');
    }
    return dimmed;
}

class IoEditor : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Must follow the base SetUp, which resets the link state. KVNet20_PodajeHaslo takes only
        // the coordinator's ID, so the password it gives has to be set beforehand.
        KVNet20_UstawHasloSerwisowe("MarqoLuvi");
    }
    // Reads one byte of the simulator's service area directly, without a request on the line. The
    // bytes this suite checks hold their own number until written: byte 16 starts as 16 and byte
    // 18 as 18.
    static int Table(SimulatedCoordinator &sim, std::size_t number) {
        return sim.With([&](gkm724sim::Responder &r) {
            return r.GetCoordinator().GetServiceArea().ByteAt(number);
        });
    }
};

// Each step checks the effect of the change made by the step before it, then makes the next
// change. The counts come first, then the twins, edited from either side.
TEST_F(IoEditor, CountsDimTheValuesBeyondThemAndTwinsStayEqual) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator));
    OpenDirectLink(kPort, sim.Path(), kTimeOut);
    QueueSteps({[](int panel) {
                    // The panel file's own counts, 1: value 1 alone on each side.
                    EXPECT_EQ(DimmedValues(panel, kRead, kReadTwin), "0111111111");
                    EXPECT_EQ(DimmedValues(panel, kWrite, kWriteTwin), "0111111111");
                    return SimulateValue(panel, EkrEdyt_PodIle, 3.0);
                },
                [](int panel) {
                    EXPECT_EQ(DimmedValues(panel, kRead, kReadTwin), "0001111111");
                    // The write side still shows its count of 1: changing the read count to 3 must
                    // not touch it.
                    EXPECT_EQ(DimmedValues(panel, kWrite, kWriteTwin), "0111111111");
                    return SimulateValue(panel, EkrEdyt_ZapIle, 10.0);
                },
                [](int panel) {
                    EXPECT_EQ(DimmedValues(panel, kWrite, kWriteTwin), "0000000000");
                    // Called directly as well, with the panel open, to check that the update
                    // reports success with 0.
                    EXPECT_EQ(ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(panel), 0);
                    // Edits the twin and expects the main field to follow; the next step goes the
                    // other way. 200 is above 127, so passing through a signed byte would turn it
                    // into -56.
                    return SimulateValue(panel, EkrEdyt_ZapWart7Bis, 200.0);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapWart7), 200);
                    return SimulateValue(panel, EkrEdyt_ZapWart1, 17.0);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapWart1Bis), 17);
                    // 4660 is 0x1234, whose two bytes differ, so a lost or swapped byte would show
                    // in the other field.
                    return SimulateValue(panel, EkrEdyt_PodPierwszyBis, 4660.0);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_PodPierwszy), 4660);
                    // The largest 16-bit number; held as a signed 16-bit value it would come back
                    // as -1.
                    return SimulateValue(panel, EkrEdyt_ZapPierwszy, 65535.0);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapPierwszyBis), 65535);
                    return SimulateCommit(panel, EkrEdyt_Zamknij);
                }},
               EkrEdyt_Zamknij);
    // Blocks until the dialog closes, running the queued steps in its waits. The count of 0 below
    // then shows that none of them was left over.
    EXPECT_EQ(KVNet20_EdytorWeWy(kCoordinator), 0);
    EXPECT_EQ(PendingUserActions(), 0);
}

// One dialog session in four stages: a write refused, the same write taken after the password, a
// read of three values, and a read that fails. The values on the panel carry over from stage to
// stage.
TEST_F(IoEditor, WritesAfterThePasswordAndReadsOnlyTheValuesAsked) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator));
    OpenDirectLink(kPort, sim.Path(), kTimeOut);
    QueueSteps({[](int panel) {
                    // Only the main fields are set here, not their twins, so the bytes that reach
                    // the table must come from these.
                    SetCtrlVal(panel, EkrEdyt_ZapPierwszy, 16);
                    SetCtrlVal(panel, EkrEdyt_ZapIle, 2);
                    SetCtrlVal(panel, EkrEdyt_ZapWart1, 0xAB);
                    SetCtrlVal(panel, EkrEdyt_ZapWart2, 0xCD);
                    SetCtrlVal(panel, EkrEdyt_ZapWart3, 0xEE);  // beyond the count: not written
                    return SimulateCommit(panel, EkrEdyt_Zapisz);
                },
                [&](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_Status), 3) << "no password: no reply";
                    // The refused write left the byte at its starting value.
                    EXPECT_EQ(Table(sim, 16), 16);
                    // Given while the dialog stays open, and only after the refusal has been
                    // checked; the commit below then repeats the write with the same fields.
                    EXPECT_EQ(KVNet20_PodajeHaslo(kCoordinator), 0);
                    return SimulateCommit(panel, EkrEdyt_Zapisz);
                },
                [&](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_Status), 0);
                    EXPECT_EQ(Table(sim, 16), 0xAB);
                    EXPECT_EQ(Table(sim, 17), 0xCD);
                    // Value 3 would have gone to byte 18, but the count of 2 ends the write at
                    // byte 17.
                    EXPECT_EQ(Table(sim, 18), 18);
                    // Marks value 4 and its twin with 99. The read below asks for three values, so
                    // both marks must survive it.
                    SetCtrlVal(panel, EkrEdyt_PodWart4, 99);
                    SetCtrlVal(panel, EkrEdyt_PodWart4Bis, 99);
                    SetCtrlVal(panel, EkrEdyt_PodPierwszy, 16);
                    SetCtrlVal(panel, EkrEdyt_PodIle, 3);
                    return SimulateCommit(panel, EkrEdyt_Odczytaj);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_Status), 0);
                    // Bytes 16 and 17 hold what was written, byte 18 its starting value, and the
                    // fourth place keeps the 99 set before the read.
                    const std::array<int, 4> expected = {0xAB, 0xCD, 18, 99};
                    for (std::size_t k = 0; k < expected.size(); ++k) {
                        EXPECT_EQ(ControlInt(panel, kRead[k]), expected[k]) << "value " << k + 1;
                        EXPECT_EQ(ControlInt(panel, kReadTwin[k]), expected[k]) << "twin " << k + 1;
                    }
                    // Past the end of the instrument's table: no reply, and the read side stays.
                    SetCtrlVal(panel, EkrEdyt_PodPierwszy, 0xFFFF);
                    return SimulateCommit(panel, EkrEdyt_Odczytaj);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_Status), 3);
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_PodWart1), 0xAB);
                    EXPECT_EQ(ControlInt(panel, EkrEdyt_PodWart1Bis), 0xAB);
                    return SimulateCommit(panel, EkrEdyt_Zamknij);
                }},
               EkrEdyt_Zamknij);
    EXPECT_EQ(KVNet20_EdytorWeWy(kCoordinator), 0);
    EXPECT_EQ(PendingUserActions(), 0);
}

// Runs the editor twice within one test, because the values are kept in a file in the scratch
// folder, which SetUp makes afresh for each test.
TEST_F(IoEditor, PanelValuesSurviveAReopen) {
    SimulatedCoordinator sim(QuietCoordinator(kCoordinator));
    OpenDirectLink(kPort, sim.Path(), kTimeOut);
    QueueSteps({[](int panel) { return SimulateValue(panel, EkrEdyt_ZapPierwszy, 1234.0); },
                [](int panel) { return SimulateValue(panel, EkrEdyt_ZapWart1, 7.0); },
                [](int panel) { return SimulateValue(panel, EkrEdyt_PodIle, 4.0); },
                [](int panel) { return SimulateCommit(panel, EkrEdyt_Zamknij); }},
               EkrEdyt_Zamknij);
    // An ASSERT, since the second opening has nothing to recall if the first one failed.
    ASSERT_EQ(KVNet20_EdytorWeWy(kCoordinator), 0);
    EXPECT_TRUE(std::filesystem::exists(Scratch() / "KVNet_01.Gkp"));

    QueueSteps({[](int panel) {
                   EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapPierwszy), 1234);
                   EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapPierwszyBis), 1234);
                   EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapWart1), 7);
                   EXPECT_EQ(ControlInt(panel, EkrEdyt_ZapWart1Bis), 7);
                   EXPECT_EQ(ControlInt(panel, EkrEdyt_PodIle), 4);
                   // The dimming follows the recalled count from the start.
                   EXPECT_EQ(DimmedValues(panel, kRead, kReadTwin), "0000111111");
                   return SimulateCommit(panel, EkrEdyt_Zamknij);
               }},
               EkrEdyt_Zamknij);
    EXPECT_EQ(KVNet20_EdytorWeWy(kCoordinator), 0);
    EXPECT_EQ(PendingUserActions(), 0);
}

TEST_F(IoEditor, PortOutsideOneToHundredReturnsOneWithoutOpening) {
    // The nearest numbers outside the range on either side.
    for (const int port : {0, 101}) {
        KVNet20_StanLacza.NrZlaczaRS = port;
        // Were it to open, this would close it again instead of leaving the test waiting.
        QueueSteps({[](int panel) { return SimulateCommit(panel, EkrEdyt_Zamknij); }},
                   EkrEdyt_Zamknij);
        EXPECT_EQ(KVNet20_EdytorWeWy(kCoordinator), 1) << port;
        // The queued step is still there, which shows that no dialog took it.
        EXPECT_EQ(PendingUserActions(), 1) << "the editor never waited for the user";
        // Without this the step left over would make the count 2 on the second pass.
        ClearUserActions();
    }
    EXPECT_TRUE(PopupLog().empty());
    // Returning early must also leave no panel values saved.
    EXPECT_FALSE(std::filesystem::exists(Scratch() / "KVNet_01.Gkp"));
}

}  // namespace
