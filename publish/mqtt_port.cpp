// The sender's port on the run-time's MQTT client: each call is the client's own.
#include "publish/publish.h"

#include "platform/mqtt.h"

namespace publish {
namespace {

constexpr int kQosAtLeastOnce = 1;

class MqttPort final : public SenderPort {
public:
    int Publish(const std::string &topic, const std::string &payload, bool retain, int *messageId,
                std::string *why) override {
        return MqttPublish(topic, payload, kQosAtLeastOnce, retain, messageId, why);
    }
    std::vector<MqttEvent> TakeEvents() override { return MqttTakeEvents(); }
};

}  // namespace

SenderPort &MqttClientPort() {
    static MqttPort port;
    return port;
}

}  // namespace publish
