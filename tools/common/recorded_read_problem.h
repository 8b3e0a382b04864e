// What went wrong reading a recorded data file, in the words the plotting and exposure tools
// print beside its name: the tool library's reader gives a code and its counts, the run-time
// the system's reason.
#pragma once

#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <string>

namespace toolfiles {

// The problem of a read that did not end with kKVNarzedRecordedRead; "" for one that did.
inline std::string RecordedReadProblem(int code, const KVNarzed_RecordedFileCounts &counts) {
    switch (code) {
    case kKVNarzedRecordedRead: return {};
    case kKVNarzedRecordedNotRecorded:
        return "not a recorded data file (" + std::to_string(counts.malformed) +
               (counts.malformed == 1 ? " line" : " lines") + ", none of them a sample)";
    case kKVNarzedRecordedCannotOpen:
    case kKVNarzedRecordedReadError:
    default: {
        const std::string reason = GetLastFileErrorText();
        return std::string(code == kKVNarzedRecordedReadError ? "cannot read" : "cannot open") +
               (reason.empty() ? std::string() : ": " + reason);
    }
    }
}

}  // namespace toolfiles
