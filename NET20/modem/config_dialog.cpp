// The modem configuration dialog. At opening it sends the settings the user left last time to
// whatever modem is attached and shows what the modem reports; while open, every change of a
// control goes to the modem at once and every refusal is reported in a popup.
#include <array>

#include "NET20/modem/KVNet20Modem.h"
#include "NET20/modem/at_transaction.h"
#include "NET20/modem/modem_panels.h"
#include "platform/platform.h"

namespace kvnet20::modem {
namespace {

constexpr const char *kFailureTitle = "Wystąpił błąd.";
constexpr const char *kNoNumber = "brak numeru";
constexpr const char *kNotAvailable = "nie dostępny";
constexpr const char *kNumberPromptTitle = "Podaj nowy numer telefonu.";
constexpr const char *kNumberPromptText = "Wpisz";
constexpr const char *kNumberNotStored =
    "Nowy numer telefonu nie został zapisany w pamięci modemu.";
constexpr const char *kDisturbanceFailure =
    "Rozkaz zapisu maksymalnego czasu trwania zakłóceń na łączu wykonany niepoprawnie.";
constexpr const char *kCheckOnFailure =
    "Rozkaz odblokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie.";
constexpr const char *kCheckOffFailure =
    "Rozkaz zablokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie.";
// The list of stored numbers holds one item per slot, in slot order.
constexpr int kNumberSlots = 4;
constexpr int kNumberPromptLength = 50;
// Register S10 at 255 (25.5 s) means: the modem does not check line disturbances.
constexpr double kCheckSwitchedOff = 25.5;

// The settings the dialog sends or shows, kept between openings (the echo flags and the escape
// character are the driver's own variables).
struct DialogSettings {
    char startProfile = 0;
    char serialRateMode = 0;
    char lowestRate = 0;
    char highestRate = 0;
    int rings = 0;
    int connectWaitSeconds = 0;
    int pauseSeconds = 0;
    double disturbanceSeconds = 0.0;
    int disturbanceCheck = 0;
};
DialogSettings settings;

// A selector or switch whose value goes to the modem through a settings function.
struct CharSetting {
    int control;
    char *variable;
    char (*send)(int port, char value);
    const char *failure;
};
// In the order the dialog sends them at opening; the fixed settings go between the echoes and
// the rest.
constexpr std::size_t kEchoSettings = 2;
const std::array<CharSetting, 6> kCharSettings = {{
    {EkrKonfModemu_Echo, &ModemEchoLokalne, KVNet20_Modem_LocalEcho,
     "Zapis aktywności echa lokalnego niepoprawny."},
    {EkrKonfModemu_EchoDanych, &ModemEchoLokalneDanych, KVNet20_Modem_LocalEchoDanych,
     "Zapis aktywności echa lokalnego danych niepoprawny."},
    {EkrKonfModemu_KonfStartowa, &settings.startProfile, KVNet20_Modem_ZapKonfiguracjeStartowa,
     "Zapis konfiguracji startowej niepoprawny."},
    {EkrKonfModemu_TrybPredkosciRS, &settings.serialRateMode, KVNet20_Modem_ZapTrybUstPredkosciRS,
     "Zapis trybu ustanawiania prędkości na łączu RS wykonany niepoprawnie."},
    {EkrKonfModemu_MinPredkosc, &settings.lowestRate, KVNet20_Modem_MinPredNaLaczuTelefon,
     "Zapis minimalnej prędkości połączenia wykonany niepoprawnie."},
    {EkrKonfModemu_MaxPredkosc, &settings.highestRate, KVNet20_Modem_MaxPredNaLaczuTelefon,
     "Zapis maksymalnej prędkości połączenia wykonany niepoprawnie."},
}};

// A numeric register control.
struct RegisterSetting {
    int control;
    int *variable;
    char (*send)(int port, int value);
    char (*query)(int port, int *value);
    const char *failure;
};
const std::array<RegisterSetting, 3> kRegisterSettings = {{
    {EkrKonfModemu_Sygnaly, &settings.rings, KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach,
     KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach,
     "Rozkaz zapisu ilości sygnałów przy odbieraniu połączenia wykonany niepoprawnie."},
    {EkrKonfModemu_CzasNaPolaczenie, &settings.connectWaitSeconds,
     KVNet20_Modem_ZapCzasOczekiwaniaNaPolaczenie, KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie,
     "Rozkaz zapisu czasu oczekiwania na połączenie wykonany niepoprawnie."},
    {EkrKonfModemu_CzasPauzy, &settings.pauseSeconds, KVNet20_Modem_ZapCzasTrwaniaPauzy,
     KVNet20_Modem_PodCzasTrwaniaPauzy, "Rozkaz zapisu czasu trwania pauzy wykonany niepoprawnie."},
}};

// A button that runs one command, with the value of a selector (or a fixed value).
struct ButtonCommand {
    int control;
    int selector;  // 0: the fixed value is sent
    char fixedValue;
    char (*send)(int port, char value);
    const char *failure;
};
const std::array<ButtonCommand, 4> kButtonCommands = {{
    {EkrKonfModemu_Resetuj, EkrKonfModemu_Profil, 0, KVNet20_ResetujModem,
     "Rozkaz resetowania wykonany niepoprawnie."},
    {EkrKonfModemu_Testuj, EkrKonfModemu_Test, 0, KVNet20_Modem_Testuj,
     "Rozkaz testowania wykonany niepoprawnie."},
    {EkrKonfModemu_ZapiszKonf0, 0, 0, KVNet20_Modem_ZapUstDoKonfUzytkownika,
     "Zapis ustawień do konfiguracji użytkownika nr0 wykonany niepoprawnie."},
    {EkrKonfModemu_ZapiszKonf1, 0, 1, KVNet20_Modem_ZapUstDoKonfUzytkownika,
     "Zapis ustawień do konfiguracji użytkownika nr1 wykonany niepoprawnie."},
}};

void ReportFailure(char result, const char *text) {
    if (result != kDone) {
        MessagePopup(kFailureTitle, text);
    }
}

char SendCharSetting(int port, int panel, const CharSetting &setting) {
    *setting.variable = ReadCharControl(panel, setting.control);
    return setting.send(port, *setting.variable);
}

// The settings recalled from the last use go to the modem; refusals are not reported here.
void SendRecalledSettings(int port, int panel) {
    for (std::size_t i = 0; i < kCharSettings.size(); ++i) {
        if (i == kEchoSettings) {
            KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(port);
        }
        SendCharSetting(port, panel, kCharSettings[i]);
    }
}

void ShowDisturbanceCheck(int panel) {
    if (settings.disturbanceSeconds == kCheckSwitchedOff) {
        settings.disturbanceCheck = 0;
        SetCtrlAttribute(panel, EkrKonfModemu_MaxCzasZaklocen, ATTR_DIMMED, 1);
    } else {
        settings.disturbanceCheck = 1;
        SetCtrlAttribute(panel, EkrKonfModemu_MaxCzasZaklocen, ATTR_DIMMED, 0);
        SetCtrlVal(panel, EkrKonfModemu_MaxCzasZaklocen, settings.disturbanceSeconds);
    }
    SetCtrlVal(panel, EkrKonfModemu_KontrolaZaklocen, settings.disturbanceCheck);
}

// What the modem holds now. A query that fails leaves its variable as it was, and the control
// shows that.
void ShowModemValues(int port, int panel) {
    for (int slot = 0; slot < kNumberSlots; ++slot) {
        std::array<char, KVNet20_Modem_DlTekstu> number{};
        const char result =
            KVNet20_Modem_PodNrTelZPamieci(port, static_cast<char>(slot), number.data());
        ReplaceListItem(panel, EkrKonfModemu_Numery, slot,
                        result == kDone ? number.data() : kNoNumber, slot);
    }
    const auto showRegister = [&](const RegisterSetting &setting) {
        setting.query(port, setting.variable);
        SetCtrlVal(panel, setting.control, *setting.variable);
    };
    showRegister(kRegisterSettings[0]);  // S0

    KVNet20_Modem_PodZnakKoncaTransmisjiDanych(port, &ModemZnakKoncaTransmisji);
    const std::array<char, 2> escape = {ModemZnakKoncaTransmisji, '\0'};
    SetCtrlVal(panel, EkrKonfModemu_ZnakKonca, escape.data());

    showRegister(kRegisterSettings[1]);  // S7
    showRegister(kRegisterSettings[2]);  // S8

    KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(port, &settings.disturbanceSeconds);
    ShowDisturbanceCheck(panel);

    std::array<char, KVNet20_Modem_DlTekstu> productType{};
    const char result = KVNet20_Modem_PodProductType(port, productType.data());
    SetCtrlVal(panel, EkrKonfModemu_Typ, result == kDone ? productType.data() : kNotAvailable);
    SetCtrlAttribute(panel, EkrKonfModemu_Typ, ATTR_DIMMED, 0);
}

// A press on the list of stored numbers: a new number for the chosen slot. The item shows what
// the user entered even when the modem did not take it, and the popup says so. A cancelled
// prompt changes nothing.
void StoreNumber(int port, int panel) {
    int slot = 0;
    if (GetCtrlVal(panel, EkrKonfModemu_Numery, &slot) < 0) {
        return;
    }
    std::array<char, kNumberPromptLength + 1> number{};
    if (PromptPopup(kNumberPromptTitle, kNumberPromptText, number.data(), kNumberPromptLength) !=
        0) {
        return;
    }
    const char result =
        KVNet20_Modem_ZapNrTelDoPamieci(port, static_cast<char>(slot), number.data());
    ReplaceListItem(panel, EkrKonfModemu_Numery, slot, number.data(), slot);
    ReportFailure(result, kNumberNotStored);
}

void SendEscapeCharacter(int port, int panel) {
    // Room for one character of any width; only its first byte counts, so an empty field sends
    // code 0 and a character beyond ASCII is refused by the settings function.
    std::array<char, 8> text{};
    GetCtrlVal(panel, EkrKonfModemu_ZnakKonca, text.data(), static_cast<int>(text.size()));
    ModemZnakKoncaTransmisji = text[0];
    ReportFailure(KVNet20_Modem_ZapZnakKoncaTransmisjiDanych(port, ModemZnakKoncaTransmisji),
                  "Rozkaz zapisu znaku końca transmisji danych wykonany niepoprawnie.");
}

void SendDisturbanceTime(int port, int panel) {
    GetCtrlVal(panel, EkrKonfModemu_MaxCzasZaklocen, &settings.disturbanceSeconds);
    ReportFailure(KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(port, settings.disturbanceSeconds),
                  kDisturbanceFailure);
}

void SwitchDisturbanceCheck(int port, int panel) {
    GetCtrlVal(panel, EkrKonfModemu_KontrolaZaklocen, &settings.disturbanceCheck);
    if (settings.disturbanceCheck != 0) {
        GetCtrlVal(panel, EkrKonfModemu_MaxCzasZaklocen, &settings.disturbanceSeconds);
        SetCtrlAttribute(panel, EkrKonfModemu_MaxCzasZaklocen, ATTR_DIMMED, 0);
        ReportFailure(KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(port, settings.disturbanceSeconds),
                      kCheckOnFailure);
    } else {
        SetCtrlAttribute(panel, EkrKonfModemu_MaxCzasZaklocen, ATTR_DIMMED, 1);
        ReportFailure(KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(port, kCheckSwitchedOff),
                      kCheckOffFailure);
    }
}

// One commit on the dialog.
void HandleControl(int port, int panel, int control) {
    for (const CharSetting &setting : kCharSettings) {
        if (setting.control == control) {
            ReportFailure(SendCharSetting(port, panel, setting), setting.failure);
            return;
        }
    }
    for (const RegisterSetting &setting : kRegisterSettings) {
        if (setting.control == control) {
            GetCtrlVal(panel, control, setting.variable);
            ReportFailure(setting.send(port, *setting.variable), setting.failure);
            return;
        }
    }
    for (const ButtonCommand &button : kButtonCommands) {
        if (button.control == control) {
            const char value =
                button.selector != 0 ? ReadCharControl(panel, button.selector) : button.fixedValue;
            ReportFailure(button.send(port, value), button.failure);
            return;
        }
    }
    switch (control) {
    case EkrKonfModemu_Numery: StoreNumber(port, panel); break;
    case EkrKonfModemu_ZnakKonca: SendEscapeCharacter(port, panel); break;
    case EkrKonfModemu_MaxCzasZaklocen: SendDisturbanceTime(port, panel); break;
    case EkrKonfModemu_KontrolaZaklocen: SwitchDisturbanceCheck(port, panel); break;
    default: break;  // the selectors read by the buttons, and anything without an action
    }
}

}  // namespace
}  // namespace kvnet20::modem

using namespace kvnet20::modem;

char KVNet20_KonfiguracjaModemu(int port) {
    if (!ValidPort(port)) {
        return kBadArgument;
    }
    const DialogTimeOut timeOut;
    ModemPanel dialog(EkrKonfModemu);
    if (!dialog.Loaded()) {
        return -1;
    }
    const int panel = dialog.Handle();
    RecallPanelState(panel, kPanelStateFile, kConfigurationState);
    dialog.Show();

    SendRecalledSettings(port, panel);
    ShowModemValues(port, panel);

    // Until the close button, or the user interface is gone (0: nothing more will come).
    for (int control = kvnet20::dialogs::NextCommitOn(panel);
         control != 0 && control != EkrKonfModemu_Zamknij;
         control = kvnet20::dialogs::NextCommitOn(panel)) {
        HandleControl(port, panel, control);
    }

    dialog.Remove();
    SavePanelState(panel, kPanelStateFile, kConfigurationState);
    return kDone;
}
