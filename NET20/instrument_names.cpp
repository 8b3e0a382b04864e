// Display texts of the maker's instruments. A type code packs the model number (code / 8) and
// the hardware version (code mod 8, counted from 1), so each model owns eight codes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "NET20/KVNet20.h"

// Entry m - 1 describes model m. Entries ending in "wersja " are followed directly by the
// version part of the text.
constexpr char KVNet20_NazwyPrzyrzadow[KVNet20_LiczbaModeli][KVNet20_DlNazwyModelu] = {
    "Miernik stężenia CO2, model KVG-110",
    "Gas concentration meter CO2/N2O, model KVG-120",
    "Termometr dwukanałowy z czujnikami Pt100, model KVT-210",
    "Two-channel Pt100 thermometer, model KVT-211",
    "Przepływomierz masowy gazu, model KVF-310",
    "Thermal mass flow meter, model KVF-311",
    "Analizator tlenu w gazach spalinowych, model KVG-135, wersja ",
    "Oxygen analyser for flue gases, model KVG-130",
    "Rejestrator temperatury ośmiokanałowy, model KVT-220",
    "Eight-channel temperature logger, model KVT-221",
    "Sterownik przepływu gazu nośnego, model KVF-320",
    "Carrier gas flow controller, model KVF-321",
    "Detektor metanu z sygnalizacją progową, model KVG-140",
    "Methane detector with alarm thresholds, model KVG-141",
    "Czujnik wilgotności i temperatury powietrza, model KVT-230",
    "Air humidity and temperature sensor, model KVT-231",
    "Przepływomierz rotametryczny z przetwornikiem, model KVF-335, wersja ",
    "Variable-area flow meter with transmitter, model KVF-330",
    "Miernik stężenia podtlenku azotu, model KVG-150",
    "Nitrous oxide concentration meter, model KVG-151",
    "Termostat laboratoryjny z regulatorem PID, model KVT-240",
    "Laboratory thermostat with PID controller, model KVT-241",
    "Licznik objętości gazu z korekcją temperatury, model KVF-340",
    "Gas volume counter with temperature correction, model KVF-341",
    "Wielogazowy analizator emisji, model KVG-160",
    "Multi-gas emission analyser, model KVG-161",
    "Przetwornik temperatury z wyjściem prądowym 4-20 mA, model KVT-250",
    "Temperature transmitter with 4-20 mA current output, model KVT-251",
    "Regulator przepływu masowego, model KVF-355, wersja ",
    "Mass flow regulator, model KVF-351",
    "Detektor tlenku węgla, model KVG-170",
    "Carbon monoxide detector, model KVG-171",
    "Pirometr stacjonarny, model KVT-260",
    "Stationary pyrometer, model KVT-261",
    "Przepływomierz ultradźwiękowy do gazów, model KVF-360",
    "Ultrasonic gas flow meter, model KVF-361",
    "Sonda stężenia CO2 do inkubatorów, model KVG-180",
    "CO2 probe for incubators, model KVG-181",
    "Moduł pomiaru temperatury termoparami typu K, model KVT-270",
    "Type K thermocouple measurement module, model KVT-271",
    "Dozownik gazu kalibracyjnego, model KVF-370",
    "Calibration gas dispenser, model KVF-371, wersja ",
    "Miernik ciśnienia różnicowego i przepływu, model KVF-380",
    "Differential pressure and flow meter, model KVF-381",
    "Stacja bazowa sieci mierników gazu, model KVG-190",
    "Gas meter network base station, model KVG-191",
    "Koordynator sieci ZigBee bezprzewodowych mierników gazu, model GKM724",
    "Wireless ZigBee gas meter CO2/N2O, model VIR721",
    "Moduł wejść i wyjść cyfrowych",
    "Digital input/output module",
    "Konwerter RS-232/RS-485 sieci KVNet20, model KVN-020",
    "KVNet20 network repeater, model KVN-021",
};

namespace {

// Every model number has its text: an entry left empty would show a nameless instrument.
constexpr bool EveryModelNamed() {
    for (const auto &entry : KVNet20_NazwyPrzyrzadow) {
        if (entry[0] == '\0') return false;
    }
    return true;
}
static_assert(EveryModelNamed());

constexpr std::string_view kUnknownInstrument = "Przyrząd nieznany";

// Appends pieces to the caller's buffer, never past its last byte, keeping it terminated.
class TextBuilder {
public:
    explicit TextBuilder(char *text) : text_(text) { text_[0] = '\0'; }

    void Append(std::string_view piece) {
        const std::size_t room = kCapacity - 1 - length_;
        const std::size_t taken = std::min(piece.size(), room);
        std::memcpy(text_ + length_, piece.data(), taken);
        length_ += taken;
        text_[length_] = '\0';
    }

    void AppendNumber(int number) {
        std::array<char, 12> digits{};  // an int with its sign
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
        Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    }

private:
    static constexpr std::size_t kCapacity = KVNet20_DlRozszNazwyPrzyrzadu;
    char *text_;
    std::size_t length_ = 0;
};

}  // namespace

int KVNet20_RozszerzNazwePrzyrzadu(int typeCode, char *text, int softwareVersion) {
    const int model = typeCode / 8;  // truncating: negative codes give no model
    const int hardwareVersion = typeCode % 8 + 1;
    TextBuilder builder(text);
    if (model < 1 || model > KVNet20_LiczbaModeli) {
        builder.Append(kUnknownInstrument);
        return 0;
    }
    builder.Append(KVNet20_NazwyPrzyrzadow[model - 1]);
    builder.Append("; H.Ver.:");
    builder.AppendNumber(hardwareVersion);
    if (softwareVersion != 0) {  // 0: version unknown
        builder.Append("; S.Ver.:");
        builder.AppendNumber(softwareVersion);
    }
    return 0;
}
