// Direct RS-232 link: each operation is the run-time's operation of the same name on the
// configured port, and leaves the run-time's last serial error in BladLacza, 0 included, so
// that callers can test the outcome of every single call. Opening the link opens the port at
// the network's line settings and probes it for an echo.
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
#include <string>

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

// Serial line of every instrument of the network: 38400 bit/s, 8N1, 1 KiB queues.
constexpr long kBaudRate = 38400;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kQueueSize = 1024;

// Nothing to tell the user here: the program says why a port did not open, from the run-time.
int SerialOpen(bool) {
    const KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    if (OpenComConfig(Port(), "", kBaudRate, PARITY_NONE, kDataBits, kStopBits, kQueueSize,
                      kQueueSize) < 0) {
        return -1;
    }
    // Past this point a failure leaves the port open; the caller gives up on the link anyway.
    if (SetComTime(Port(), link.CzasOczekiwaniaRS) < 0) return -1;
    if (KVNet20_SprawCzyJestEcho() != 0) return -1;
    lineLost = false;
    held = HeldFrame{};
    return 0;
}

int SerialReopen() {
    // The old descriptor goes first: a device that vanished and came back on the same path is a
    // new device, and the old one would only ever report a hang-up.
    CloseCom(Port());
    if (SerialOpen(false) != 0) {
        CloseCom(Port());
        return -1;
    }
    return 0;
}

int SerialClose() {
    return CloseCom(Port()) < 0 ? -1 : 0;
}

int SerialSetTimeOut(double seconds) {
    return SetComTime(Port(), seconds) < 0 ? -1 : 0;
}

// A pseudo-terminal named by its own number (/dev/pts/N, not through a link) whose other side
// is gone never comes back as the same line: its number goes to the next pseudo-terminal that
// anybody makes, and opening it would take another program's line. The simulator's --link, or
// a device's stable name, is the path to give for a line that may come back.
const char *SerialLostForGood() {
    if (ComPortDevice(Port()).rfind("/dev/pts/", 0) == 0 && SerialLost()) {
        return "a pseudo-terminal's number passes to the next one made";
    }
    return nullptr;
}

bool SerialDeviceMissing() {
    return !ComPortDeviceExists(Port());
}

}  // namespace

std::string SerialLinkName() {
    return ComPortDevice(Port()) + " (port " + std::to_string(Port()) + ")";
}

const char kSerialLossReason[] = "the device is gone or hung up";

const LinkBackend kSerialBackend = {
    .configWord = "PolaczenieBezposrednieRS",
    .open = SerialOpen,
    .reopen = SerialReopen,
    .close = SerialClose,
    .setTimeOut = SerialSetTimeOut,
    .comWrt = SerialComWrt,
    .comRd = SerialComRd,
    .comWrtByte = SerialComWrtByte,
    .comRdByte = SerialComRdByte,
    .flushInQ = SerialFlushInQ,
    .flushOutQ = SerialFlushOutQ,
    .comRdTerm = SerialComRdTerm,
    .getInQLen = SerialGetInQLen,
    .getOutQLen = SerialGetOutQLen,
    .lost = SerialLost,
    .lostForGood = SerialLostForGood,
    .deviceMissing = SerialDeviceMissing,
    .name = SerialLinkName,
    .lossReason = kSerialLossReason,
};

}  // namespace kvnet20
