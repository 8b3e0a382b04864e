// When a meter's last record is stale, for its preview and the overview alike.
#pragma once

// How long a meter may stay silent before what it last reported is stale (a minute, or ten
// polling intervals when those are longer).
double Fun_StaleAfterSeconds(void);
// Whether a meter whose last record came at `lastRecordAt` (Timer(); -1: none yet) is stale at
// `now`.
bool Fun_IsStale(double lastRecordAt, double now);
