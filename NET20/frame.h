// Inside the command frame: hexadecimal text, the checksum, reading the reply off the link, and
// the two halves of the command pattern (the request writer and the reply reader), which the
// public KVNet20_RunCommand joins and which commands that do not end in a reply frame use alone.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/wire.h"

namespace kvnet20::frame {

// The frame's bytes and fields, as the wire has them.
using wire::kChecksumLength;
using wire::kEndByte;
using wire::kFixedFieldsLength;
using wire::kPreambleByte;
using wire::kStartByte;

// Bytes the reply reader skips at most while it looks for a frame's 00 byte: the tail of an
// echo, the reply's preamble and some noise fit many times over. A line that keeps sending
// other bytes ends the wait here instead of holding the caller for as long as it talks.
constexpr int kMaxBytesBeforeStart = 2048;

// Value of one hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes 1..16 hex digits. False, and `value` untouched, when any character is not a digit.
bool DecodeHex(std::string_view digits, std::uint64_t &value);

// XOR of the character codes of `text`.
std::uint8_t XorOf(std::string_view text);

// Reads exactly `count` characters into `buffer` (count + 1 bytes: a NUL follows). False on a
// time-out, a link error or a short read.
bool ReadChars(char *buffer, int count);
// Reads two characters into `digits` (3 bytes) and decodes them as one byte. False when they
// did not come or are not hex digits.
bool ReadHexByte(std::array<char, 3> &digits, std::uint8_t &value);
// Reads and drops bytes up to and including the next 00 byte. False on a time-out or link
// error, or when kMaxBytesBeforeStart bytes went by without one.
bool SkipPastFrameStart();

// One request on its way: what the reply reader needs to know about it.
struct Exchange {
    unsigned char address = 0;
    int tag = 0;
    // The request text as sent, then its checksum digits and a NUL.
    std::array<char, KVNet20_MaxRequestText + kChecksumLength + 1> requestText{};
};

// Whether the fields can go out: no null pointers, no 00 or 01 bytes, and the whole text within
// KVNet20_MaxRequestText.
bool RequestFieldsValid(const KVNet20_RequestField *fields, int count);
// Whether each reply field has a destination and a width its kind can take.
bool ReplyFieldsValid(const KVNet20_ReplyField *fields, int count);

// Steps from the flush to the end byte: flush both queues, draw the tag, the request's first
// part, each field with a write of its own, its second part, end byte. 0, 2 or 3. The fields
// must be valid.
int SendRequest(Exchange &exchange, unsigned char address, int command,
                const KVNet20_RequestField *fields, int count);
// Steps from the fixed part of the reply to its end byte. 0, 3 or the instrument's status. The
// fields must be valid.
int ReceiveReply(const Exchange &exchange, const KVNet20_ReplyField *fields, int count);

}  // namespace kvnet20::frame
