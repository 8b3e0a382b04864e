// Seams for the end-to-end tests and the demo, which run the program without anyone at its
// panels. Both are off unless their environment variable is set.
//
// $GKM72_TEST_SHOW_AND_RECORD=N: when the N-th polling tick has ended, every meter's list item
// is checked (its preview shown) and the start button pressed, through the same dispatch as a
// user's clicks.
//
// With $GKM72_TEST_REPORT=FILE (see test_report.h), the end of the run also writes FILE.meters,
// one line per item of the device list, fields separated by tabs:
//   meter  <label>  <1 when checked>  <points on the preview's first chart>  <1 when dimmed>
// and saves each shown preview as a picture, FILE.meter<item>.png (items counted from 0).
#pragma once

#include <string>

// Called at the end of every polling tick.
void AfterTickForTestActions(void);
// Called by the test report while the main panel is still there.
void NoteMetersForTestReport(const std::string &reportPath);
