#include "sim_core/record.h"

#include <bit>

#include "sim_core/hex_text.h"

namespace gkm724sim {

std::uint8_t StatusFlagsFor(bool measuring, Gas gas) {
    return static_cast<std::uint8_t>((measuring ? kFlagMeasuring : 0) |
                                     (static_cast<unsigned>(gas) << kGasShift));
}

std::string EncodeRecord(const Record &record, HexCase letters) {
    std::string text;
    text.reserve(kRecordLength);
    AppendHex(text, record.format, 2, letters);
    AppendHex(text, record.sequence, 2, letters);
    AppendHex(text, record.serialNumber, 16, letters);
    AppendHex(text, record.shortAddress, 4, letters);
    text.append(22, '0');
    AppendHex(text, record.batteryMv, 4, letters);
    AppendHex(text, record.level, 2, letters);
    AppendHex(text, record.temperature, 2, letters);
    text.append(4, '0');
    AppendHex(text, record.statusFlags, 2, letters);
    AppendHex(text, record.timeDataCode, 8, letters);
    for (const Sample &sample : record.samples) {
        AppendHex(text, sample.byte, 2, letters);
        AppendHex(text, std::bit_cast<std::uint32_t>(sample.value), 8, letters);
    }
    return text;
}

}  // namespace gkm724sim
