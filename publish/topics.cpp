// Topics of a station. Every part comes from a device or a setting, so each is checked: a '+',
// '#' or '/' in a serial would make a subscription pattern or another station's tree of it,
// and the broker would take such a publish as an error or, worse, as somebody else's record.

#include "publish/publish.h"

namespace publish {
namespace {

// Printable ASCII other than a blank and the three characters that mean something in a topic.
bool IsTopicLevel(std::string_view level) {
    if (level.empty()) {
        return false;
    }
    for (const char c : level) {
        if (c <= ' ' || c > '~' || c == '+' || c == '#' || c == '/') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsTopicPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.front() == '$') {
        return false;
    }
    for (std::size_t start = 0;;) {
        const std::size_t slash = prefix.find('/', start);
        if (!IsTopicLevel(prefix.substr(start, slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::string StatusTopic(std::string_view prefix, std::string_view coordinatorSerial) {
    if (!IsTopicPrefix(prefix) || !IsTopicLevel(coordinatorSerial)) {
        return {};
    }
    std::string topic(prefix);
    topic.append("/").append(coordinatorSerial).append("/status");
    return topic;
}

std::string RecordTopic(std::string_view prefix, const RecordFacts &facts) {
    if (!IsTopicPrefix(prefix) || !IsTopicLevel(facts.coordinatorSerial) ||
        !IsTopicLevel(facts.meterShortSerial)) {
        return {};
    }
    std::string topic(prefix);
    topic.append("/").append(facts.coordinatorSerial).append("/");
    topic.append(facts.meterShortSerial).append("/record");
    return topic;
}

namespace {

// "<prefix>/<coordinator>/<meter>" with every level checked, or "".
std::string MeterTopicBase(std::string_view prefix, std::string_view coordinatorSerial,
                           std::string_view meterShortSerial) {
    if (!IsTopicPrefix(prefix) || !IsTopicLevel(coordinatorSerial) ||
        !IsTopicLevel(meterShortSerial)) {
        return {};
    }
    std::string topic(prefix);
    topic.append("/").append(coordinatorSerial).append("/").append(meterShortSerial);
    return topic;
}

}  // namespace

std::string AlarmTopic(std::string_view prefix, std::string_view coordinatorSerial,
                       std::string_view meterShortSerial) {
    std::string topic = MeterTopicBase(prefix, coordinatorSerial, meterShortSerial);
    return topic.empty() ? topic : topic + "/alarm";
}

std::string AlarmAckTopic(std::string_view prefix, std::string_view coordinatorSerial,
                          std::string_view meterShortSerial) {
    std::string topic = MeterTopicBase(prefix, coordinatorSerial, meterShortSerial);
    return topic.empty() ? topic : topic + "/alarm/ack";
}

std::string AlarmEventsTopic(std::string_view prefix, std::string_view coordinatorSerial) {
    if (!IsTopicPrefix(prefix) || !IsTopicLevel(coordinatorSerial)) {
        return {};
    }
    std::string topic(prefix);
    topic.append("/").append(coordinatorSerial).append("/alarm-events");
    return topic;
}

}  // namespace publish
