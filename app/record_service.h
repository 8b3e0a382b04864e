// One record taken from the coordinator.
#pragma once

// Serves it: its meter, its preview, the overview, publishing and its data-file lines.
void Fun_RecivedRecordService(char *record);
