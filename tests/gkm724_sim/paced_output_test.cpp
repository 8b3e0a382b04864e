// Line pacing on a synthetic clock: bytes leave when their last bit would have arrived, and
// the long-run rate holds however irregular the wake-ups are.
#include <gtest/gtest.h>

#include "sim_core/paced_output.h"

namespace {

using gkm724sim::PacedOutput;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const PacedOutput::Clock::time_point t0{};

// Releases what is due at `at` and returns how many bytes are ready in all.
std::size_t ReadyAt(PacedOutput &output, PacedOutput::Clock::time_point at) {
    output.ReleaseDue(at);
    return output.Ready().size();
}

TEST(PacedOutput, WithoutPacingEverythingIsReadyAtOnce) {
    PacedOutput output(0);
    output.Queue("0123456789", t0);
    EXPECT_EQ(output.Ready(), "0123456789");
    EXPECT_FALSE(output.NextDeadline().has_value());
}

TEST(PacedOutput, EachByteLeavesTenBitTimesAfterThePreviousOne) {
    PacedOutput output(10000);  // one byte a millisecond
    output.Queue("0123456789", t0);
    EXPECT_EQ(ReadyAt(output, t0), 0u);
    EXPECT_EQ(output.NextDeadline(), t0 + milliseconds(1));
    EXPECT_EQ(ReadyAt(output, t0 + microseconds(999)), 0u);
    EXPECT_EQ(ReadyAt(output, t0 + milliseconds(1)), 1u);
    EXPECT_EQ(ReadyAt(output, t0 + microseconds(5500)), 5u);
    EXPECT_EQ(output.NextDeadline(), t0 + milliseconds(6));
    EXPECT_EQ(ReadyAt(output, t0 + milliseconds(50)), 10u);
    EXPECT_EQ(output.Ready(), "0123456789");
    EXPECT_FALSE(output.NextDeadline().has_value());
}

TEST(PacedOutput, OutputQueuedWhileTheLineIsBusyFollowsWithoutAGapOrOverlap) {
    PacedOutput output(10000);
    output.Queue("0123456789", t0);
    output.Queue("abcde", t0 + milliseconds(2));  // the line is busy until t0 + 10 ms
    EXPECT_EQ(ReadyAt(output, t0 + microseconds(14900)), 14u);
    EXPECT_EQ(ReadyAt(output, t0 + milliseconds(15)), 15u);
    EXPECT_EQ(output.Ready(), "0123456789abcde");

    // An idle line starts the next output when it is queued, not at the old busy time.
    output.Ready().clear();
    output.Queue("xy", t0 + milliseconds(100));
    EXPECT_EQ(ReadyAt(output, t0 + microseconds(100999)), 0u);
    EXPECT_EQ(ReadyAt(output, t0 + milliseconds(102)), 2u);
}

TEST(PacedOutput, LateAndIrregularWakeUpsKeepTheLongRunRateAt38400Baud) {
    PacedOutput output(38400);
    const std::string block(3840, 'x');  // one second's worth
    output.Queue(block, t0);
    // Wake-ups that come late by varying amounts, as under load.
    std::size_t released = 0;
    for (int ms = 0; ms <= 1000; ms += 7 + ms % 13)
        released = ReadyAt(output, t0 + milliseconds(ms));
    EXPECT_LT(released, block.size());
    EXPECT_EQ(ReadyAt(output, t0 + microseconds(999'700)), 3838u);  // 3838.85 byte times
    EXPECT_EQ(ReadyAt(output, t0 + microseconds(1'000'001)), block.size());
}

}  // namespace
