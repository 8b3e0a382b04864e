// The AT transaction: the one request-and-answer pattern of every settings and query function.
// The port gets its time-out and empty queues, the command goes out whole, the driver waits
// until it has left the port, reads one answer and looks for "OK" in it. The steps are also
// offered one by one for the identification and dialling, which order them their own way.
#pragma once

#include <optional>
#include <span>

#include "NET20/modem/answer_text.h"
#include "NET20/modem/command_text.h"

namespace kvnet20::modem {

// Result codes of the driver's functions.
enum Result : char {
    kDone = 0,
    kBadArgument = 1,
    kNotSent = 2,
    kNoAnswer = 3,
    kBrokenOff = 4,
};

// The serial ports the driver accepts.
bool ValidPort(int port);

// Where the "OK" of an answer must lie.
enum class OkSearch {
    WholeAnswer,  // anywhere in the bytes read
    WorkingCopy,  // within the 50 characters after the echo (the telephone-number commands)
};

// Runs `commands` in turn on a port prepared once with the time-out ModemCzasOczekiwania times
// `factor`: each is sent, its answer read and searched for "OK"; the first that fails ends the
// run with its result. `answer`, when given, keeps the last answer read.
char AtTransaction(int port, int factor, std::span<const CommandText> commands,
                   OkSearch okSearch = OkSearch::WholeAnswer, Answer *answer = nullptr);
char AtTransaction(int port, int factor, const CommandText &command,
                   OkSearch okSearch = OkSearch::WholeAnswer, Answer *answer = nullptr);

// The steps. Each returns kDone or the result its failure gives.
// Sets the port's time-out (when one is given), then empties its output and input queues.
char PreparePort(int port, std::optional<double> timeOutSeconds);
// Writes the whole command through the link.
char SendCommand(const CommandText &command);
// Reads one answer of up to 100 bytes within the port's time-out.
char ReadAnswer(Answer &answer);

}  // namespace kvnet20::modem
