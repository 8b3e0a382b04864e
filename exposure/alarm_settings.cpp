// "GKM72 alarms.kfg": the alarms' limits, in the form of the program's other settings files (a
// setting is a line that begins with "#"; every other line is a comment for people). Each
// setting line names its own scope, so that a line read alone says all it means:
//
//   # <scope> <Key> <value>
//
// <scope> is a gas, CO2 or N2O (the defaults of every meter of that gas), or a meter's short
// serial number in hexadecimal (that meter alone; its settings win over its gas's). Keys, with
// letter case aside:
//   Gas             co2 | n2o               a meter's gas, where the meter does not say it
//   Profile         osha | acgih | eh40 | niosh   whose limits (default eh40)
//   Shift           HH:MM-HH:MM | day       the TWA's window (default day: the whole day)
//   TwaLimit        ppm | none              the profile's TWA limit overridden
//   StelLimit       ppm | none              the profile's 15-minute limit overridden
//   High            ppm | none              default: the TWA limit
//   HighHigh        ppm | none              default: the STEL limit, 4 × TWA where none
//   Low             ppm | none              default: none
//   DeadbandPercent 0..100                  of each limit, for clearing (default 5)
//   OnDelay         seconds                 the condition must hold this long (default 0)
//   OffDelay        seconds                 its end must hold this long (default 0)
// A line that is none of these is named with its number and left out; the rest still count.
#include "exposure/exposure.h"
#include "exposure/same_word.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace exposure {
namespace {

enum class Kind {
    Gas,
    Profile,
    Shift,
    Limit,
    Percent,
    Delay
};

struct Key {
    const char *name;
    Kind kind;
    std::optional<Gas> AlarmFigures::*gas;
    std::optional<double> AlarmFigures::*number;
};

constexpr Key kKeys[] = {
    {"Gas", Kind::Gas, &AlarmFigures::gas, nullptr},
    {"Profile", Kind::Profile, nullptr, nullptr},
    {"Shift", Kind::Shift, nullptr, nullptr},
    {"TwaLimit", Kind::Limit, nullptr, &AlarmFigures::twaLimit},
    {"StelLimit", Kind::Limit, nullptr, &AlarmFigures::stelLimit},
    {"High", Kind::Limit, nullptr, &AlarmFigures::high},
    {"HighHigh", Kind::Limit, nullptr, &AlarmFigures::highHigh},
    {"Low", Kind::Limit, nullptr, &AlarmFigures::low},
    {"DeadbandPercent", Kind::Percent, nullptr, &AlarmFigures::deadbandPercent},
    {"OnDelay", Kind::Delay, nullptr, &AlarmFigures::onDelaySeconds},
    {"OffDelay", Kind::Delay, nullptr, &AlarmFigures::offDelaySeconds},
};

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The next blank-separated word of `text`, taken off its front.
std::string_view NextWord(std::string_view &text) {
    std::size_t at = 0;
    while (at < text.size() && Blank(text[at]))
        ++at;
    std::size_t end = at;
    while (end < text.size() && !Blank(text[end]))
        ++end;
    const std::string_view word = text.substr(at, end - at);
    text.remove_prefix(end);
    return word;
}

std::optional<double> Number(std::string_view word) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A meter's short serial number: hexadecimal digits, kept in upper case.
std::optional<std::string> ShortSerial(std::string_view word) {
    if (word.empty() || word.size() > 16) return std::nullopt;
    std::string serial;
    for (const char c : word) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        serial += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return serial;
}

// Takes the value into `figures`; null, or why it was not taken.
const char *Take(const Key &key, std::string_view value, AlarmFigures &figures, bool meter) {
    switch (key.kind) {
    case Kind::Gas:
        if (!meter) return "a gas's own gas is not a setting";
        figures.gas = GasNamed(value);
        return figures.gas ? nullptr : "not co2 or n2o";
    case Kind::Profile: {
        const auto profile = ProfileNamed(value);
        if (!profile) return "not osha, acgih, eh40 or niosh";
        figures.profile = profile;
        return nullptr;
    }
    case Kind::Shift: {
        const auto shift = ShiftNamed(value);
        if (!shift) return "not HH:MM-HH:MM or day";
        figures.shift = shift;
        return nullptr;
    }
    case Kind::Limit: {
        if (SameWord(value, "none")) {
            figures.*key.number = kNoLimit;
            return nullptr;
        }
        const auto ppm = Number(value);
        if (!ppm || *ppm < 0.0) return "not a number of ppm from 0, nor none";
        figures.*key.number = *ppm;
        return nullptr;
    }
    case Kind::Percent: {
        const auto percent = Number(value);
        if (!percent || *percent < 0.0 || *percent > 100.0) return "not a number from 0 to 100";
        figures.*key.number = *percent;
        return nullptr;
    }
    case Kind::Delay: {
        const auto seconds = Number(value);
        if (!seconds || *seconds < 0.0) return "not a number of seconds from 0";
        figures.*key.number = *seconds;
        return nullptr;
    }
    }
    return "not understood";
}

std::string NumberText(double value) {
    if (std::isinf(value)) return "none";
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("none");
}

void FormatFigures(const std::string &scope, const AlarmFigures &figures, std::string &text) {
    const auto line = [&](const char *key, const std::string &value) {
        text += "# " + scope + " " + key + " " + value + "\n";
    };
    if (figures.gas) line("Gas", GasName(*figures.gas));
    if (figures.profile) line("Profile", ProfileName(*figures.profile));
    if (figures.shift) line("Shift", ShiftText(*figures.shift));
    for (const Key &key : kKeys) {
        if (key.number != nullptr && figures.*key.number) {
            line(key.name, NumberText(*(figures.*key.number)));
        }
    }
}

std::string Upper(const char *name) {
    std::string upper(name);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

ParsedAlarmSettings ParseAlarmSettings(std::string_view text) {
    ParsedAlarmSettings parsed;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (line.empty() || line.front() != '#') continue;  // a comment for people
        line.remove_prefix(1);
        const auto complain = [&](const std::string &why) {
            parsed.complaints.push_back("line " + std::to_string(number) + ": " + why);
        };
        const std::string_view scope = NextWord(line);
        const std::string_view keyWord = NextWord(line);
        const std::string_view value = NextWord(line);
        if (!NextWord(line).empty()) {
            complain("more than a scope, a key and a value");
            continue;
        }
        if (value.empty()) {
            complain("not \"# <gas or meter> <key> <value>\"");
            continue;
        }
        AlarmFigures *figures = nullptr;
        bool meter = false;
        if (const auto gas = GasNamed(scope)) {
            figures = &parsed.settings.gases[*gas];
        } else if (const auto serial = ShortSerial(scope)) {
            figures = &parsed.settings.meters[*serial];
            meter = true;
        } else {
            complain("\"" + std::string(scope) +
                     "\" is neither a gas (CO2, N2O) nor a meter's short serial number");
            continue;
        }
        const Key *key = nullptr;
        for (const Key &candidate : kKeys) {
            if (SameWord(keyWord, candidate.name)) key = &candidate;
        }
        if (key == nullptr) {
            complain("\"" + std::string(keyWord) + "\" is not a setting of the alarms");
            continue;
        }
        if (const char *why = Take(*key, value, *figures, meter)) {
            complain(std::string(key->name) + " \"" + std::string(value) + "\": " + why);
        }
    }
    // A scope whose every line was refused leaves no empty entry behind.
    std::erase_if(parsed.settings.gases,
                  [](const auto &entry) { return entry.second == AlarmFigures{}; });
    std::erase_if(parsed.settings.meters,
                  [](const auto &entry) { return entry.second == AlarmFigures{}; });
    return parsed;
}

std::string FormatAlarmSettings(const AlarmSettings &settings) {
    std::string text =
        "GKM72 alarms: the limits of the gas meters' alarms, read at the start and written whole.\n"
        "A setting is a line \"# <scope> <Key> <value>\": the scope a gas (CO2, N2O) for every\n"
        "meter of it, or a meter's short serial number for that meter alone. Keys: Gas, Profile\n"
        "(osha, acgih, eh40, niosh), Shift (HH:MM-HH:MM or day), TwaLimit, StelLimit, High,\n"
        "HighHigh, Low (ppm or none), DeadbandPercent, OnDelay, OffDelay (seconds).\n";
    for (const auto &[gas, figures] : settings.gases)
        FormatFigures(Upper(GasName(gas)), figures, text);
    for (const auto &[serial, figures] : settings.meters)
        FormatFigures(serial, figures, text);
    return text;
}

MeterAlarmLimits ResolveAlarmLimits(const AlarmSettings &settings, std::string_view meter,
                                    Gas gas) {
    static const AlarmFigures kNone{};
    std::string serial;
    for (const char c : meter)
        serial += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto own = settings.meters.find(serial);
    const AlarmFigures &mine = own != settings.meters.end() ? own->second : kNone;
    MeterAlarmLimits limits;
    limits.gas = mine.gas.value_or(gas);
    const auto ofGas = settings.gases.find(limits.gas);
    const AlarmFigures &theirs = ofGas != settings.gases.end() ? ofGas->second : kNone;
    const auto pick = [&](auto AlarmFigures::*field) {
        return (mine.*field) ? (mine.*field) : (theirs.*field);
    };
    limits.profile = pick(&AlarmFigures::profile).value_or(kDefaultProfile);
    limits.shift = pick(&AlarmFigures::shift).value_or(kWholeDay);
    limits.limits = ProfileLimits(limits.gas, limits.profile);
    limits.limits.twaPpm = pick(&AlarmFigures::twaLimit).value_or(limits.limits.twaPpm);
    limits.limits.stelPpm = pick(&AlarmFigures::stelLimit).value_or(limits.limits.stelPpm);
    limits.high = pick(&AlarmFigures::high).value_or(limits.limits.twaPpm);
    const double highHigh = std::isfinite(limits.limits.stelPpm)
                                ? limits.limits.stelPpm
                                : kAbsentHighHighFactor * limits.limits.twaPpm;
    limits.highHigh = pick(&AlarmFigures::highHigh).value_or(highHigh);
    // "none" is written as for the others; for a low limit it is the one never passed below.
    const double low = pick(&AlarmFigures::low).value_or(kNoLimit);
    limits.low = std::isinf(low) ? -kNoLimit : low;
    limits.deadbandPercent = pick(&AlarmFigures::deadbandPercent).value_or(kDefaultDeadbandPercent);
    limits.onDelaySeconds = pick(&AlarmFigures::onDelaySeconds).value_or(0.0);
    limits.offDelaySeconds = pick(&AlarmFigures::offDelaySeconds).value_or(0.0);
    return limits;
}

}  // namespace exposure
