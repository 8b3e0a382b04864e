// Where previews open. A meter's preview opens where it was when the program last ended (kept
// per meter, by its short serial number, in "GKM72 previews.gkp" beside the configuration, with
// the run-time's panel state), brought within the screen's work area; a meter without a
// remembered place gets the next place of the cascade (app/preview_placement.h), clear of the
// main panel's buttons.
#pragma once

void Fun_PlacePreview(int index);
// Keeps every preview's place at the end of a run (not in a headless run, whose panels are
// nowhere).
void Fun_SavePreviewPlaces(void);
