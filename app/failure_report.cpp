// What the program could not write, said in one line of the event log: what is lost, the file
// as it lies on this machine, and the system's reason. Used where no message of the program's own
// covers the failure, so that nothing is taken for done that was not done.
#include "app/failure_report.h"
#include "app/event_log.h"
#include "platform/platform.h"

#include <string>

void Fun_ReportFileFailure(const char *consequence, const char *action, const char *path) {
    const std::string where = MapPath(path != nullptr ? path : "");
    const char *reason = GetLastFileErrorText();
    Fun_LogEvent("%s: cannot %s %s: %s", consequence, action, where.c_str(),
                 reason[0] != '\0' ? reason : "no reason given");
}
