#include "NET20/modem/at_transaction.h"

#include "NET20/KVNet20.h"
#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/line_waits.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

// Sends one command of a transaction and checks its answer (the port is already prepared).
char Exchange(int port, const CommandText &command, OkSearch okSearch, Answer &answer) {
    if (const char sent = SendCommand(command); sent != kDone) {
        return sent;
    }
    WaitUntilSent(port);
    if (const char read = ReadAnswer(answer); read != kDone) {
        return read;
    }
    const std::string_view searched =
        okSearch == OkSearch::WholeAnswer
            ? answer.Text()
            : WorkingCopy(answer.Text(), command.Length(), ModemEchoLokalne == 1);
    return ContainsOk(searched) ? kDone : kNoAnswer;
}

}  // namespace

bool ValidPort(int port) {
    return port >= 1 && port <= 4;
}

char PreparePort(int port, std::optional<double> timeOutSeconds) {
    if (timeOutSeconds && SetComTime(port, *timeOutSeconds) < 0) {
        return kNotSent;
    }
    if (FlushOutQ(port) < 0 || FlushInQ(port) < 0) {
        return kNotSent;
    }
    return kDone;
}

char SendCommand(const CommandText &command) {
    const std::string_view text = command.View();
    const int taken = KVNet20_ComWrt(text.data(), command.Length());
    if (taken < command.Length() || KVNet20_StanLacza.BladLacza != 0) {
        return kNotSent;
    }
    return kDone;
}

char ReadAnswer(Answer &answer) {
    // A read that ends by the time-out with some bytes is the usual end of an answer, so the
    // link error is not looked at here: only whether anything came.
    const int count = KVNet20_ComRd(answer.bytes.data(), kAnswerBytes);
    return count > 0 ? kDone : kNoAnswer;
}

char AtTransaction(int port, int factor, std::span<const CommandText> commands, OkSearch okSearch,
                   Answer *answer) {
    if (const char prepared = PreparePort(port, ModemCzasOczekiwania * factor); prepared != kDone) {
        return prepared;
    }
    Answer scratch;
    Answer &read = answer != nullptr ? *answer : scratch;
    for (const CommandText &command : commands) {
        read = Answer{};
        if (const char result = Exchange(port, command, okSearch, read); result != kDone) {
            return result;
        }
    }
    return kDone;
}

char AtTransaction(int port, int factor, const CommandText &command, OkSearch okSearch,
                   Answer *answer) {
    return AtTransaction(port, factor, std::span<const CommandText>(&command, 1), okSearch, answer);
}

}  // namespace kvnet20::modem
