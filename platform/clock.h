// The clock of the run-time layer: the local date and time as texts, a monotonic timer and a
// plain sleep.
#pragma once

// Local date as "MM-DD-YYYY"; the text lives until the next call.
const char *DateStr();
// Local time as "HH:MM:SS"; the text lives until the next call.
const char *TimeStr();
// Seconds on a monotonic clock, with sub-millisecond resolution.
double Timer();
// Seconds since 1970-01-01 00:00 UTC on the wall clock, with its fraction.
double UtcSecondsNow();
// The same count for a local date and time (month 1..12), as the time zone has it on that date
// (summer time included); NaN when it cannot be a time.
double UtcSecondsOfLocalTime(int year, int month, int day, int hour, int minute, int second);
// How far the local wall clock is ahead of UTC now, in seconds (summer time included).
long LocalUtcOffsetSeconds();
// Sleeps the calling thread for `seconds` (no events are processed meanwhile).
void Delay(double seconds);
