// The series model of the charts, the one header of the platform_series library: a series over
// time reduced to bins that keep the least, greatest, first and last value of their samples (over
// a range, or the last span of a series that follows its newest sample), and the tick table of a
// time axis. The strip charts and gkm72-plot draw from it; it knows no Qt, no clock and no files.
#pragma once

#include "platform/series/range_bins.h"
#include "platform/series/recent_bins.h"
#include "platform/series/time_bin.h"
#include "platform/series/time_ticks.h"
