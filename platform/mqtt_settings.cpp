#include "platform/mqtt_settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/private_file.h"

namespace platform::detail {

namespace {

constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Splits "scheme://host[:port]" into its parts; the reason in words when it does not fit.
bool ParseUrl(const std::string &url, MqttEndpoint *endpoint, std::string *why) {
    const std::size_t separator = url.find("://");
    if (separator == std::string::npos) {
        *why = Quoted(url) + " is not a broker URL: use mqtt://host[:port] or mqtts://host[:port]";
        return false;
    }
    const std::string scheme = url.substr(0, separator);
    if (scheme != "mqtt" && scheme != "mqtts") {
        *why = "unknown scheme " + Quoted(scheme) + ": use mqtt:// or mqtts://";
        return false;
    }
    endpoint->tls = scheme == "mqtts";
    std::string_view rest = std::string_view(url).substr(separator + 3);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    std::string_view host;
    std::string_view port;
    bool portGiven = false;
    if (rest.starts_with('[')) {  // [IPv6 address]
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            *why = "no closing \"]\" after the address in " + Quoted(url);
            return false;
        }
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            *why = "unexpected " + Quoted(rest) + " after the host in " + Quoted(url);
            return false;
        }
        portGiven = !rest.empty();
        if (portGiven) port = rest.substr(1);
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        portGiven = colon != std::string_view::npos;
        if (portGiven) port = rest.substr(colon + 1);
    }
    if (host.empty()) {
        *why = "no host in " + Quoted(url);
        return false;
    }
    if (host.find_first_of("/?#@ ") != std::string_view::npos) {
        *why = "unexpected characters in the host of " + Quoted(url) +
               ": use mqtt://host[:port] or mqtts://host[:port]";
        return false;
    }
    endpoint->host = std::string(host);
    endpoint->port = endpoint->tls ? kTlsPort : kPlainPort;
    if (!portGiven) return true;
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 ||
        number > 65535) {
        *why = "bad port " + Quoted(port) + " in " + Quoted(url) + ": use 1 to 65535";
        return false;
    }
    endpoint->port = number;
    return true;
}

// The file as the system sees it into *mapped, when it can be read; else the reason in words,
// naming the file as the settings do.
bool CheckReadable(const char *what, const std::string &path, std::string *mapped,
                   std::string *why) {
    if (path.empty()) return true;
    *mapped = MapPath(path);
    std::FILE *file = std::fopen(mapped->c_str(), "rb");
    if (file == nullptr) {
        *why = std::string(what) + " " + Quoted(path) + " cannot be read: " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

int CheckMqttSettings(const MqttSettings &settings, MqttEndpoint *endpoint, std::string *why) {
    MqttEndpoint checked;
    if (!ParseUrl(settings.url, &checked, why)) return MQTT_BAD_SETTINGS;
    const bool anyTlsFile =
        !settings.caFile.empty() || !settings.certFile.empty() || !settings.keyFile.empty();
    if (anyTlsFile && !checked.tls) {
        // Certificates set up and a plain connection asked for: more likely a slip than a wish to
        // send in the clear.
        *why = "TLS files are given but " + Quoted(settings.url) + " is not TLS: use mqtts://";
        return MQTT_BAD_SETTINGS;
    }
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        *why = settings.certFile.empty() ? "a client key needs its certificate file"
                                         : "a client certificate needs its key file";
        return MQTT_BAD_SETTINGS;
    }
    if (!CheckReadable("CA file", settings.caFile, &checked.caFile, why) ||
        !CheckReadable("client certificate", settings.certFile, &checked.certFile, why) ||
        !CheckReadable("client key", settings.keyFile, &checked.keyFile, why)) {
        return MQTT_BAD_SETTINGS;
    }
    // The key is held to the rule the password file is held to: private, or refused.
    if (!settings.keyFile.empty() && !PrivateToOwner("client key", settings.keyFile, why)) {
        return MQTT_BAD_SETTINGS;
    }
    if (!settings.password.empty() && settings.user.empty()) {
        *why = "a password needs a user name";
        return MQTT_BAD_SETTINGS;
    }
    if (settings.keepAliveSeconds < 5 || settings.keepAliveSeconds > 65535) {
        *why = "keep-alive of " + std::to_string(settings.keepAliveSeconds) + " s: use 5 to 65535";
        return MQTT_BAD_SETTINGS;
    }
    *endpoint = std::move(checked);
    return MQTT_OK;
}

}  // namespace platform::detail
