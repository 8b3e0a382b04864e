#include "sim_core/responder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>

namespace gkm724sim {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
// Preamble and start byte lead every reply frame; the text starts after them.
constexpr std::size_t kFrameHeadLength = 3;
// The log shows at most this many bytes of what came before a frame (noise, a probe).
constexpr std::size_t kMaxHeardBytes = kMaxFrameText + 64;

// "FF FF 00 32 38 ... 01  "2871350309"": every byte, then the text of the last frame in it.
std::string DescribeBytes(std::string_view bytes) {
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
        if (!text.empty() && text.back() == kFrameEndByte) text.remove_suffix(1);
        line += " \"";
        for (const char c : text)
            line += (c >= 0x20 && c < 0x7F) ? c : '.';
        line += '"';
    }
    return line;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether `text` (between a start byte and an optional end byte) is a whole command frame:
// hexadecimal digits whose last two are the checksum of the rest.
bool IsCommandFrame(std::string_view text) {
    if (!text.empty() && text.back() == kFrameEndByte) text.remove_suffix(1);
    if (text.size() < 10 || !std::all_of(text.begin(), text.end(), IsHexDigit)) return false;
    std::uint64_t checksum = 0;
    return ParseHex(text.substr(text.size() - 2), checksum) &&
           checksum == XorChecksum(text.substr(0, text.size() - 2));
}

// The bytes as the log may show them: a frame that carries the service password (the letter
// "D" after its address byte) keeps only its start byte, address and letter; the password, the
// length byte and the end byte are left out. Everything else stays.
std::string WithholdPassword(std::string_view bytes) {
    std::string shown;
    std::size_t position = 0;
    for (;;) {
        const std::size_t start = bytes.find(kFrameStartByte, position);
        if (start == std::string_view::npos) break;
        shown.append(bytes.substr(position, start + 1 - position));
        position = start + 1;
        const std::string_view frame = bytes.substr(position);
        if (frame.size() < 2 || frame[1] != service_letter::kPassword) continue;
        const std::size_t end = frame.find(kFrameEndByte, 2);
        const std::size_t length = end == std::string_view::npos ? frame.size() : end + 1;
        if (IsCommandFrame(frame.substr(0, length))) continue;
        shown.append(frame.substr(0, 2));
        position += length;
    }
    shown.append(bytes.substr(position));
    return shown;
}

}  // namespace

