#pragma once
// How a simulated modem behaves: its power-on state, how it answers a dial, and the faults a
// test may ask of it.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace modemsim {

struct ModemConfig {
    // Command echo at power-on (E1).
    bool echo = true;
    // Every answer (result words, query values, the product type) in lower case.
    bool lowerCase = false;
    // First line of the answer to ATI3.
    std::string productType = "GKM Modem 56K V.92 Fax";
    // The four stored telephone numbers (AT&Zn=...).
    std::array<std::string, 4> numbers{};
    // Power-on register values that differ from the usual ones (S0 0, S2 43 '+', S7 50, S8 2,
    // S10 14).
    std::map<int, int> registers;
    // What the modem answers a dial with, after `dialDelaySeconds`: answer lines separated by
    // '|' ("CONNECT 9600", "BUSY", "RING|NO CARRIER"). Empty: it never answers (until a command
    // arrives, which ends the dial).
    std::string dialOutcome = "CONNECT 9600";
    double dialDelaySeconds = 0.3;
    // Whether the escape sequence (S2 three times) in data mode brings the modem back to command
    // mode with "OK". Off: the modem ignores it.
    bool answerEscape = true;
    // Command lines beginning with one of these (any letter case, "AT" included) are refused
    // with ERROR and change nothing.
    std::vector<std::string> refused;
    // Command lines beginning with one of these get no answer at all and change nothing.
    std::vector<std::string> ignored;
    // Command lines beginning with the first text are answered with the second, byte for byte,
    // and change nothing.
    std::vector<std::pair<std::string, std::string>> scripted;
};

}  // namespace modemsim
