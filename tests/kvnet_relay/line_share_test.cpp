// How the relay shares its line, without a relay: whom it serves next, and whose exchange gives
// the line up.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "line_share.h"

namespace {

using kvnetrelay::LineShare;
using Clock = LineShare::Clock;
using Outcome = LineShare::Outcome;
using Standing = LineShare::Standing;
using namespace std::chrono_literals;

class LineShareTest : public ::testing::Test {
protected:
    // A client that came at `at` and had one short frame answered.
    void Answered(int client, Clock::time_point at) {
        share_.Join(client, at);
        share_.Charge(client, 5ms, Outcome::Answered, at);
    }

    std::optional<int> Next(const std::vector<LineShare::Waiting> &waiting, Clock::time_point now) {
        return share_.Next(waiting, now);
    }

    LineShare share_;
    const Clock::time_point start_ = Clock::time_point{} + 1h;
};

// Of two clients in good standing, the one whose exchanges held the line less goes first, even
// when the other waited longer; once both accounts are full again, the longer wait decides.
TEST_F(LineShareTest, LeastRecentLineTimeGoesFirst) {
    Answered(1, start_);
    Answered(2, start_);
    share_.Charge(1, 600ms, Outcome::Answered, start_ + 1s);
    share_.Charge(2, 50ms, Outcome::Answered, start_ + 1s);
    const std::vector<LineShare::Waiting> waiting = {{1, start_ + 1s}, {2, start_ + 1100ms}};
    EXPECT_EQ(Next(waiting, start_ + 1200ms), 2);
    EXPECT_EQ(Next(waiting, start_ + 10s), 1);
}

// A frame of its that goes unanswered puts a client after the others for kLateFor, however
// little line time it used; a client none of whose frames has been answered yet goes after those
// in good standing and before the late ones, whatever the accounts say.
TEST_F(LineShareTest, StandingGoesBeforeLineTime) {
    Answered(1, start_);
    Answered(2, start_);
    share_.Join(3, start_);
    share_.Charge(1, 900ms, Outcome::Answered, start_ + 1s);  // the heaviest
    share_.Charge(2, 20ms, Outcome::Unanswered, start_ + 1s);
    share_.Charge(3, 500ms, Outcome::Neither, start_ + 1s);  // a line fault says nothing of it
    const std::vector<LineShare::Waiting> waiting = {
        {2, start_ + 1s}, {3, start_ + 1s}, {1, start_ + 2s}};
    EXPECT_EQ(Next(waiting, start_ + 2s), 1);
    EXPECT_EQ(Next({{2, start_ + 1s}, {3, start_ + 1s}}, start_ + 2s), 3);
    EXPECT_EQ(share_.StandingOf(2, start_ + 1s + LineShare::kLateFor - 1ms), Standing::Late);
    EXPECT_EQ(share_.StandingOf(2, start_ + 1s + LineShare::kLateFor), Standing::Good);
    EXPECT_EQ(Next(waiting, start_ + 1s + LineShare::kLateFor), 2);  // the least line time now
    EXPECT_EQ(share_.StandingOf(3, start_ + 1h), Standing::New);
    share_.Charge(1, 1s, Outcome::Neither, start_ + 3s);
    EXPECT_EQ(share_.StandingOf(1, start_ + 3s), Standing::Good);
}

// The budget refills an account at 250 ms a second up to 250 ms: one that spent more than it
// had goes after one that did not, until both are full again; a debt has a floor, so that a long
// silent frame does not put its client last for minutes.
TEST_F(LineShareTest, AnAccountRefillsAtTheBudgetAndOwesAtMostItsFloor) {
    Answered(1, start_);
    Answered(2, start_);
    share_.Charge(1, 1s, Outcome::Answered, start_ + 1s);     // 750 ms owed: 4 s to full
    share_.Charge(2, 300ms, Outcome::Answered, start_ + 1s);  // 50 ms owed: 1.2 s to full
    const std::vector<LineShare::Waiting> waiting = {{1, start_ + 1s}, {2, start_ + 2s}};
    EXPECT_EQ(Next(waiting, start_ + 2s), 2);
    EXPECT_EQ(Next(waiting, start_ + 4900ms), 2);
    EXPECT_EQ(Next(waiting, start_ + 5100ms), 1);  // both full: the longer wait

    share_.Charge(1, 60s, Outcome::Answered, start_ + 10s);
    share_.Charge(2, 10ms, Outcome::Answered, start_ + 10s);
    const std::vector<LineShare::Waiting> again = {{1, start_ + 10s}, {2, start_ + 11s}};
    EXPECT_EQ(Next(again, start_ + 14s), 2);
    // 1 s owed at most: full again after 5 s, not after four minutes.
    EXPECT_EQ(Next(again, start_ + 15100ms), 1);
}

// Nobody is held back from a line that nobody else wants: a client whose frames go unanswered,
// deep in debt, is served at once when it is alone.
TEST_F(LineShareTest, ALoneClientIsServedWhateverItsAccount) {
    share_.Join(1, start_);
    share_.Charge(1, 1s, Outcome::Unanswered, start_ + 1s);
    EXPECT_EQ(share_.StandingOf(1, start_ + 1s), Standing::Late);
    EXPECT_EQ(Next({{1, start_ + 1s}}, start_ + 1s), 1);
    EXPECT_EQ(Next({}, start_ + 1s), std::nullopt);
}

// A station asks its next question a moment after its last answer: for that moment the line
// waits for it, or for another client in good standing, not for one of a lesser standing.
TEST_F(LineShareTest, TheLineIsKeptAMomentForAStationWhoseFrameWasAnswered) {
    Answered(3, start_ - 1s);
    Answered(1, start_);
    share_.Join(2, start_);
    EXPECT_EQ(share_.KeptUntil(start_ + 10ms), start_ + LineShare::kKeepFor);
    EXPECT_EQ(Next({{2, start_}}, start_ + 10ms), std::nullopt);
    EXPECT_EQ(Next({{2, start_}, {1, start_ + 20ms}}, start_ + 20ms), 1);
    EXPECT_EQ(Next({{2, start_}, {3, start_ + 20ms}}, start_ + 20ms), 3);
    EXPECT_EQ(Next({{2, start_}}, start_ + LineShare::kKeepFor), 2);
    // Unanswered, it keeps nothing.
    share_.Charge(1, 100ms, Outcome::Unanswered, start_ + 1s);
    EXPECT_EQ(share_.KeptUntil(start_ + 1s), std::nullopt);
    EXPECT_EQ(Next({{2, start_}}, start_ + 1s), 2);
}

// An exchange gives the line up only to a client of a better standing.
TEST_F(LineShareTest, AnExchangeYieldsOnlyToABetterStanding) {
    Answered(1, start_);  // good
    share_.Join(2, start_);
    share_.Charge(2, 1s, Outcome::Unanswered, start_ + 1s);  // late
    share_.Join(3, start_);                                  // new
    const Clock::time_point now = start_ + 2s;
    EXPECT_TRUE(share_.YieldsTo(2, {{1, now}}, now));
    EXPECT_TRUE(share_.YieldsTo(2, {{3, now}}, now));
    EXPECT_TRUE(share_.YieldsTo(3, {{1, now}}, now));
    EXPECT_FALSE(share_.YieldsTo(3, {{2, now}}, now));
    EXPECT_FALSE(share_.YieldsTo(1, {{2, now}, {3, now}}, now));
    EXPECT_FALSE(share_.YieldsTo(2, {}, now));
}

}  // namespace
