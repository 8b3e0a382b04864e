#pragma once
// The instrument's service side, reached by the service frames: a service password that
// unlocks writing, and a table of 65536 input/output bytes that can be read at any time and
// written while unlocked.
//
// What it answers, by function letter (a request it does not answer gets no reply at all, which
// is how the PC learns of a refusal: the service reply has no status):
//   D  the password as data: right, the writes are unlocked; wrong, they are locked again and
//      there is no reply
//   E  locks the writes again
//   H  nothing to do (a probe)
//   F  first (4 hex digits), count (2): the count bytes from first, 2 hex digits each
//   G  first, count, then count values of 2 hex digits: written, when unlocked
// A count of 0, a block that runs past the end of the table, data of the wrong length or with
// other characters than hexadecimal digits get no reply either.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_core/frame.h"
#include "sim_core/hex_text.h"

namespace gkm724sim {

inline constexpr std::size_t kInputOutputCount = 0x10000;
inline constexpr const char *kDefaultServicePassword = "MarqoLuvi";

struct ServiceAnswer {
    bool replies = false;
    std::string data;  // reply data (only a read has any)
    std::string note;  // for the log: what was done or why there is no reply
};

class ServiceArea {
public:
    // The table starts with each byte holding the low byte of its own number.
    explicit ServiceArea(std::string password);

    ServiceAnswer Answer(const ServiceRequest &request, HexCase letters);

    bool Unlocked() const { return unlocked_; }
    std::uint8_t ByteAt(std::size_t number) const { return table_[number % kInputOutputCount]; }

private:
    ServiceAnswer ReadBlock(std::string_view data, HexCase letters) const;
    ServiceAnswer WriteBlock(std::string_view data);

    std::string password_;
    bool unlocked_ = false;
    std::vector<std::uint8_t> table_;  // kInputOutputCount bytes, on the heap
};

// The service reply as it goes on the line: 00, the address byte, the data, the length byte, 01.
std::string BuildServiceReply(std::uint8_t address, std::string_view data);

}  // namespace gkm724sim
