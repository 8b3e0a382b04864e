// The clock of the run-time layer: the local date and time as texts, a monotonic timer and a
// plain sleep.
#pragma once

// Local date as "MM-DD-YYYY"; the text lives until the next call.
const char *DateStr();
// Local time as "HH:MM:SS"; the text lives until the next call.
const char *TimeStr();
// Seconds on a monotonic clock, with sub-millisecond resolution.
double Timer();
// Sleeps the calling thread for `seconds` (no events are processed meanwhile).
void Delay(double seconds);
