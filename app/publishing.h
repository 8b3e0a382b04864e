// Every record taken from the coordinator published to an MQTT broker, through a spool beside
// the configuration ("GKM72 spool"). The settings in force are the station's, with the command
// line's over them (Fun_PublishingSettingsInForce, app/station_settings.h). The connection is
// made once the coordinator's serial number is known.
#pragma once

#include "app/program_options.h"
#include "app/record_decoding.h"

// Checks the settings in force, reads the password file and opens the spool: 0, or -1 after the
// popup "Publishing not started" with the reason (the run then ends).
int Fun_StartPublishing(const ProgramOptions &options);
// A record, handed to the sender.
void Fun_PublishRecord(int index, const MeterRecordFields &fields);
// Each tick: sends the backlog and takes the broker's acknowledgements.
void Fun_PublishingTick(void);
// Ends it at shutdown, the spool kept for the next run.
void Fun_StopPublishing(void);
