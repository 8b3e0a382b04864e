// The relay link's own operations on the link state, without a relay server: how a message is
// gathered and how a rebuilt reply is read.
#include <array>
#include <cstring>
#include <string>

#include "link_test_support.h"

namespace {

constexpr int kStaleError = 1234;  // a value no operation ever produces

class RelayLink : public CleanLinkState {
protected:
    void SetUp() override {
        CleanLinkState::SetUp();
        KVNet20_StanLacza.TypLacza = PolaczeniePrzezKVNetTCP;
    }

    // Puts `reply` (frame content) into the reply buffer as an exchange rebuilds it, with
    // bytes of `behind` after its end byte.
    static void PlaceReply(const std::string &reply, char behind = 0) {
        KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
        std::memset(link.TCP_BuforOdb, behind, sizeof link.TCP_BuforOdb);
        link.TCP_BuforOdb[0] = 0x00;
        std::memcpy(link.TCP_BuforOdb + 1, reply.data(), reply.size());
        link.TCP_BuforOdb[reply.size() + 1] = 0x01;
        link.TCP_IleOdb = static_cast<int>(reply.size()) + 2;
        link.TCP_PozycjaOdb = 0;
        link.BladLacza = 0;
    }

    static std::string Message() {
        const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
        return std::string(link.TCP_BuforNad + 5, static_cast<std::size_t>(link.TCP_IleNad - 5));
    }
};

TEST_F(RelayLink, MessageHoldsOnlyWhatFollowsTheStartByte) {
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_ComWrtByte(0xFF), 1);
    EXPECT_EQ(KVNet20_ComWrtByte(0xFF), 1);
    EXPECT_EQ(KVNet20_ComWrt("noise", 5), 5);
    EXPECT_EQ(KVNet20_ComWrtByte(0x00), 1);  // starts the message over: the above is gone
    EXPECT_EQ(KVNet20_ComWrt("2871", 4), 4);
    EXPECT_EQ(KVNet20_ComWrtByte('3'), 1);
    // Content bytes are not interpreted, whatever their value.
    EXPECT_EQ(KVNet20_ComWrt("5\xFF\x7F", 3), 3);
    EXPECT_EQ(Message(), "28713"
                         "5\xFF\x7F");
}

// A frame part over 1018 bytes keeps its first 1018; every byte past them is refused.
TEST_F(RelayLink, FramePartIsCutAt1018Bytes) {
    KVNet20_FlushOutQ();
    const std::string longFrame(1100, 'A');
    EXPECT_EQ(KVNet20_ComWrt(longFrame.data(), 1000), 1000);
    EXPECT_EQ(KVNet20_ComWrt("0123456789ABCDEFGHIJ", 20), 18);  // a short count
    EXPECT_EQ(KVNet20_ComWrt("x", 1), 0);
    EXPECT_EQ(KVNet20_ComWrtByte('y'), 0);
    EXPECT_EQ(KVNet20_StanLacza.TCP_IleNad, 1023);
    EXPECT_EQ(Message(), std::string(1000, 'A') + "0123456789ABCDEFGH");
    // Writing takes nothing but does not fail: the error is left as it was.
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
}

// The state record starts all zero: a write before anything emptied the message must not land
// in the header.
TEST_F(RelayLink, WriteBeforeTheFirstFlushStartsBehindTheHeader) {
    EXPECT_EQ(KVNet20_ComWrt("28", 2), 2);
    EXPECT_EQ(KVNet20_StanLacza.TCP_IleNad, 7);
    EXPECT_EQ(Message(), "28");
}

