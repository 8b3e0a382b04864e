// The exchanges that gkm724-sim --verbose logs: for each request the time it arrived, its
// command code and the bytes of the request and of the reply as they went on the line.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct LoggedExchange {
    double time = 0.0;     // seconds since the simulator started, when the request arrived
    int command = -1;      // the request's command code
    int requestBytes = 0;  // preamble to end byte
    int replyBytes = 0;    // 0 when the request got no reply
};

std::vector<LoggedExchange> ReadLoggedExchanges(const std::string &logPath);

}  // namespace bench
