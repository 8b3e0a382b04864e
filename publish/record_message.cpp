// The JSON of a record and of the station's status, written by nlohmann-json: its escaping is
// right for quotes, backslashes and control characters, and every text is made UTF-8 first
// (labels come from the maker's files in its 8-bit code page).

#include "publish/publish.h"

#include "narzed/KVNarzed.h"
#include "platform/text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace publish {
namespace {

// Keys in the order the header lists them, for a reader who looks at the raw message.
using Json = nlohmann::ordered_json;

// The sample as the data files write it: the float rounded to a tenth by the family's rule,
// then as the number that text reads as, so the JSON shows "785.1" and not 785.0999755859375.
// A sample that is no number (NaN, an infinity) is null: JSON has no word for it, and 0.0 would
// pass for a measurement.
Json OneDecimalNumber(float sample) {
    if (!std::isfinite(sample)) {
        return nullptr;
    }
    char text[kKVNarzedOneDecimalTextSize];
    const int length = KVNarzed_OneDecimalText(static_cast<double>(sample), text);
    double number = 0.0;
    std::from_chars(text, text + length, number);
    return number;
}

// The program's average; when a sample that is no number made it none, the average of the
// samples that are numbers, so that one bad sample does not hide the other seven. Null when no
// sample is a number.
Json Average(const RecordFacts &facts) {
    if (std::isfinite(facts.average)) {
        return facts.average;
    }
    double sum = 0.0;
    int numbers = 0;
    for (const float sample : facts.samples) {
        if (std::isfinite(sample)) {
            sum += static_cast<double>(sample);
            ++numbers;
        }
    }
    return numbers > 0 ? Json(sum / numbers) : Json(nullptr);
}

std::string Dump(const Json &message) {
    // No indent: one line. The texts are UTF-8 already; `replace` only guards against a byte
    // that got past that, which would otherwise throw.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string RecordMessage(const RecordFacts &facts) {
    Json samples = Json::array();
    for (const float sample : facts.samples) {
        samples.push_back(OneDecimalNumber(sample));
    }
    Json message;
    message["coordinator"] = TextAsUtf8(facts.coordinatorSerial);
    message["meter"] = TextAsUtf8(facts.meterSerial);
    message["meter_short"] = TextAsUtf8(facts.meterShortSerial);
    message["label"] = TextAsUtf8(facts.label);
    message["address"] = facts.address;
    message["gas"] = TextAsUtf8(facts.gas);
    message["level"] = facts.level;
    message["measuring"] = facts.measuring;
    message["time"] = IsoUtcText(facts.time);
    message["time_code"] = facts.timeCode;
    message["samples"] = std::move(samples);
    message["average"] = Average(facts);
    return Dump(message);
}

std::string StatusMessage(bool online, std::string_view lineState) {
    Json message;
    message["state"] = online ? "online" : "offline";
    message["line"] = TextAsUtf8(lineState);
    return Dump(message);
}

}  // namespace publish
