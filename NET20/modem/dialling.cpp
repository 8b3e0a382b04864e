// Dialling: the dial command, the wait panel with its gauge while the modem sets up the call,
// the user's break-off, and the modem's answer.
#include <array>
#include <cstdio>

#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"
#include "NET20/modem/line_waits.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

constexpr const char *kStatusDialling = "wybieram numer połączenia";
constexpr const char *kStatusWaiting = "oczekuję na połączenie";
constexpr const char *kStatusHangingUp = "rozłączam modem od lini telefonicznej";
constexpr const char *kDialFailureTitle = "Wystąpił błąd podczas wybierania numeru połaczenia.";
constexpr const char *kConnectedTitle = "Połączenie nawiązane.";
constexpr const char *kConnectedText = "Nawiązano połączenie z prędkością transmisji ";

// Gauge range when the modem does not tell how long it waits for the connection (S7): the
// common factory value.
constexpr int kUsualConnectWaitSeconds = 50;

// The answers that end a dial in failure, in the order they are tested, with the popup text.
struct DialFailure {
    std::string_view word;
    const char *text;
};
constexpr std::array<DialFailure, 3> kDialFailures = {{
    {"NO DIAL TONE", "Brak sygnału na lini telefonicznej."},
    {"NO CARRIER", "Brak odpowiedzi ze strony modemu o podanym numerze połączenia."},
    {"BUSY", "Połączenie o podanym numerze jest zajęte."},
}};
constexpr std::string_view kConnectWord = "CONNECT";

// The wait panel names its timer's callback; it is registered when the program starts, so the
// panel works whoever loads it (the connection attempt, or a program that dials itself).
constexpr CallbackEntry kCallbacks[] = {
    {"ObsEkrWybNr_Czas", ObsEkrWybNr_Czas},
};
const bool kCallbacksRegistered =
    RegisterCallbacks(kCallbacks, static_cast<int>(std::size(kCallbacks))) == 0;

// Keeps the gauge's timer running while the modem dials, and stops it on every way out.
class GaugeTimer {
public:
    explicit GaugeTimer(int panel) : panel_(panel) {}
    ~GaugeTimer() { Stop(); }
    GaugeTimer(const GaugeTimer &) = delete;
    GaugeTimer &operator=(const GaugeTimer &) = delete;

    void Start() {
        SetCtrlAttribute(panel_, EkrWybNr_Czas, ATTR_ENABLED, 1);
        running_ = true;
    }
    void Stop() {
        if (running_) {
            SetCtrlAttribute(panel_, EkrWybNr_Czas, ATTR_ENABLED, 0);
            running_ = false;
        }
    }

private:
    int panel_;
    bool running_ = false;
};

void PrepareWaitPanel(int panel, int connectWaitSeconds) {
    SetCtrlAttribute(panel, EkrWybNr_Postep, ATTR_MIN_VALUE, 0.0);
    SetCtrlAttribute(panel, EkrWybNr_Postep, ATTR_MAX_VALUE,
                     static_cast<double>(connectWaitSeconds));
    SetCtrlVal(panel, EkrWybNr_Postep, 0.0);
    SetCtrlAttribute(panel, EkrWybNr_Czas, ATTR_ENABLED, 0);
    SetCtrlVal(panel, EkrWybNr_Status, kStatusDialling);
}

// Reads back the modem's echo of the dial command, when the modem echoes.
char SkipDialEcho(const CommandText &command) {
    if (ModemEchoLokalne != 1) {
        return kDone;
    }
    std::array<char, KVNet20_Modem_DlRozkazu + 1> echo{};
    return KVNet20_ComRd(echo.data(), command.Length()) > 0 ? kDone : kNoAnswer;
}

// What the modem's answer says, by the word at its very beginning.
char InterpretAnswer(std::string_view answer) {
    for (const DialFailure &failure : kDialFailures) {
        if (BeginsWithWord(answer, failure.word)) {
            MessagePopup(kDialFailureTitle, failure.text);
            return kNoAnswer;
        }
    }
    if (!BeginsWithWord(answer, kConnectWord)) {
        return kDone;  // an answer that names no failure counts as connected
    }
    // "CONNECT 9600": the rate follows the word; without it the last rate stays.
    if (const auto rate = LeadingInteger(answer.substr(kConnectWord.size()), 0)) {
        ModemPredkoscPolaczenia = *rate;
    }
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), "%s%dbps.", kConnectedText, ModemPredkoscPolaczenia);
    MessagePopup(kConnectedTitle, text.data());
    return kDone;
}

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_WybierzNumer(int port, const char *number, char mode, int panel) {
    if (!ValidPort(port) || number == nullptr || (mode != 0 && mode != 1)) {
        return kBadArgument;
    }
    // "ATDT"/"ATDP", the number as entered, the carriage return; a number that does not fit the
    // driver's longest command is refused rather than cut.
    const CommandText command = CommandText(mode == 0 ? "ATDT" : "ATDP").Append(number).EndLine();
    if (command.Overflowed()) {
        return kBadArgument;
    }
    if (const char prepared = PreparePort(port, ModemCzasOczekiwania); prepared != kDone) {
        return prepared;
    }
    int connectWaitSeconds = kUsualConnectWaitSeconds;
    KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(port, &connectWaitSeconds);
    PrepareWaitPanel(panel, connectWaitSeconds);

    if (const char sent = SendCommand(command); sent != kDone) {
        return sent;
    }
    GaugeTimer gaugeTimer(panel);
    gaugeTimer.Start();
    SetCtrlVal(panel, EkrWybNr_Status, kStatusWaiting);
    WaitUntilSent(port);
    if (const char echoed = SkipDialEcho(command); echoed != kDone) {
        return echoed;
    }

    // Setting up a call takes the modem up to S7 seconds; the wait has no limit of its own and
    // ends with the modem's answer or the user's break-off.
    const bool brokenOff = WaitForInputOrBreakOff(port, panel, EkrWybNr_Przerwij);
    if (brokenOff) {
        SetCtrlVal(panel, EkrWybNr_Status, kStatusHangingUp);
        KVNet20_Modem_OdluzSluchawke(port);
    }
    gaugeTimer.Stop();
    if (brokenOff) {
        return kBrokenOff;
    }

    Answer answer;
    if (const char read = ReadAnswer(answer); read != kDone) {
        return read;
    }
    return InterpretAnswer(DropLeadingLineEnds(answer.Text()).substr(0, kWorkingCopyChars));
}

int ObsEkrWybNr_Czas(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_TIMER_TICK || control != EkrWybNr_Czas) {
        return 0;
    }
    double secondsWaited = 0.0;
    GetCtrlVal(panel, EkrWybNr_Postep, &secondsWaited);
    SetCtrlVal(panel, EkrWybNr_Postep, secondsWaited + 1.0);
    return 0;
}
