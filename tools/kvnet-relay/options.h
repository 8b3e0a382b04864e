#pragma once
// Command line of kvnet-relay.
#include <string>

struct Options {
    std::string listen_host = "127.0.0.1";   // loopback unless asked otherwise
    int listen_port = 66;                    // the relay port the library uses by default
    std::string device_path;                 // the serial line to the instruments
    int timeout_ms = 1000;                   // for the reply, from the end of the request
    bool verbose = false;
};

enum class ParseOutcome { Run, Help, Error };

// Fills `options` from the command line; on Error, `error` says what is wrong.
ParseOutcome ParseOptions(int argc, char **argv, Options &options, std::string &error);

const char *UsageText();
