// The coordinator's own five commands, each its code and fields handed to the network's one
// command pattern.
#include <array>

#include "NET20/KVNet20.h"
#include "coordinator/GKM724.h"

namespace {

namespace code {
constexpr int kGetSizeOfFifo = 0x81;
constexpr int kGetRecord = 0x82;
constexpr int kSetPowerOnOff = 0x83;
constexpr int kReadLong = 0x84;
constexpr int kWriteLong = 0x85;
}  // namespace code

// The long write's reply comes after the coordinator has stored the value.
constexpr double kPauseAfterLongWrite = 0.01;

bool IsLongValueLetter(char letter) {
    return letter == 'A' || letter == 'B';
}

// The letter travels as its character code in two hex digits: 41 for A, 42 for B.
std::array<char, 2> LetterCode(char letter) {
    std::array<char, 2> digits{};
    KVNet20_FormatHex(static_cast<unsigned char>(letter), 2, digits.data());
    return digits;
}

}  // namespace

int GKM724_GetSizeOfFIFO(unsigned char address, int *recordCount) {
    const KVNet20_ReplyField reply[] = {KVNet20_HexReply(4, recordCount)};
    return KVNet20_RunCommand(address, code::kGetSizeOfFifo, nullptr, 0, reply, 1, 0.0);
}

int GKM724_GetRecord(unsigned char address, char *record) {
    // One read of the whole record, kept as it came: the record service decodes it.
    const KVNet20_ReplyField reply[] = {KVNet20_TextReply(GKM724_DlRekordu, record)};
    return KVNet20_RunCommand(address, code::kGetRecord, nullptr, 0, reply, 1, 0.0);
}

int GKM724_SendVIR721SetPowerOnOff(unsigned char address, int meterAddress, char state) {
    if (meterAddress < 0 || meterAddress > 0xFFFF) return KVNet20_CmdBadArgument;
    std::array<char, 4> meter{};
    KVNet20_FormatHex(static_cast<unsigned>(meterAddress), 4, meter.data());
    const KVNet20_RequestField request[] = {{meter.data(), 4}, {&state, 1}};
    return KVNet20_RunCommand(address, code::kSetPowerOnOff, request, 2, nullptr, 0, 0.0);
}

int GKM724_RdLLong(unsigned char address, char letter, long long *longValue) {
    if (!IsLongValueLetter(letter)) return KVNet20_CmdBadArgument;
    const std::array<char, 2> letterCode = LetterCode(letter);
    const KVNet20_RequestField request[] = {{letterCode.data(), 2}};
    const KVNet20_ReplyField reply[] = {KVNet20_HexReply(16, longValue)};
    return KVNet20_RunCommand(address, code::kReadLong, request, 1, reply, 1, 0.0);
}

int GKM724_WrLLong(unsigned char address, char letter, long long longValue) {
    if (!IsLongValueLetter(letter)) return KVNet20_CmdBadArgument;
    const std::array<char, 2> letterCode = LetterCode(letter);
    std::array<char, 16> value{};
    KVNet20_FormatHex(static_cast<unsigned long long>(longValue), 16, value.data());
    const KVNet20_RequestField request[] = {{letterCode.data(), 2}, {value.data(), 16}};
    return KVNet20_RunCommand(address, code::kWriteLong, request, 2, nullptr, 0,
                              kPauseAfterLongWrite);
}
