// The occupational exposure limits of the gases the meters measure, in one table with their
// sources, and the names the settings and the command line give gases and profiles.
#include "exposure/exposure.h"
#include "exposure/same_word.h"

#include <array>
#include <cctype>

namespace exposure {
namespace {

struct ProfileRow {
    Gas gas;
    Profile profile;
    Limits limits;
};

// Sources: NIOSH Pocket Guide to Chemical Hazards (carbon dioxide: REL TWA 5,000 ppm, STEL
// 30,000 ppm; nitrous oxide: REL 25 ppm TWA over the time of exposure, during anaesthetic
// administration); ACGIH TLVs (carbon dioxide 5,000 ppm TWA, 30,000 ppm STEL; nitrous oxide
// 50 ppm TWA); OSHA 29 CFR 1910.1000 Table Z-1 (carbon dioxide PEL 5,000 ppm TWA, no STEL);
// HSE EH40/2005 Workplace exposure limits (carbon dioxide 5,000 ppm 8-h TWA, 15,000 ppm
// 15-min; nitrous oxide 100 ppm 8-h TWA, no short-term limit).
// OSHA sets no limit for nitrous oxide; its guidelines for anaesthetic gases point to NIOSH's
// recommended limit, so the OSHA profile takes NIOSH's 25 ppm over the time exposed rather than
// leaving the gas without a limit, which would give no verdict at all.
// Where a profile has no short-term limit, the high-high alarm takes four times the TWA limit
// (MeterAlarmLimits), but the STEL verdict stays without a limit.
constexpr std::array<ProfileRow, 8> kProfiles = {{
    {Gas::Co2, Profile::Osha, {5000.0, kNoLimit, TwaBasis::EightHours, "OSHA PEL (Table Z-1)"}},
    {Gas::Co2, Profile::Acgih, {5000.0, 30000.0, TwaBasis::EightHours, "ACGIH TLV"}},
    {Gas::Co2, Profile::Eh40, {5000.0, 15000.0, TwaBasis::EightHours, "HSE EH40/2005"}},
    {Gas::Co2, Profile::Niosh, {5000.0, 30000.0, TwaBasis::EightHours, "NIOSH REL"}},
    {Gas::N2o,
     Profile::Osha,
     {25.0, kNoLimit, TwaBasis::TimeExposed, "none by OSHA; NIOSH REL as OSHA's guidelines"}},
    {Gas::N2o, Profile::Acgih, {50.0, kNoLimit, TwaBasis::EightHours, "ACGIH TLV"}},
    {Gas::N2o, Profile::Eh40, {100.0, kNoLimit, TwaBasis::EightHours, "HSE EH40/2005"}},
    {Gas::N2o,
     Profile::Niosh,
     {25.0, kNoLimit, TwaBasis::TimeExposed, "NIOSH REL (over the time exposed)"}},
}};

}  // namespace

Limits ProfileLimits(Gas gas, Profile profile) {
    for (const ProfileRow &row : kProfiles) {
        if (row.gas == gas && row.profile == profile) return row.limits;
    }
    return {};
}

const char *GasName(Gas gas) {
    return gas == Gas::Co2 ? "co2" : "n2o";
}

const char *ProfileName(Profile profile) {
    switch (profile) {
    case Profile::Osha: return "osha";
    case Profile::Acgih: return "acgih";
    case Profile::Eh40: return "eh40";
    case Profile::Niosh: return "niosh";
    }
    return "";
}

std::optional<Gas> GasNamed(std::string_view name) {
    for (const Gas gas : {Gas::Co2, Gas::N2o}) {
        if (SameWord(name, GasName(gas))) return gas;
    }
    return std::nullopt;
}

std::optional<Profile> ProfileNamed(std::string_view name) {
    for (const Profile profile : {Profile::Osha, Profile::Acgih, Profile::Eh40, Profile::Niosh}) {
        if (SameWord(name, ProfileName(profile))) return profile;
    }
    return std::nullopt;
}

}  // namespace exposure
