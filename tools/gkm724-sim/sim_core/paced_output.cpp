#include "sim_core/paced_output.h"

#include <algorithm>

namespace gkm724sim {
namespace {

constexpr double kBitsPerByte = 10.0;

}  // namespace

PacedOutput::PacedOutput(double bitsPerSecond) {
    if (bitsPerSecond > 0)
        byteTime_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kBitsPerByte / bitsPerSecond));
}

void PacedOutput::Queue(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) return;
    if (byteTime_ == Clock::duration::zero()) {
        ready_ += bytes;
        return;
    }
    const Clock::time_point start = std::max(now, lineFree_);
    lineFree_ = start + byteTime_ * static_cast<Clock::rep>(bytes.size());
    chunks_.push_back(Chunk{std::string(bytes), start});
}

void PacedOutput::ReleaseDue(Clock::time_point now) {
    while (!chunks_.empty()) {
        Chunk &chunk = chunks_.front();
        if (now < chunk.start) return;
        // Byte i of the chunk is complete at start + (i + 1) byte times.
        const auto complete = static_cast<std::size_t>((now - chunk.start) / byteTime_);
        const std::size_t due = std::min(complete, chunk.bytes.size());
        if (due > chunk.released) {
            ready_.append(chunk.bytes, chunk.released, due - chunk.released);
            chunk.released = due;
        }
        if (chunk.released < chunk.bytes.size()) return;
        chunks_.pop_front();
    }
}

std::optional<PacedOutput::Clock::time_point> PacedOutput::NextDeadline() const {
    if (chunks_.empty()) return std::nullopt;
    const Chunk &chunk = chunks_.front();
    return chunk.start + byteTime_ * static_cast<Clock::rep>(chunk.released + 1);
}

}  // namespace gkm724sim
