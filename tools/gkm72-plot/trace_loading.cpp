#include "trace_loading.h"

#include "narzed/KVNarzed.h"
#include "platform/platform.h"

std::string ReadTrace(const std::string &path, platform::series::RangeBins &bins,
                      std::int64_t *malformed) {
    KVNarzed_RecordedFileCounts counts{};
    const int result = KVNarzed_ReadRecordedDataFile(
        path.c_str(),
        [](const KVNarzed_RecordedSample *sample, void *context) {
            static_cast<platform::series::RangeBins *>(context)->Add(
                static_cast<double>(sample->time), sample->value);
        },
        &bins, &counts);
    if (malformed != nullptr) *malformed = counts.malformed;
    switch (result) {
    case kKVNarzedRecordedRead: return {};
    case kKVNarzedRecordedNotRecorded:
        return "not a recorded data file (" + std::to_string(counts.malformed) +
               (counts.malformed == 1 ? " line" : " lines") + ", none of them a sample)";
    case kKVNarzedRecordedCannotOpen:
    case kKVNarzedRecordedReadError:
    default: {
        const std::string reason = GetLastFileErrorText();
        return std::string(result == kKVNarzedRecordedReadError ? "cannot read" : "cannot open") +
               (reason.empty() ? std::string() : ": " + reason);
    }
    }
}
