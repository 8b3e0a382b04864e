// Direct RS-232 link: each operation is the run-time's operation of the same name on the
// configured port, and leaves the run-time's last serial error in BladLacza, 0 included, so
// that callers can test the outcome of every single call.
//
// A frame's writes go to the port together. A command writes its frame in five pieces or more
// (preamble, start byte, fixed fields, data fields, checksum, end byte), and a peer that wakes
// for every write it receives (a pseudo-terminal, a USB adapter's driver) then spends more on
// the wake-ups than on the rest of the exchange. So from an output flush, which every frame
// begins with, the writes are held and go out in one write with the frame's end byte, as the
// relay link hands a frame over whole. The bytes on the line are the same and in the same
// order: every other operation sends what is held before it reads or asks about the line, so
// nothing waits for an answer to bytes not yet sent; an output flush discards what is held, as
// it discards what waits in the port's queue. Writes outside a frame (the modem's commands) go
// out at once.
#include <array>
#include <cstring>

#include "NET20/KVNet20.h"
#include "NET20/link_backend.h"
#include "NET20/wire.h"
#include "platform/platform.h"

namespace kvnet20 {
namespace {

int Port() {
    return KVNet20_StanLacza.NrZlaczaRS;
}

// Set when the run-time said that the line is gone (a device unplugged, the other side hung
// up) or that the port is not open; only opening the link again clears it.
bool lineLost = false;

bool MeansLineLost(int error) {
    return error == RS232_LINE_GONE || error == RS232_PORT_NOT_OPEN;
}

// Passes a run-time result through after recording the run-time's error.
template <typename Result>
Result Recorded(Result result) {
    KVNet20_StanLacza.BladLacza = GetRs232Err();
    if (MeansLineLost(KVNet20_StanLacza.BladLacza)) lineLost = true;
    return result;
}

// The frame being written since the last output flush: room for the longest frame of the
// network (1016 text characters, checksum, preamble, start and end byte) and then some.
struct HeldFrame {
    bool holding = false;
    int count = 0;
    std::array<char, 1100> bytes{};
};
HeldFrame held;

// Writes what is held; `keepHolding` says whether later writes are held again. Returns the
// run-time's result of that write (the whole count, or fewer / an error with BladLacza set);
// with nothing held, the count 0 and BladLacza as it was.
int SendHeld(bool keepHolding) {
    held.holding = keepHolding;
    if (held.count == 0) return 0;
    const int count = held.count;
    held.count = 0;
    return Recorded(ComWrt(Port(), held.bytes.data(), count));
}

// Sends what is held before an operation that reads or asks about the line. False when that
// write failed: the operation then does not look at the line, the error stays in BladLacza.
bool SentBeforeLooking() {
    const int count = held.count;
    return SendHeld(false) == count;
}

bool Holds(int count) {
    return held.holding && count >= 0 && count <= static_cast<int>(held.bytes.size()) - held.count;
}

// Held bytes reach the port only at the frame's end, so a line that is gone would not show at
// the write that the caller checks (the echo probe of the link set-up among them). The first
// bytes held therefore ask the port, without waiting, whether its line is still there. False
// with the run-time's error in BladLacza when it is not.
bool LineThereForHolding() {
    if (held.count != 0) return true;
    if (CheckComLine(Port()) == RS232_OK) return true;
    Recorded(0);
    held.holding = false;
    return false;
}

int SerialComWrt(const char *buffer, int count) {
    if (buffer != nullptr && Holds(count)) {
        if (!LineThereForHolding()) return 0;
        std::memcpy(held.bytes.data() + held.count, buffer, static_cast<std::size_t>(count));
        held.count += count;
        KVNet20_StanLacza.BladLacza = 0;
        return count;
    }
    // Too much for a frame, or not a frame: what is held goes first, then this as it is.
    const int heldCount = held.count;
    if (SendHeld(false) != heldCount) return 0;
    return Recorded(ComWrt(Port(), buffer, count));
}

int SerialComWrtByte(int byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (Holds(1)) {
        if (!LineThereForHolding()) return 0;
        held.bytes[static_cast<std::size_t>(held.count++)] = static_cast<char>(value);
        if (value != wire::kEndByte) {
            KVNet20_StanLacza.BladLacza = 0;
            return 1;
        }
        // The frame is whole: it goes now. Its result is the end byte's own: 1 when it went,
        // else what the run-time said about the write.
        const int count = held.count;
        const int written = SendHeld(false);
        if (written == count) return 1;
        return written < 0 ? written : 0;
    }
    const int heldCount = held.count;
    if (SendHeld(false) != heldCount) return 0;
    return Recorded(ComWrtByte(Port(), byte));
}

int SerialComRd(char *buffer, int count) {
    if (!SentBeforeLooking()) return 0;
    return Recorded(ComRd(Port(), buffer, count));
}
// The byte, or the run-time's negative error, as one signed byte (-99: time-out).
signed char SerialComRdByte() {
    if (!SentBeforeLooking()) return static_cast<signed char>(KVNet20_StanLacza.BladLacza);
    return Recorded(static_cast<signed char>(ComRdByte(Port())));
}
// A flush that fails ends the holding: the command gives up, and whatever writes come next
// (another kind of caller, which may wait on the port itself) go out as they are made.
int SerialFlushInQ() {
    const int heldCount = held.count;
    if (SendHeld(held.holding) != heldCount) return KVNet20_StanLacza.BladLacza;
    const int result = Recorded(FlushInQ(Port()));
    held.holding = held.holding && KVNet20_StanLacza.BladLacza == 0;
    return result;
}
int SerialFlushOutQ() {
    held.count = 0;
    const int result = Recorded(FlushOutQ(Port()));
    held.holding = KVNet20_StanLacza.BladLacza == 0;
    return result;
}
int SerialComRdTerm(char *buffer, int count, int terminator) {
    if (!SentBeforeLooking()) return 0;
    return Recorded(ComRdTerm(Port(), buffer, count, terminator));
}
int SerialGetInQLen() {
    if (!SentBeforeLooking()) return KVNet20_StanLacza.BladLacza;
    return Recorded(GetInQLen(Port()));
}
int SerialGetOutQLen() {
    if (!SentBeforeLooking()) return KVNet20_StanLacza.BladLacza;
    return Recorded(GetOutQLen(Port()));
}

// Lost when an operation found the line gone, or when the port says so now: a line unplugged
// while nothing was sent shows without waiting for the next exchange.
bool SerialLost() {
    if (!lineLost && MeansLineLost(CheckComLine(Port()))) lineLost = true;
    return lineLost;
}

void SerialOpened() {
    lineLost = false;
    held = HeldFrame{};
}

}  // namespace

const LinkBackend kSerialBackend = {
    SerialComWrt,     SerialComRd,     SerialComWrtByte, SerialComRdByte,
    SerialFlushInQ,   SerialFlushOutQ, SerialComRdTerm,  SerialGetInQLen,
    SerialGetOutQLen, SerialLost,      SerialOpened,
};

}  // namespace kvnet20
