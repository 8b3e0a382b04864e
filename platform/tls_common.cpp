#include "platform/tls_common.h"

#include <openssl/err.h>

#include <arpa/inet.h>

namespace platform::detail {

std::string QueuedTlsReason(const char *fallback) {
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0)
        last = code;
    if (last == 0) return fallback;
    const char *reason = ERR_reason_error_string(last);
    if (reason != nullptr) return reason;
    char text[256];
    ERR_error_string_n(last, text, sizeof text);
    return text;
}

bool IsIpAddress(const std::string &host) {
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace platform::detail
