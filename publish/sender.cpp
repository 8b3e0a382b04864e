#include "publish/publish.h"

#include "platform/mqtt.h"

#include <algorithm>
#include <utility>

namespace publish {

namespace {

constexpr int kQosAtLeastOnce = 1;

}  // namespace

Sender::Sender(std::unique_ptr<Spool> spool, int window)
    : spool_(std::move(spool)), window_(static_cast<std::size_t>(std::max(window, 1))) {}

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

Sender::Changes Sender::Pump() {
    Changes changes;
    for (const MqttEvent &event : MqttTakeEvents()) {
        switch (event.kind) {
        case MqttEventKind::Connected:
            connected_ = true;
            changes.connected = true;
            // What was in flight on the old connection is sent again from the cursor; the
            // acknowledgements of that connection will not come.
            inFlight_.clear();
            spool_->RewindToAcknowledged();
            statusSent_ = false;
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
        }
    }
    if (connected_ && !statusSent_) {
        SendStatus();
    }
    SendWhatMayGo();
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
    SpoolEntry entry;
    while (connected_ && inFlight_.size() < window_ && spool_->Next(&entry)) {
        int messageId = 0;
        if (MqttPublish(entry.topic, entry.payload, kQosAtLeastOnce, false, &messageId) !=
            MQTT_OK) {
            // The connection went meanwhile: its Disconnected event is on its way, and the
            // next connection sends this one again from the cursor.
            connected_ = false;
            return;
        }
        inFlight_.push_back({messageId, entry.end, false});
    }
}

void Sender::SendStatus() {
    if (statusTopic_.empty()) {
        return;
    }
    int messageId = 0;
    statusSent_ =
        MqttPublish(statusTopic_, statusPayload_, kQosAtLeastOnce, true, &messageId) == MQTT_OK;
}

void Sender::Acknowledged(int messageId) {
    const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                    [&](const Sent &m) { return m.messageId == messageId; });
    if (found == inFlight_.end()) {
        return;  // the status message, or one of a connection that is gone
    }
    found->acknowledged = true;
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
