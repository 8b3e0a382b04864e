#include "sim_core/responder.h"

#include <array>

namespace gkm724sim {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
// Preamble and start byte lead every reply frame; the text starts after them.
constexpr std::size_t kFrameHeadLength = 3;

} // namespace

Responder::Responder(ResponderConfig config)
    : coordinator_(config.coordinator), faults_(config.faults), echo_(config.echo),
      random_(config.coordinator.seed ^ 0xFA17'FA17'FA17'FA17ull)
{
}

std::string Responder::receive(std::string_view bytes, double now)
{
    std::string out;
    for (char byte : bytes) {
        if (echo_)
            out += byte;
        switch (assembler_.push(byte)) {
        case FrameAssembler::Outcome::Pending:
            break;
        case FrameAssembler::Outcome::BadChecksum:
            ++counters_.bad_checksum;
            break;
        case FrameAssembler::Outcome::Malformed:
            ++counters_.malformed;
            break;
        case FrameAssembler::Outcome::Request:
            reply_to(assembler_.request(), now, out);
            break;
        }
    }
    return out;
}

void Responder::reply_to(const Request &request, double now, std::string &out)
{
    ++counters_.requests;
    if (!coordinator_.accepts(request)) {
        ++counters_.not_for_us;
        return;
    }
    if (random_.chance(faults_.drop)) {
        ++counters_.dropped;
        return;
    }
    coordinator_.advance_to(now);
    std::string frame = build_reply_frame(coordinator_.answer(request, now));
    if (random_.chance(faults_.corrupt)) {
        corrupt_one_character(frame);
        ++counters_.corrupted;
    }
    if (random_.chance(faults_.garbage)) {
        add_noise(out);
        ++counters_.garbled;
    }
    out += frame;
    ++counters_.answered;
}

// Swaps one character of the text or checksum for another hexadecimal digit: the frame stays
// well-formed, so only the receiver's checksum check can catch it.
void Responder::corrupt_one_character(std::string &frame)
{
    const std::size_t text_length = frame.size() - kFrameHeadLength - 1;
    char &target = frame[kFrameHeadLength + random_.below(text_length)];
    char replacement = target;
    while (replacement == target)
        replacement = kHexDigits[random_.below(kHexDigits.size())];
    target = replacement;
}

// Noise never holds the start byte 0x00 (nor the end byte), so a noisy reply is still readable
// by a receiver that skips everything before the start byte.
void Responder::add_noise(std::string &out)
{
    const std::size_t count = 1 + random_.below(8);
    for (std::size_t i = 0; i < count; ++i)
        out += static_cast<char>(2 + random_.below(254));
}

} // namespace gkm724sim
