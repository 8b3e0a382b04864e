// A modem on a pseudo-terminal, inside the fuzzing process: a thread on the master side that
// answers every command line (the bytes up to a carriage return) with what the current target
// makes of it. Port `port` of the library opens the slave side through $KVNET_COM<port>.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gkm72fuzz {

// Gets one command line, carriage return included, and returns the bytes sent back.
using ModemAnswer = std::function<std::string(std::string_view commandLine)>;

// Starts the modem and opens the library's direct link on `port` to it (first call only), then
// makes `answer` the answer to every command line until the next call.
void AnswerModemCommandsWith(int port, ModemAnswer answer);

}  // namespace gkm72fuzz
