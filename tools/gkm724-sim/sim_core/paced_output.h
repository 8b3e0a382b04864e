#pragma once
// Output that leaves at the speed of a real serial line. Each byte takes 10 bit times (start,
// 8 data, stop) and is handed to the line when its last bit would have arrived, so a reader
// sees the same timing as from the hardware. Deadlines accumulate from the line's busy time,
// not from the moment we woke, so the long-run rate is exact however late the wake-ups are.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace gkm724sim {

class PacedOutput {
public:
    using Clock = std::chrono::steady_clock;

    // bitsPerSecond 0: no pacing, every byte is due at once.
    explicit PacedOutput(double bitsPerSecond);

    void Queue(std::string_view bytes, Clock::time_point now);
    // Moves the bytes that are due by `now` to ready().
    void ReleaseDue(Clock::time_point now);
    // When the next byte not yet released falls due; nothing when all are released.
    std::optional<Clock::time_point> NextDeadline() const;

    // Bytes due and not yet written to the line; the writer erases what it wrote.
    std::string &Ready() { return ready_; }

private:
    struct Chunk {
        std::string bytes;
        Clock::time_point start;  // when the line began sending the chunk's first byte
        std::size_t released = 0;
    };

    Clock::duration byteTime_{};
    Clock::time_point lineFree_{};
    std::deque<Chunk> chunks_;
    std::string ready_;
};

}  // namespace gkm724sim
