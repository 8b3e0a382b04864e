// An acknowledgement that came over the broker. Whoever the broker lets publish on the topic
// may have written it, so it is read strictly and every refusal says why: the station's
// journal and its operators see who acknowledged, and a name or a comment with control
// characters in it could forge lines of a log or a terminal.

#include "publish/publish.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace publish {
namespace {

using Json = nlohmann::json;

// A control character of C0, DEL, or of C1 (U+0080..U+009F, "\xC2\x80".."\xC2\x9F" in UTF-8).
// The text is valid UTF-8 already: the JSON parser refuses anything else.
bool HoldsControl(const std::string &text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

std::optional<AlarmAck> Refused(std::string *why, std::string reason) {
    if (why != nullptr) {
        *why = std::move(reason);
    }
    return std::nullopt;
}

// Checks one text field; empty when it passes, else the reason.
std::string TextProblem(const Json &value, const char *key, std::size_t longest) {
    const std::string name = std::string("\"") + key + "\"";
    if (!value.is_string()) {
        return name + " is not text";
    }
    const auto &text = value.get_ref<const std::string &>();
    if (text.size() > longest) {
        return name + " is " + std::to_string(text.size()) + " bytes long, more than " +
               std::to_string(longest);
    }
    if (HoldsControl(text)) {
        return name + " holds a control character";
    }
    return {};
}

}  // namespace

std::optional<AlarmAck> ParseAlarmAck(std::string_view payload, std::string *why) {
    if (payload.size() > kLargestAlarmAck) {
        return Refused(why, "the acknowledgement is " + std::to_string(payload.size()) +
                                " bytes long, more than " + std::to_string(kLargestAlarmAck));
    }
    // No exceptions: a payload that is not JSON gives a discarded value.
    const Json message = Json::parse(payload, nullptr, false);
    if (message.is_discarded()) {
        return Refused(why, "the acknowledgement is not JSON (or not UTF-8)");
    }
    if (!message.is_object()) {
        return Refused(why, "the acknowledgement is not a JSON object");
    }
    for (const auto &[key, value] : message.items()) {
        if (key != "by" && key != "comment") {
            return Refused(why, "the acknowledgement holds \"" + key.substr(0, 32) +
                                    "\", which is neither \"by\" nor \"comment\"");
        }
    }
    const auto by = message.find("by");
    if (by == message.end()) {
        return Refused(why, "the acknowledgement says nobody \"by\"");
    }
    if (std::string problem = TextProblem(*by, "by", kLongestAckBy); !problem.empty()) {
        return Refused(why, problem);
    }
    AlarmAck ack;
    ack.by = by->get<std::string>();
    if (ack.by.empty()) {
        return Refused(why, "\"by\" is empty");
    }
    if (const auto comment = message.find("comment"); comment != message.end()) {
        if (std::string problem = TextProblem(*comment, "comment", kLongestAckComment);
            !problem.empty()) {
            return Refused(why, problem);
        }
        ack.comment = comment->get<std::string>();
    }
    return ack;
}

}  // namespace publish
