// The line keeper: tells a lost line from a quiet one and brings the line back by itself, so
// that a station left alone keeps polling. Above the library: it only asks KVNet20_LinkLost,
// closes the link and opens it again with KVNet20_ReopenLink, and takes its words about the link
// (its name, what its loss means, why it cannot come back) from the library, whatever the link
// type.
//
// The line counts as lost when the library says so (the serial device gone or hung up, the
// relay's connection closed, reset or refusing writes) or when the coordinator did not answer
// in kSilentPollsForLoss polls in a row on a line that looks good. Each poll already asks five
// times before it gives up, so three polls are fifteen unanswered requests: no coordinator that
// is there keeps quiet that long, while a station with the default interval of 1 s still knows
// within about three seconds. The lost line is closed at once (a vanished device must not stay
// held) and reopened from its configured path on the polling timer's ticks: after 1 s, then
// 2 s, 4 s and every 5 s, and at once when a serial device that was missing from its path is
// there again (a stat a tick, while the line is lost). The back-off is for attempts that wait
// (a time-out, a coordinator that does not answer on an open line): an attempt refused at once
// (a relay's host that has nothing listening, a device not at its path) costs no more than a
// look and is repeated every second, so that a restarted relay is found within a second. An attempt is one reopen and one identity
// request, so the user interface waits for no more than that; nothing sleeps or spins. Once the
// coordinator answers, the tick polls as usual: the records it kept queued meanwhile are
// fetched, and the recording goes on into its files.
#include "app/line_keeper.h"
#include "NET20/KVNet20.h"
#include "app/app_state.h"
#include "app/event_log.h"
#include "app/station_status.h"
#include "coordinator/GKM724.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kSilentPollsForLoss = 3;
constexpr double kFirstRetrySeconds = 1.0;
constexpr double kLongestRetrySeconds = 5.0;
constexpr double kStillLostEverySeconds = 60.0;
// An attempt that failed within this long was refused at once rather than left waiting.
constexpr double kRefusedAtOnceSeconds = 0.1;

struct LineState {
    bool lost = false;
    int silentPolls = 0;
    bool failedThisPoll = false;
    std::string lastReply;  // time of the coordinator's last answer, "" before the first
    int timeOuts = 0;       // requests that got no answer in time, over the run
    int errors = 0;         // requests that failed otherwise (not sent, broken reply)
    // While lost:
    std::string lostSince;
    double lostAt = 0.0;
    int attempts = 0;
    double retryDelay = kFirstRetrySeconds;
    double nextAttempt = 0.0;
    double nextStillLostLine = 0.0;
    // The serial device was not at its path at the last look: its return there is worth an
    // attempt at once, whatever the back-off says (an adapter plugged in again).
    bool deviceMissing = false;
    // False for a line that cannot come back (see GonePseudoTerminal): lost for the run.
    bool retrying = true;
    std::string shownStatus;
};
LineState line;

