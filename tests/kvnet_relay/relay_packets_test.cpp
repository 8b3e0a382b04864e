// The relay's core without I/O: splitting what a client sends into messages, the replies it
// sends back, and picking the instrument's reply out of the line's bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "relay_packets.h"
#include "reply_collector.h"

namespace {

using kvnetrelay::MessageReader;
using kvnetrelay::RelayError;
using kvnetrelay::ReplyCollector;
using Outcome = MessageReader::Outcome;

// Feeds `pieces` one after the other and returns the messages read, or "!" and the reason at
// the first malformed one.
std::vector<std::string> ReadAll(const std::vector<std::string> &pieces) {
    // One reader serves all the pieces, because a message cut between two of them is completed
    // only if the reader keeps the bytes of the earlier piece.
    MessageReader reader;
    std::vector<std::string> read;
    for (const std::string &piece : pieces) {
        reader.Append(piece);
        std::string content;
        std::string why;
        // One piece can end several messages or none, so the reader is drained until it asks for
        // more. An empty message is still a message: "b0000" adds an empty string to the result,
        // which differs from NeedMore.
        for (Outcome outcome; (outcome = reader.Next(content, why)) != Outcome::NeedMore;) {
            if (outcome == Outcome::Malformed) {
                read.push_back("!" + why);
                return read;
            }
            read.push_back(content);
        }
    }
    return read;
}

struct ReaderCase {
    const char *name;
    std::vector<std::string> pieces;
    std::vector<std::string> read;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Failures then show the case name instead of raw bytes.
void PrintTo(const ReaderCase &c, std::ostream *out) {
    *out << c.name;
}

class Messages : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Messages, AreSplitOrRefused) {
    EXPECT_EQ(ReadAll(GetParam().pieces), GetParam().read);
}

// 1018 is 03FA in hexadecimal, the largest length the reader accepts; 03FB is already refused.
const std::string kFrame1018(1018, '7');

// A message is the letter b, four hexadecimal digits for the length, then that many bytes: in
// "b000A2871350309" the digits 000A announce the ten bytes "2871350309". Strings that hold a zero
// byte are built with an explicit size, since a plain literal would end there: 8 is five header
// bytes and three of content.
INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(
        ReaderCase{"whole", {"b000A2871350309"}, {"2871350309"}},
        ReaderCase{"inPieces", {"b", "00", "0A28", "71350", "309"}, {"2871350309"}},
        ReaderCase{"threeInOnePiece", {"b0002ABb0000b0001Z"}, {"AB", "", "Z"}},
        ReaderCase{"lowerCaseDigits", {"b000a2871350309"}, {"2871350309"}},
        ReaderCase{"bytesAreNotInterpreted",
                   {std::string("b0003\x00\x01\xFF", 8)},
                   {std::string("\x00\x01\xFF", 3)}},
        ReaderCase{"longestFrame", {"b03FA" + kFrame1018}, {kFrame1018}},
        // Refused as soon as it shows, without waiting for the rest.
        ReaderCase{"unknownLetter", {"c"}, {"!unknown message letter"}},
        ReaderCase{"letterAfterAGoodMessage", {"b0001Ax0000"}, {"A", "!unknown message letter"}},
        ReaderCase{"badDigit", {"b0", "G"}, {"!bad length digits"}},
        ReaderCase{"signInDigits", {"b-001A"}, {"!bad length digits"}},
        ReaderCase{"lengthOver1018", {"b03FB"}, {"!length over 1018"}},
        ReaderCase{"lengthFFFF", {"bFFFF"}, {"!length over 1018"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RelayReplies, CarryTheirLengthAndCode) {
    // The reply has 14 characters, hence 000E.
    EXPECT_EQ(kvnetrelay::InstrumentReply("71283500017905"), "b000E71283500017905");
    EXPECT_EQ(kvnetrelay::InstrumentReply(""), "b0000");
    // Replies may be longer than the 1018 bytes allowed to a client's message: 1024 is 0400.
    EXPECT_EQ(kvnetrelay::InstrumentReply(std::string(1024, 'x')),
              "b0400" + std::string(1024, 'x'));
    // An error reply is the letter c, the length 0004 and a four-digit code as its content.
    EXPECT_EQ(kvnetrelay::ErrorReply(RelayError::LineUnavailable), "c00040001");
    EXPECT_EQ(kvnetrelay::ErrorReply(RelayError::ReplyTooLong), "c00040005");
}

// The line's bytes fed one at a time; the state after the last one, and the reply.
struct LineCase {
    const char *name;
    // Given to the collector beforehand, so that a frame equal to it counts as the echo and not as
    // the reply.
    std::string request;
    std::string line;
    ReplyCollector::State state;
    // Compared only when the expected state is Complete; other cases leave it empty.
    std::string reply;
};

void PrintTo(const LineCase &c, std::ostream *out) {
    *out << c.name;
}

class LineReplies : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReplies, AreCollectedBetweenStartAndEndByte) {
    ReplyCollector collector(GetParam().request);
    // Pushing goes on after the frame is complete, so later bytes must change neither the state
    // nor the reply.
    for (char byte : GetParam().line)
        collector.Push(byte);
    EXPECT_EQ(collector.GetState(), GetParam().state);
    if (GetParam().state == ReplyCollector::State::Complete) {
        EXPECT_EQ(collector.Reply(), GetParam().reply);
    }
}

using State = ReplyCollector::State;
const std::string kRequest = "2871350309";
const std::string kReply = "71283500017905";
// The frame starts at the zero byte and ends at 0x01; the two 0xFF bytes come before the start and
// are not part of the reply. The size 3 keeps the zero byte in the string.
const std::string kFramed = std::string("\xFF\xFF\x00", 3) + kReply + "\x01";

// In "restartedFrame" the bytes "7128" and the two 0xFF after them belong to the first frame,
// until the second zero byte discards them. After "onlyTheEcho" the collector is back in Waiting,
// while a missing end byte leaves it InFrame. A reply of 1024 bytes still completes; 1025 gives
// TooLong, and the end byte that follows does not alter that.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReplies,
    ::testing::Values(
        LineCase{"plain", kRequest, kFramed, State::Complete, kReply},
        LineCase{"noiseBefore", kRequest, "\x7F\x55noise" + kFramed, State::Complete, kReply},
        LineCase{"echoFirst", kRequest,
                 std::string("\xFF\xFF\x00", 3) + kRequest + "\x01" + kFramed, State::Complete,
                 kReply},
        // A start byte inside a frame begins a new frame: the cut-off one is dropped.
        LineCase{"restartedFrame", kRequest, std::string("\x00", 1) + "7128" + kFramed,
                 State::Complete, kReply},
        LineCase{"bytesAfterTheEndAreLeft", kRequest, kFramed + std::string("\x00zz\x01", 4),
                 State::Complete, kReply},
        LineCase{"nothingFramed", kRequest, "\xFF\xFF" + kReply, State::Waiting, ""},
        LineCase{"onlyTheEcho", kRequest, std::string("\x00", 1) + kRequest + "\x01",
                 State::Waiting, ""},
        LineCase{"noEndByte", kRequest, std::string("\x00", 1) + kReply, State::InFrame, ""},
        LineCase{"longestReply", kRequest, std::string("\x00", 1) + std::string(1024, 'L') + "\x01",
                 State::Complete, std::string(1024, 'L')},
        LineCase{"tooLong", kRequest, std::string("\x00", 1) + std::string(1025, 'L') + "\x01",
                 State::TooLong, ""}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
