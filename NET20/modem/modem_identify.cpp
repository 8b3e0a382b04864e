// Identification: the modem's product type (first line of its "ATI3" answer), and the check that
// switches the command echo on and sees the modem answer. Both run on the port's time-out as it
// is, so they fit any caller's timing.
#include <algorithm>

#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"
#include "NET20/modem/line_waits.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

// A product type this short is most likely a garbled answer: worth a beep, still accepted.
constexpr std::size_t kShortestPlausibleProductType = 5;

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_Modem_PodProductType(int port, char *productType) {
    if (!ValidPort(port) || productType == nullptr) {
        return kBadArgument;
    }
    if (const char prepared = PreparePort(port, std::nullopt); prepared != kDone) {
        return prepared;
    }
    const CommandText command = CommandText("ATI3").EndLine();
    if (const char sent = SendCommand(command); sent != kDone) {
        return sent;
    }
    WaitUntilSent(port);
    Answer answer;
    if (const char read = ReadAnswer(answer); read != kDone) {
        return read;
    }
    // No "OK" is looked for: the first line is all that is wanted.
    const std::string_view firstLine = UpToCarriageReturn(
        DropLeadingLineEnds(WorkingCopy(answer.Text(), command.Length(), ModemEchoLokalne == 1)));
    CopyToBuffer(firstLine, productType, KVNet20_Modem_DlTekstu);
    if (firstLine.size() < kShortestPlausibleProductType) {
        CVI_Beep();
    }
    return kDone;
}

int KVNet20_IdentyfikujModem(int port, char *productType) {
    if (!ValidPort(port) || productType == nullptr) {
        return kBadArgument;
    }
    if (const char prepared = PreparePort(port, std::nullopt); prepared != kDone) {
        return prepared;
    }
    const CommandText command = CommandText("ATE1").EndLine();
    if (const char sent = SendCommand(command); sent != kDone) {
        return sent;
    }
    Answer answer;
    if (const char read = ReadAnswer(answer); read != kDone) {
        return read;
    }
    // Any answer means the modem heard "ATE1": from now on it echoes.
    ModemEchoLokalne = 1;
    // The "OK" must follow the echo of the command; an answer without echo does not count.
    std::string_view afterEcho = answer.Text();
    afterEcho.remove_prefix(std::min<std::size_t>(command.View().size(), afterEcho.size()));
    if (!ContainsOk(afterEcho)) {
        return kNoAnswer;
    }
    return KVNet20_Modem_PodProductType(port, productType);
}
