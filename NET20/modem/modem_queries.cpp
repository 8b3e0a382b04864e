// The query functions: one AT transaction each; on "OK" the value is taken from the answer after
// the echo and stored in the caller's variable, which keeps its value when no number is there.
#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"

namespace kvnet20::modem {
namespace {

// Register values are read from at most three characters.
constexpr int kRegisterDigits = 3;

// The answer to `command` with its echo skipped and its leading line ends dropped.
std::string_view ValueText(const Answer &answer, const CommandText &command) {
    return DropLeadingLineEnds(WorkingCopy(answer.Text(), command.Length(), ModemEchoLokalne == 1));
}

// Asks register `number` and hands its value to `store` when the answer carries one.
template <typename Store>
char QueryRegister(int port, int number, bool outArgumentGiven, Store store) {
    if (!ValidPort(port) || !outArgumentGiven) {
        return kBadArgument;
    }
    const CommandText command = CommandText("ATS").AppendDecimal(number).Append('?').EndLine();
    Answer answer;
    const char result = AtTransaction(port, 1, command, OkSearch::WholeAnswer, &answer);
    if (result == kDone) {
        if (const auto value = LeadingInteger(ValueText(answer, command), kRegisterDigits)) {
            store(*value);
        }
    }
    return result;
}

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_Modem_PodNrTelZPamieci(int port, char slot, char *number) {
    const int at = static_cast<signed char>(slot);
    if (!ValidPort(port) || at < 0 || at > 3 || number == nullptr) {
        return kBadArgument;
    }
    const CommandText command = CommandText("AT&Z").AppendDecimal(at).Append('?').EndLine();
    Answer answer;
    const char result = AtTransaction(port, 1, command, OkSearch::WorkingCopy, &answer);
    if (result == kDone) {
        CopyToBuffer(UpToCarriageReturn(ValueText(answer, command)), number,
                     KVNet20_Modem_DlTekstu);
    }
    return result;
}

char KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(int port, int *rings) {
    return QueryRegister(port, 0, rings != nullptr, [&](int value) { *rings = value; });
}

char KVNet20_Modem_PodZnakKoncaTransmisjiDanych(int port, char *character) {
    // The register holds the character's code; its low eight bits are the character.
    return QueryRegister(port, 2, character != nullptr,
                         [&](int value) { *character = static_cast<char>(value & 0xFF); });
}

char KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(int port, int *seconds) {
    return QueryRegister(port, 7, seconds != nullptr, [&](int value) { *seconds = value; });
}

char KVNet20_Modem_PodCzasTrwaniaPauzy(int port, int *seconds) {
    return QueryRegister(port, 8, seconds != nullptr, [&](int value) { *seconds = value; });
}

char KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(int port, double *seconds) {
    // The register counts tenths of a second.
    return QueryRegister(port, 10, seconds != nullptr, [&](int value) { *seconds = value / 10.0; });
}