TEST_F(RelayLink, WithoutAConnectionTheEndByteSendsNothingAndFails) {
    KVNet20_FlushOutQ();
    KVNet20_ComWrt("28713503", 8);
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    // After the failed exchange every read delivers nothing until a flush clears the error.
    std::array<char, 8> text;
    text.fill('x');
    EXPECT_EQ(KVNet20_ComRd(text.data(), 4), 0);
    EXPECT_EQ(std::string(text.data(), 6), std::string(5, '\0') + "x");
    EXPECT_EQ(KVNet20_ComRdByte(), 0);
    EXPECT_EQ(KVNet20_ComRdTerm(text.data(), 4, '5'), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
}

// The end byte is never delivered by ComRd: a short read, and no error.
TEST_F(RelayLink, BlockReadsStopBeforeTheEndByte) {
    PlaceReply("712835000179");
    EXPECT_EQ(KVNet20_ComRdByte(), 0x00);
    std::array<char, 32> text{};
    EXPECT_EQ(KVNet20_ComRd(text.data(), 8), 8);
    EXPECT_STREQ(text.data(), "71283500");
    EXPECT_EQ(KVNet20_ComRd(text.data(), 20), 4);
    EXPECT_STREQ(text.data(), "0179");
    EXPECT_EQ(KVNet20_ComRd(text.data(), 2), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(KVNet20_ComRdByte(), 0x01);
    EXPECT_EQ(KVNet20_StanLacza.TCP_PozycjaOdb, 14);
}

// Byte reads go on past the reply as the buffer holds it, up to position 1024, where they time
// out and stay.
TEST_F(RelayLink, ByteReadsRunToPosition1024ThenTimeOut) {
    PlaceReply("0A", 'z');
    for (char expected : {'\0', '0', 'A', '\x01'})
        EXPECT_EQ(KVNet20_ComRdByte(), expected);
    for (int position = 4; position < 1024; ++position) {
        ASSERT_EQ(KVNet20_ComRdByte(), 'z') << position;
    }
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(KVNet20_ComRdByte(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
    EXPECT_EQ(KVNet20_StanLacza.TCP_PozycjaOdb, 1024);
    // A flush clears the error but not the position: the next read times out again.
    KVNet20_FlushInQ();
    EXPECT_EQ(KVNet20_ComRdByte(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
}

// Service frames flush the input after their end byte and only then read the reply.
TEST_F(RelayLink, InputFlushLeavesTheReplyReadable) {
    PlaceReply("2871");
    KVNet20_ComRdByte();
    KVNet20_StanLacza.BladLacza = kStaleError;
    EXPECT_EQ(KVNet20_FlushInQ(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    std::array<char, 8> text{};
    EXPECT_EQ(KVNet20_ComRd(text.data(), 4), 4);
    EXPECT_STREQ(text.data(), "2871");
}

TEST_F(RelayLink, QueueLengthsAreZeroAndLeaveTheError) {
    KVNet20_StanLacza.BladLacza = kStaleError;
    EXPECT_EQ(KVNet20_GetInQLen(), 0);
    EXPECT_EQ(KVNet20_GetOutQLen(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, kStaleError);
    EXPECT_EQ(KVNet20_FlushOutQ(), 0);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);
    EXPECT_EQ(KVNet20_StanLacza.TCP_IleNad, 5);
}

TEST_F(RelayLink, TerminatedReadTakesTheBytesBeforeTheTerminator) {
    PlaceReply("OK;rest");
    KVNet20_ComRdByte();
    std::array<char, 16> text{};
    EXPECT_EQ(KVNet20_ComRdTerm(text.data(), 10, ';'), 2);
    EXPECT_STREQ(text.data(), "OK");
    EXPECT_EQ(KVNet20_StanLacza.TCP_PozycjaOdb, 4);  // past the terminator

    // No terminator among `count` bytes: they are taken, as a serial read takes them.
    text.fill(0);
    EXPECT_EQ(KVNet20_ComRdTerm(text.data(), 3, ';'), 3);
    EXPECT_STREQ(text.data(), "res");
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, 0);

    // None before the end of the readable part: what is left, and a time-out.
    KVNet20_StanLacza.TCP_PozycjaOdb = 1020;
    EXPECT_EQ(KVNet20_ComRdTerm(text.data(), 10, ';'), 4);
    EXPECT_EQ(KVNet20_StanLacza.TCP_PozycjaOdb, 1024);
    EXPECT_EQ(KVNet20_StanLacza.BladLacza, -99);
}

// A failed exchange must not leave the previous reply behind for a read after a flush.
TEST_F(RelayLink, ExchangeWithoutAConnectionDropsTheEarlierReply) {
    PlaceReply("712835000179");
    KVNet20_FlushOutQ();
    KVNet20_ComWrt("28713503", 8);
    EXPECT_EQ(KVNet20_ComWrtByte(0x01), 0);
    KVNet20_FlushInQ();
    EXPECT_EQ(KVNet20_ComRdByte(), 0x00);
    std::array<char, 16> text{};
    EXPECT_EQ(KVNet20_ComRd(text.data(), 12), 0);
    EXPECT_STREQ(text.data(), "");
}

}  // namespace
