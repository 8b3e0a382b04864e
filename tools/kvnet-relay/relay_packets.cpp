/*
 * Builds and splits packets made of a letter, four hexadecimal length digits and the content.
 * Received bytes gather in MessageReader, and each successful Next cuts one message off the front,
 * so a caller appends and then calls Next until it needs more. Both kinds of reply are built by
 * Packet.
 */
#include "relay_packets.h"

#include <cstdio>

namespace kvnetrelay {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Packet(char letter, std::string_view content) {
    char header[kHeaderLength + 1];
    std::snprintf(header, sizeof header, "%c%04X", letter,
                  static_cast<unsigned>(content.size() & 0xFFFF));
    std::string packet(header, kHeaderLength);
    packet.append(content);
    return packet;
}

}  // namespace

const char *Describe(RelayError error) {
    switch (error) {
    case RelayError::LineUnavailable: return "line unavailable";
    case RelayError::WriteFailed: return "write to the line failed";
    case RelayError::NoReply: return "no reply";
    case RelayError::IncompleteReply: return "reply incomplete";
    case RelayError::ReplyTooLong: return "reply too long";
    case RelayError::Refused: return "refused";
    case RelayError::NoRoom: return "no room";
    }
    return "error";
}

MessageReader::Outcome MessageReader::Next(std::string &content, std::string &why) {
    if (pending_.empty()) return Outcome::NeedMore;
    if (pending_[0] != wire::kRelayFrameLetter) {
        why = "unknown message letter";
        return Outcome::Malformed;
    }
    // Each length digit is checked as soon as it is there.
    std::size_t length = 0;
    // "b00" needs more, while "b0X" is malformed at once, without waiting for the remaining
    // digits.
    for (std::size_t i = 1; i < kHeaderLength && i < pending_.size(); ++i) {
        const int digit = HexDigitValue(pending_[i]);
        if (digit < 0) {
            why = "bad length digits";
            return Outcome::Malformed;
        }
        length = length * 16 + static_cast<std::size_t>(digit);
    }
    if (pending_.size() < kHeaderLength) return Outcome::NeedMore;
    // Checked before the content is waited for: "b03FB" announces 1019 bytes and is refused on its
    // header alone.
    if (length > kLongestFrame) {
        why = "length over 1018";
        return Outcome::Malformed;
    }
    if (pending_.size() < kHeaderLength + length) return Outcome::NeedMore;
    content.assign(pending_, kHeaderLength, length);
    // Bytes after this message stay as the start of the next.
    pending_.erase(0, kHeaderLength + length);
    return Outcome::Message;
}

std::string InstrumentReply(std::string_view content) {
    return Packet(wire::kRelayFrameLetter, content);
}

std::string ErrorReply(RelayError error) {
    // Four digits and the terminating null.
    char code[5];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(error));
    return Packet(wire::kRelayErrorLetter, code);
}

}  // namespace kvnetrelay
