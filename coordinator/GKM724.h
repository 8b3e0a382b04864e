// GKM724: the commands of the GKM724 ZigBee coordinator beyond the standard ones that every
// instrument of the network answers (those are in NET20/KVNet20.h). The coordinator keeps the
// VIR721 meters' measurement records in a queue; the PC asks how many wait and fetches them one
// at a time, and can have a meter switched on or off.
//
// Each function is one command exchange over the open KVNet20 link and returns its result:
// 0 done, 1 argument out of range (nothing sent), 2 sending failed, 3 reply missing or wrong,
// any other value the coordinator's non-zero status. `address` is the coordinator's address on
// the network.
#pragma once

// A measurement record: hexadecimal text of exactly this many characters.
constexpr int GKM724_DlRekordu = 148;

namespace gkm724 {
// The coordinator's type code (KVNet20_PrzedstawSie) with the hardware version left out: a type
// code masked with kvnet20::wire::kTypeCodeModelMask is this for every GKM724 (0x0178 to 0x017F).
inline constexpr int kTypeCode = 0x0178;
}  // namespace gkm724

// Code 0x81: how many records wait in the queue (0 when it is empty).
int GKM724_GetSizeOfFIFO(unsigned char address, int *recordCount);
// Code 0x82: the next record of the queue, its 148 characters copied as they came into `record`
// (GKM724_DlRekordu + 1 bytes) and a NUL. On a failure other than 1 or 2 the buffer may already
// hold characters of a reply that was then refused: it must not be used.
int GKM724_GetRecord(unsigned char address, char *record);
// Code 0x83: switches the measuring of the meter at `meterAddress` (0..0xFFFF, the address its
// records carry) on (state '1') or off ('0'). The address and the state go out as two separate
// writes. A meter address outside 16 bits, or a state byte that would break the frame (00 or
// 01), gives 1.
int GKM724_SendVIR721SetPowerOnOff(unsigned char address, int meterAddress, char state);
// Codes 0x84 and 0x85: the coordinator's 64-bit values named by the letter 'A' or 'B' (another
// letter gives 1). The write waits 0.01 s after its request before it reads the reply.
int GKM724_RdLLong(unsigned char address, char letter, long long *longValue);
int GKM724_WrLLong(unsigned char address, char letter, long long longValue);