Responder::Responder(ResponderConfig config)
    : coordinator_(config.coordinator), faults_(config.faults), echo_(config.echo),
      serviceTurnaround_(config.serviceTurnaround),
      random_(config.coordinator.seed ^ 0xFA17'FA17'FA17'FA17ull) {}

std::string Responder::Receive(std::string_view bytes, double now) {
    std::string out;
    for (char byte : bytes) {
        if (echo_) out += byte;
        if (log_) Hear(byte, now);
        const FrameAssembler::Outcome outcome = assembler_.Push(byte);
        switch (outcome) {
        case FrameAssembler::Outcome::Pending: break;
        case FrameAssembler::Outcome::Service:
            ReplyToService(assembler_.GetServiceRequest(), now, out);
            break;
        case FrameAssembler::Outcome::BadChecksum:
            ++counters_.badChecksum;
            WriteLog(now, "request", heard_, "bad checksum, no reply");
            break;
        case FrameAssembler::Outcome::Malformed:
            ++counters_.malformed;
            WriteLog(now, "request", heard_, "malformed, no reply");
            break;
        case FrameAssembler::Outcome::Request: ReplyTo(assembler_.GetRequest(), now, out); break;
        }
        // A 0x01 inside a frame (a service write's length byte) does not end what is heard.
        if (outcome != FrameAssembler::Outcome::Pending ||
            (byte == kFrameEndByte && !assembler_.InFrame()))
            heard_.clear();
    }
    return out;
}

std::string Responder::TakeDelayed(double now) {
    std::string out;
    while (!delayed_.empty() && delayed_.front().due <= now) {
        out += delayed_.front().bytes;
        delayed_.pop_front();
    }
    return out;
}

double Responder::NextDelayedDue() const {
    return delayed_.empty() ? std::numeric_limits<double>::infinity() : delayed_.front().due;
}

void Responder::ReplyTo(const Request &request, double now, std::string &out) {
    ++counters_.requests;
    if (!coordinator_.Accepts(request)) {
        ++counters_.notForUs;
        WriteLog(now, "request", heard_, "not for this coordinator, no reply");
        return;
    }
    if (random_.Chance(faults_.drop)) {
        ++counters_.dropped;
        WriteLog(now, "request", heard_, "dropped (fault), no reply");
        return;
    }
    WriteLog(now, "request", heard_);
    coordinator_.AdvanceTo(now);
    if (std::optional<std::string> text = coordinator_.TextAnswer(request)) {
        // The upgrade loader answers in its own text, not in a frame.
        ++counters_.answered;
        Send(std::move(*text), now, "upgrade loader started", now, out);
        return;
    }
    std::string frame = BuildReplyFrame(coordinator_.Answer(request, now), coordinator_.Letters());
    std::string note;
    if (random_.Chance(faults_.garble)) {
        GarbleOneCharacter(frame);
        ++counters_.garbled;
        note = "one character garbled (fault)";
    }
    if (random_.Chance(faults_.garbage)) {
        std::string noise;
        AddNoise(noise);
        frame.insert(0, noise);
        ++counters_.noisy;
        note += (note.empty() ? "" : ", ") + std::to_string(noise.size()) + " noise bytes first";
    }
    ++counters_.answered;
    // Replies leave in the order of their requests: once one is held back, the later ones
    // queue behind it.
    const bool holdBack = faults_.delay > 0 && random_.Chance(faults_.delayShare);
    if (holdBack || !delayed_.empty()) {
        const double due = holdBack ? now + faults_.delay : now;
        if (holdBack) {
            ++counters_.delayed;
            char held[48];
            std::snprintf(held, sizeof held, "held back %.3g s (fault)", faults_.delay);
            note += (note.empty() ? "" : ", ") + std::string(held);
        }
        WriteLog(now, "reply", frame, note);
        const double after = delayed_.empty() ? due : std::max(due, delayed_.back().due);
        delayed_.push_back({after, std::move(frame)});
        return;
    }
    WriteLog(now, "reply", frame, note);
    out += frame;
}

void Responder::ReplyToService(const ServiceRequest &request, double now, std::string &out) {
    ++counters_.service;
    if (!coordinator_.AcceptsService(request)) {
        ++counters_.notForUs;
        WriteLog(now, "service", heard_, "not for this coordinator, no reply");
        return;
    }
    ServiceAnswer answer = coordinator_.AnswerService(request);
    WriteLog(now, "service", heard_, answer.note);
    if (!answer.replies) return;
    ++counters_.serviceAnswered;
    Send(BuildServiceReply(request.address, answer.data), now + serviceTurnaround_, {}, now, out);
}

// Out at once, or at `due` through the queue of held-back replies; replies leave in the order
// of their requests, so once one waits the later ones queue behind it.
void Responder::Send(std::string bytes, double due, const std::string &note, double now,
                     std::string &out) {
    WriteLog(now, "reply", bytes, note);
    if (due <= now && delayed_.empty()) {
        out += bytes;
        return;
    }
    const double after = delayed_.empty() ? due : std::max(due, delayed_.back().due);
    delayed_.push_back({after, std::move(bytes)});
}

// Swaps one character of the text or checksum for another hexadecimal digit: the frame stays
// well-formed, so only the receiver's checks can catch it.
void Responder::GarbleOneCharacter(std::string &frame) {
    const std::size_t textLength = frame.size() - kFrameHeadLength - 1;
    char &target = frame[kFrameHeadLength + random_.Below(textLength)];
    char replacement = target;
    while (replacement == target)
        replacement = kHexDigits[random_.Below(kHexDigits.size())];
    target = replacement;
}

// Noise never holds the start byte 0x00 (nor the end byte), so a noisy reply is still readable
// by a receiver that skips everything before the start byte.
void Responder::AddNoise(std::string &out) {
    const std::size_t count = 1 + random_.Below(8);
    for (std::size_t i = 0; i < count; ++i)
        out += static_cast<char>(2 + random_.Below(254));
}

// Keeps the line's bytes for the log. Bytes before a frame's preamble (an echo probe, noise)
// are logged on their own when the frame starts.
void Responder::Hear(char byte, double now) {
    if (byte == kFrameStartByte) {
        std::size_t preamble = 0;
        while (preamble < 2 && preamble < heard_.size() &&
               heard_[heard_.size() - 1 - preamble] == kPreambleByte)
            ++preamble;
        if (heard_.size() > preamble) {
            WriteLog(now, "other", std::string_view(heard_).substr(0, heard_.size() - preamble),
                     "not in a frame");
            heard_.erase(0, heard_.size() - preamble);
        }
    }
    if (heard_.size() >= kMaxHeardBytes) heard_.erase(0, heard_.size() - kMaxHeardBytes + 1);
    heard_ += byte;
}

void Responder::WriteLog(double now, const char *what, std::string_view bytes,
                         std::string_view note) {
    if (!log_) return;
    char head[48];
    std::snprintf(head, sizeof head, "%10.3f  %-8s ", now, what);
    const std::string shown = WithholdPassword(bytes);
    std::string line = head + DescribeBytes(shown);
    if (shown.size() != bytes.size()) line += "  (service password withheld)";
    if (!note.empty()) {
        line += "  (";
        line += note;
        line += ')';
    }
    log_(line);
}

}  // namespace gkm724sim
