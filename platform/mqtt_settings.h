// The checks MqttStart makes before any connection: the broker's URL taken apart, and the TLS
// files found and readable. Inside the run-time layer only.
#pragma once

#include <string>

#include "platform/mqtt.h"

namespace platform::detail {

// Where the client connects, and with what, once the settings have passed.
struct MqttEndpoint {
    bool tls = false;
    std::string host;  // an IPv6 address without its brackets
    int port = 0;
    // The TLS files as the operating system sees them (drive paths mapped); empty when not given.
    std::string caFile, certFile, keyFile;
};

// MQTT_OK and the endpoint, or MQTT_BAD_SETTINGS and the reason in words.
int CheckMqttSettings(const MqttSettings &settings, MqttEndpoint *endpoint, std::string *why);

}  // namespace platform::detail
