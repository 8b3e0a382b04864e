#pragma once
// The coordinator's wall clock, kept as a calendar date and time. The core never reads the
// system clock: the front end hands it the start time, and time then runs with the simulation.
#include <cstdint>
#include <string>
#include <string_view>

namespace gkm724sim {

struct CivilTime {
    int year = 2024;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

CivilTime AddSeconds(const CivilTime &time, std::int64_t seconds);

// The instrument's 17-character date and time text, "DD-MM-YY HH:MM:SS".
std::string FormatDateTime(const CivilTime &time);

// Reads that text back (years 2000 to 2099). False, `time` untouched, when it is not a valid
// date and time in that form.
bool ParseDateTime(std::string_view text, CivilTime &time);

// A meter's time code: day of the month * 86400 + seconds since midnight.
std::uint32_t TimeDataCode(const CivilTime &time);

}  // namespace gkm724sim
