// The line's health and its recovery, for the polling tick. At the start of a tick
// Fun_LineReadyForPoll says whether to poll: true while the line is up; while it is lost it runs
// a reconnection attempt when one is due and is true only when that brought the line back. Each
// request of the poll reports its result (Fun_LineRequestDone: answers, time-outs, errors), the
// end of the poll whether the coordinator answered (Fun_LinePolled), which tells a lost line from
// a quiet one. Fun_ShowLineStatus puts the line's part of the status line, once a tick:
// "Line OK, last reply 12:00:01" or "Line lost since 12:00:05, retrying (3)", with the counts of
// time-outs and errors when there are any.
#pragma once

bool Fun_LineReadyForPoll(void);
void Fun_LineRequestDone(int result);
void Fun_LinePolled(bool replied);
void Fun_ShowLineStatus(void);
bool Fun_LineLost(void);
void Fun_ResetLineKeeper(void);  // a line that is up, nothing counted (a run's start)
