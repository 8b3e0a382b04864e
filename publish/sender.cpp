#include "publish/publish.h"

#include <algorithm>
#include <utility>

namespace publish {

namespace {

// A refused message's topic is named in its reason up to this many bytes: it may be the very
// thing that is too long.
constexpr std::size_t kTopicShownBytes = 80;

std::string Shown(const std::string &topic) {
    if (topic.size() <= kTopicShownBytes) return "\"" + topic + "\"";
    return "\"" + topic.substr(0, kTopicShownBytes) + "...\" (" + std::to_string(topic.size()) +
           " bytes)";
}

}  // namespace

Sender::Sender(std::unique_ptr<Spool> spool, SenderPort &port, int window)
    : spool_(std::move(spool)), port_(&port),
      window_(static_cast<std::size_t>(std::max(window, 1))) {}

bool Sender::Take(std::string_view topic, std::string_view payload) {
    if (!spool_->Append(topic, payload)) {
        ++notSpooled_;
        return false;
    }
    SendWhatMayGo();
    return true;
}

void Sender::SetStatus(std::string topic, std::string payload) {
    if (topic == statusTopic_ && payload == statusPayload_) {
        return;
    }
    statusTopic_ = std::move(topic);
    statusPayload_ = std::move(payload);
    statusSent_ = false;
    if (connected_) {
        SendStatus();
    }
}

void Sender::SetRetained(std::string topic, std::string payload) {
    Retained &entry = retained_[std::move(topic)];
    if (entry.payload == payload && (entry.sent || !connected_)) {
        return;
    }
    entry.payload = std::move(payload);
    entry.sent = false;
    if (connected_) {
        SendRetained();
    }
}

Sender::Changes Sender::Pump() {
    Changes changes;
    for (const MqttEvent &event : port_->TakeEvents()) {
        switch (event.kind) {
        case MqttEventKind::Connected:
            connected_ = true;
            changes.connected = true;
            // What was in flight on the old connection is sent again from the cursor; the
            // acknowledgements of that connection will not come.
            inFlight_.clear();
            held_.reset();
            spool_->RewindToAcknowledged();
            statusSent_ = false;
            for (auto &[topic, entry] : retained_) {
                entry.sent = false;
            }
            break;
        case MqttEventKind::Disconnected:
            connected_ = false;
            changes.disconnected = true;
            changes.reason = event.reason;
            break;
        case MqttEventKind::Acknowledged:
            Acknowledged(event.messageId);
            ++changes.acknowledged;
            break;
        case MqttEventKind::Message:
        case MqttEventKind::MessagesDropped:
            // The port's events are taken here alone: what came on a subscription is the
            // caller's, handed on as it came.
            changes.received.push_back(event);
            break;
        }
    }
    if (connected_ && !statusSent_) {
        SendStatus();
    }
    if (connected_) {
        SendRetained();
    }
    SendWhatMayGo();
    changes.setAside = std::exchange(setAsideUnsaid_, 0);
    changes.setAsideReason = std::exchange(setAsideReasonUnsaid_, {});
    return changes;
}

long Sender::Pending() const {
    return spool_->PendingEntries();
}

bool Sender::SpoolFull() const {
    return spool_->Full();
}

long Sender::SpoolBytes() const {
    return spool_->PendingBytes();
}

std::string Sender::SpoolError() const {
    return spool_->LastError();
}

void Sender::SendWhatMayGo() {
    // At most a window's worth is looked at in one call, so that a long run of refused messages
    // does not hold up the program's thread.
    for (std::size_t looked = 0; connected_ && inFlight_.size() < window_ && looked < window_;
         ++looked) {
        SpoolEntry entry;
        if (held_) {
            entry = std::move(*held_);
            held_.reset();
        } else if (!spool_->Next(&entry)) {
            return;
        }
        int messageId = 0;
        std::string why;
        switch (port_->Publish(entry.topic, entry.payload, false, &messageId, &why)) {
        case MQTT_OK: inFlight_.push_back({messageId, entry.end, false}); break;
        case MQTT_BAD_MESSAGE: PutAside(entry, why); break;
        case MQTT_NOT_CONNECTED:
        case MQTT_NOT_STARTED:
            // The connection went meanwhile: its Disconnected event is on its way, and the
            // next connection sends this one again from the cursor.
            connected_ = false;
            return;
        default:
            // A fault of the client that may pass (memory): tried again at the next call.
            held_ = std::move(entry);
            return;
        }
    }
}

void Sender::SendStatus() {
    if (statusTopic_.empty()) {
        return;
    }
    int messageId = 0;
    const int result = port_->Publish(statusTopic_, statusPayload_, true, &messageId, nullptr);
    // A refused status would be refused again at every try.
    statusSent_ = result == MQTT_OK || result == MQTT_BAD_MESSAGE;
}

void Sender::SendRetained() {
    for (auto &[topic, entry] : retained_) {
        if (entry.sent) {
            continue;
        }
        int messageId = 0;
        const int result = port_->Publish(topic, entry.payload, true, &messageId, nullptr);
        if (result == MQTT_NOT_CONNECTED || result == MQTT_NOT_STARTED) {
            return;  // the next connection sends them all
        }
        // A refused one would be refused again at every try; a passing fault is tried again at
        // the next pump.
        entry.sent = result == MQTT_OK || result == MQTT_BAD_MESSAGE;
    }
}

void Sender::PutAside(const SpoolEntry &entry, const std::string &why) {
    if (setAsideThrough_ < entry.end) {
        setAsideThrough_ = entry.end;
        ++setAside_;
        if (setAsideUnsaid_++ == 0) {
            setAsideReasonUnsaid_ = why + ", topic " + Shown(entry.topic);
        }
    }
    // In its place among the messages in flight, so that the cursor passes it only once those
    // before it are acknowledged.
    inFlight_.push_back({kSetAsideId, entry.end, true});
    MoveCursor();
}

void Sender::Acknowledged(int messageId) {
    const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                    [&](const Sent &m) { return m.messageId == messageId; });
    if (found == inFlight_.end()) {
        return;  // a retained message, or one of a connection that is gone
    }
    found->acknowledged = true;
    MoveCursor();
}

void Sender::MoveCursor() {
    // The cursor moves over what is acknowledged in order: a later message acknowledged before
    // an earlier one waits for it.
    SpoolPosition through{};
    bool moved = false;
    while (!inFlight_.empty() && inFlight_.front().acknowledged) {
        through = inFlight_.front().end;
        inFlight_.pop_front();
        moved = true;
    }
    if (moved) {
        spool_->Acknowledge(through);
    }
}

}  // namespace publish
