// The ID assignment offscreen against the simulated coordinator: the ID read, the new ID's
// colour after each assignment, and no traffic for an assignment that cannot be one.
#include "dialog_test_support.h"
#include "tests/support/simulated_coordinator.h"

namespace {

using testsupport::QuietCoordinator;
using testsupport::SilentLine;
using testsupport::SimulatedCoordinator;

constexpr int kPort = 2;
// Generous: a busy machine must not turn a slow reply into a missing one.
constexpr double kTimeOut = 1.0;

// Both helpers look at the simulator from its own side, through sim.With, so a test can compare
// what the dialog shows with what the coordinator holds.
class IdAssignment : public DialogTest {
protected:
    static std::uint64_t Requests(SimulatedCoordinator &sim) {
        return sim.With([](gkm724sim::Responder &r) { return r.Counters().requests; });
    }
    static int Address(SimulatedCoordinator &sim) {
        return sim.With(
            [](gkm724sim::Responder &r) { return static_cast<int>(r.GetCoordinator().Address()); });
    }
};

// Each step ends in a commit, and the step after it checks what that commit did: the first
// assignment, made in step two, is judged in step three. The steps run inside KVNet20_NadNrId, so
// sim and before can be captured by reference.
TEST_F(IdAssignment, ColoursTellEachAssignmentAndTheIdReadIsShown) {
    SimulatedCoordinator sim(QuietCoordinator(40));
    OpenDirectLink(kPort, sim.Path(), kTimeOut);
    std::uint64_t before = 0;
    // Hands back the result of the commit, since QueueSteps takes a non-zero result as a step that
    // failed and closes the dialog.
    auto assign = [](int panel, int oldId, int newId, int button) {
        SetCtrlVal(panel, EkrNadNrId_Stary, oldId);
        SetCtrlVal(panel, EkrNadNrId_Nowy, newId);
        return SimulateCommit(panel, button);
    };
    QueueSteps({[](int panel) { return SimulateCommit(panel, EkrNadNrId_Odczytaj); },
                [&](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrNadNrId_Odczytany), 40);
                    // Counted after the ID read, so that the read's own requests stay out of the
                    // comparison in the next step.
                    before = Requests(sim);
                    return assign(panel, 40, 40, EkrNadNrId_NadajWgNr);
                },
                [&](int panel) {
                    EXPECT_EQ(TextColour(panel, EkrNadNrId_Nowy), 0xFF0000) << "the same ID";
                    EXPECT_EQ(Requests(sim), before) << "nothing went on the line";
                    return assign(panel, 40, 41, EkrNadNrId_NadajWgNr);
                },
                [&](int panel) {
                    EXPECT_EQ(TextColour(panel, EkrNadNrId_Nowy), 0x000000);
                    EXPECT_EQ(Address(sim), 41);
                    return assign(panel, 99, 50, EkrNadNrId_NadajWgNr);
                },
                [&](int panel) {
                    EXPECT_EQ(TextColour(panel, EkrNadNrId_Nowy), 0xFF0000) << "nobody at 99";
                    // Still 41 from the assignment before: one sent to an absent old ID must leave
                    // the coordinator as it was.
                    EXPECT_EQ(Address(sim), 41);
                    return assign(panel, 0, 42, EkrNadNrId_NadajKazdemu);
                },
                [&](int panel) {
                    EXPECT_EQ(TextColour(panel, EkrNadNrId_Nowy), 0x000000) << "through address 0";
                    EXPECT_EQ(Address(sim), 42);
                    // Reading again checks the new ID over the line too, not just inside the
                    // simulator.
                    return SimulateCommit(panel, EkrNadNrId_Odczytaj);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrNadNrId_Odczytany), 42);
                    return SimulateCommit(panel, EkrNadNrId_Zamknij);
                }},
               EkrNadNrId_Zamknij);
    EXPECT_EQ(KVNet20_NadNrId(), 0);
    EXPECT_EQ(PendingUserActions(), 0);
    EXPECT_EQ(ActivePopupPanel(), 0);
    EXPECT_TRUE(PopupLog().empty()) << "the dialog shows no messages";
}

TEST_F(IdAssignment, ReadingWithNoAnswerShowsZero) {
    SilentLine silent;
    OpenDirectLink(kPort, silent.Path(), 0.3);
    QueueSteps({[](int panel) {
                    // Puts 77 in the field first, so that the 0 found in the next step must come
                    // from the unanswered read.
                    SetCtrlVal(panel, EkrNadNrId_Odczytany, 77);
                    return SimulateCommit(panel, EkrNadNrId_Odczytaj);
                },
                [](int panel) {
                    EXPECT_EQ(ControlInt(panel, EkrNadNrId_Odczytany), 0);
                    return SimulateCommit(panel, EkrNadNrId_Zamknij);
                }},
               EkrNadNrId_Zamknij);
    EXPECT_EQ(KVNet20_NadNrId(), 0);
}

TEST_F(IdAssignment, WithoutItsPanelItReturnsAtOnce) {
    std::filesystem::remove(PanelFile());
    KVNet20_StanLacza.NazwaZbioruZGrafika[0] = '\0';
    // The editor returns 1 for a port outside 1 to 100, so it needs one in range here for its -1
    // to tell of the panel.
    KVNet20_StanLacza.NrZlaczaRS = kPort;
    EXPECT_EQ(KVNet20_NadNrId(), -1);
    EXPECT_EQ(KVNet20_EdytorWeWy(40), -1);
}

}  // namespace
