#include "sim_core/record.h"

#include <bit>

#include "sim_core/hex_text.h"

namespace gkm724sim {

std::uint8_t status_flags_for(bool measuring, Gas gas) {
    return static_cast<std::uint8_t>((measuring ? kFlagMeasuring : 0) |
                                     (static_cast<unsigned>(gas) << kGasShift));
}

std::string encode_record(const Record &record, HexCase letters) {
    std::string text;
    text.reserve(kRecordLength);
    append_hex(text, record.format, 2, letters);
    append_hex(text, record.sequence, 2, letters);
    append_hex(text, record.serial_number, 16, letters);
    append_hex(text, record.short_address, 4, letters);
    text.append(22, '0');
    append_hex(text, record.battery_mv, 4, letters);
    append_hex(text, record.level, 2, letters);
    append_hex(text, record.temperature, 2, letters);
    text.append(4, '0');
    append_hex(text, record.status_flags, 2, letters);
    append_hex(text, record.time_data_code, 8, letters);
    for (const Sample &sample : record.samples) {
        append_hex(text, sample.byte, 2, letters);
        append_hex(text, std::bit_cast<std::uint32_t>(sample.value), 8, letters);
    }
    return text;
}

}  // namespace gkm724sim