std::string Plural(int count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Counts() {
    if (line.timeOuts == 0 && line.errors == 0) return {};
    std::string text = " \xC2\xB7 ";
    if (line.timeOuts > 0) text += Plural(line.timeOuts, "time-out", "time-outs");
    if (line.timeOuts > 0 && line.errors > 0) text += ", ";
    if (line.errors > 0) text += Plural(line.errors, "error", "errors");
    return text;
}

// Sets the line's part of the status line, only when its text changed: once a tick at most.
void ShowStatus() {
    std::string text;
    if (line.lost && !line.retrying) {
        text = "Line lost since " + line.lostSince + ", not retried";
    } else if (line.lost) {
        text = "Line lost since " + line.lostSince + ", retrying (" +
               std::to_string(line.attempts) + ")";
    } else if (line.lastReply.empty()) {
        text = "Line open, no reply yet";
    } else {
        text = "Line OK, last reply " + line.lastReply;
    }
    text += Counts();
    if (text == line.shownStatus) return;
    line.shownStatus = text;
    Fun_SetLineStatus(text.c_str());
}

// One of the library's texts about the link in force, whole, whatever its length.
std::string LinkText(int (*words)(char *text, int size)) {
    std::string text(static_cast<std::size_t>(std::max(words(nullptr, 0), 0)), '\0');
    words(text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

// The link as the user knows it: the serial device and its port, or the relay.
std::string LinkName() {
    return LinkText(KVNet20_LinkName);
}

std::string Duration(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

// Whether the link's device is absent from its path now (a stat, nothing opened).
bool DeviceMissing() {
    return KVNet20_LinkDeviceMissing() != 0;
}

// While the line is lost the timer ticks at least every first retry's delay, so that an
// attempt is not left waiting for a long polling interval; its own interval comes back after.
void SetTickInterval(double seconds) {
    if (PanelEkrGl > 0) SetCtrlAttribute(PanelEkrGl, EKRGL_MAINTIMER, ATTR_INTERVAL, seconds);
}

// What the library's loss means for the link in force.
std::string LossReason() {
    return LinkText(KVNet20_LinkLossReason);
}

void Lose(const std::string &why) {
    line.lost = true;
    line.lostSince = TimeStr();
    line.lostAt = Timer();
    line.attempts = 0;
    line.retryDelay = kFirstRetrySeconds;
    line.nextAttempt = line.lostAt + kFirstRetrySeconds;
    line.nextStillLostLine = line.lostAt + kStillLostEverySeconds;
    line.deviceMissing = DeviceMissing();
    // A line that cannot come back as the same line (the library says why) is not retried.
    const std::string noReturn = LinkText(KVNet20_LinkLostForGood);
    line.retrying = noReturn.empty();
    Fun_LogEvent("line lost: %s: %s; closed, %s", LinkName().c_str(), why.c_str(),
                 line.retrying ? "retrying" : ("not retried (" + noReturn + ")").c_str());
    // A device that vanished must not stay held: what comes back on its path is a new one.
    KVNet20_ZamZlacze();
    SetTickInterval(std::min(PollingInterval, kFirstRetrySeconds));
}

void Restore() {
    Fun_LogEvent("line restored: %s answers again after %s lost (%s), polling goes on",
                 LinkName().c_str(), Duration(Timer() - line.lostAt).c_str(),
                 Plural(line.attempts, "attempt", "attempts").c_str());
    line.lost = false;
    line.silentPolls = 0;
    SetTickInterval(PollingInterval);
}

// One attempt: reopen from the configured path and ask the coordinator who it is, once.
bool Reconnected(std::string &why) {
    if (KVNet20_ReopenLink() != 0) {
        why = "cannot be opened";
        return false;
    }
    int typeCode = 0;
    const int result = KVNet20_PrzedstawSie(NrIdGKM724, &typeCode);
    Fun_LineRequestDone(result);
    if (result == KVNet20_CmdDone) return true;
    why = "opens, but the coordinator does not answer";
    // Closed again, so that the next attempt starts from the path as this one did.
    KVNet20_ZamZlacze();
    return false;
}

void Retry() {
    ++line.attempts;
    std::string why;
    const double started = Timer();
    if (Reconnected(why)) {
        Restore();
        return;
    }
    const double now = Timer();
    const bool refusedAtOnce = now - started < kRefusedAtOnceSeconds;
    if (line.attempts == 1) {
        Fun_LogEvent("line: %s %s; retrying every %g to %g s", LinkName().c_str(), why.c_str(),
                     kFirstRetrySeconds, kLongestRetrySeconds);
    } else if (now >= line.nextStillLostLine) {
        Fun_LogEvent("line still lost since %s: %s %s (%s)", line.lostSince.c_str(),
                     LinkName().c_str(), why.c_str(),
                     Plural(line.attempts, "attempt", "attempts").c_str());
        line.nextStillLostLine = now + kStillLostEverySeconds;
    }
    line.retryDelay =
        refusedAtOnce ? kFirstRetrySeconds : std::min(line.retryDelay * 2.0, kLongestRetrySeconds);
    line.nextAttempt = now + line.retryDelay;
    line.deviceMissing = DeviceMissing();
}

// An attempt is due when its delay passed, or when the device that was missing is back.
bool AttemptDue() {
    if (Timer() >= line.nextAttempt) return true;
    return line.deviceMissing && !DeviceMissing();
}

}  // namespace

bool Fun_LineReadyForPoll(void) {
    line.failedThisPoll = false;
    if (line.lost && line.retrying && AttemptDue()) Retry();
    return !line.lost;
}

void Fun_LineRequestDone(int result) {
    if (result == KVNet20_CmdDone) {
        line.lastReply = TimeStr();
        return;
    }
    line.failedThisPoll = true;
    if (KVNet20_StanLacza.BladLacza == kvnet20::wire::kTimeOutCode) {
        ++line.timeOuts;
    } else {
        ++line.errors;
    }
}

void Fun_LinePolled(bool replied) {
    if (replied) {
        line.silentPolls = 0;
        if (line.failedThisPoll && KVNet20_LinkLost()) Lose(LossReason());
    } else if (KVNet20_LinkLost()) {
        Lose(LossReason());
    } else if (++line.silentPolls >= kSilentPollsForLoss) {
        Lose("no reply from the coordinator in " + std::to_string(line.silentPolls) +
             " polls in a row");
    }
}

void Fun_ShowLineStatus(void) {
    ShowStatus();
}

bool Fun_LineLost(void) {
    return line.lost;
}

void Fun_ResetLineKeeper(void) {
    line = LineState{};
}
