#include "sim_core/responder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace gkm724sim {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
// Preamble and start byte lead every reply frame; the text starts after them.
constexpr std::size_t kFrameHeadLength = 3;
// The log shows at most this many bytes of what came before a frame (noise, a probe).
constexpr std::size_t kMaxHeardBytes = kMaxFrameText + 64;

// "FF FF 00 32 38 ... 01  "2871350309"": every byte, then the text of the last frame in it.
std::string describe_bytes(std::string_view bytes)
{
    std::string line;
    line.reserve(bytes.size() * 4 + 4);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        line += kHexDigits[byte >> 4];
        line += kHexDigits[byte & 0xF];
        line += ' ';
    }
    const std::size_t start = bytes.rfind('\0');
    if (start != std::string_view::npos) {
        std::string_view text = bytes.substr(start + 1);
        if (!text.empty() && text.back() == kFrameEndByte)
            text.remove_suffix(1);
        line += " \"";
        for (const char c : text)
            line += (c >= 0x20 && c < 0x7F) ? c : '.';
        line += '"';
    }
    return line;
}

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
        if (log_)
            hear(byte, now);
        switch (assembler_.push(byte)) {
        case FrameAssembler::Outcome::Pending:
            break;
        case FrameAssembler::Outcome::BadChecksum:
            ++counters_.bad_checksum;
            log(now, "request", heard_, "bad checksum, no reply");
            break;
        case FrameAssembler::Outcome::Malformed:
            ++counters_.malformed;
            log(now, "request", heard_, "malformed, no reply");
            break;
        case FrameAssembler::Outcome::Request:
            reply_to(assembler_.request(), now, out);
            break;
        }
        if (byte == kFrameEndByte)
            heard_.clear();
    }
    return out;
}

std::string Responder::take_delayed(double now)
{
    std::string out;
    while (!delayed_.empty() && delayed_.front().due <= now) {
        out += delayed_.front().bytes;
        delayed_.pop_front();
    }
    return out;
}

double Responder::next_delayed_due() const
{
    return delayed_.empty() ? std::numeric_limits<double>::infinity() : delayed_.front().due;
}

void Responder::reply_to(const Request &request, double now, std::string &out)
{
    ++counters_.requests;
    if (!coordinator_.accepts(request)) {
        ++counters_.not_for_us;
        log(now, "request", heard_, "not for this coordinator, no reply");
        return;
    }
    if (random_.chance(faults_.drop)) {
        ++counters_.dropped;
        log(now, "request", heard_, "dropped (fault), no reply");
        return;
    }
    log(now, "request", heard_);
    coordinator_.advance_to(now);
    std::string frame =
        build_reply_frame(coordinator_.answer(request, now), coordinator_.letters());
    std::string note;
    if (random_.chance(faults_.garble)) {
        garble_one_character(frame);
        ++counters_.garbled;
        note = "one character garbled (fault)";
    }
    if (random_.chance(faults_.garbage)) {
        std::string noise;
        add_noise(noise);
        frame.insert(0, noise);
        ++counters_.noisy;
        note += (note.empty() ? "" : ", ") + std::to_string(noise.size()) + " noise bytes first";
    }
    ++counters_.answered;
    // Replies leave in the order of their requests: once one is held back, the later ones
    // queue behind it.
    const bool hold_back = faults_.delay > 0 && random_.chance(faults_.delay_share);
    if (hold_back || !delayed_.empty()) {
        const double due = hold_back ? now + faults_.delay : now;
        if (hold_back) {
            ++counters_.delayed;
            char held[48];
            std::snprintf(held, sizeof held, "held back %.3g s (fault)", faults_.delay);
            note += (note.empty() ? "" : ", ") + std::string(held);
        }
        log(now, "reply", frame, note);
        const double after = delayed_.empty() ? due : std::max(due, delayed_.back().due);
        delayed_.push_back({after, std::move(frame)});
        return;
    }
    log(now, "reply", frame, note);
    out += frame;
}

// Swaps one character of the text or checksum for another hexadecimal digit: the frame stays
// well-formed, so only the receiver's checks can catch it.
void Responder::garble_one_character(std::string &frame)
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

// Keeps the line's bytes for the log. Bytes before a frame's preamble (an echo probe, noise)
// are logged on their own when the frame starts.
void Responder::hear(char byte, double now)
{
    if (byte == kFrameStartByte) {
        std::size_t preamble = 0;
        while (preamble < 2 && preamble < heard_.size() &&
               heard_[heard_.size() - 1 - preamble] == kPreambleByte)
            ++preamble;
        if (heard_.size() > preamble) {
            log(now, "other", std::string_view(heard_).substr(0, heard_.size() - preamble),
                "not in a frame");
            heard_.erase(0, heard_.size() - preamble);
        }
    }
    if (heard_.size() >= kMaxHeardBytes)
        heard_.erase(0, heard_.size() - kMaxHeardBytes + 1);
    heard_ += byte;
}

void Responder::log(double now, const char *what, std::string_view bytes, std::string_view note)
{
    if (!log_)
        return;
    char head[48];
    std::snprintf(head, sizeof head, "%10.3f  %-8s ", now, what);
    std::string line = head + describe_bytes(bytes);
    if (!note.empty()) {
        line += "  (";
        line += note;
        line += ')';
    }
    log_(line);
}

} // namespace gkm724sim
