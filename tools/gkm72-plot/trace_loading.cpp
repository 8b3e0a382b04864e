#include "trace_loading.h"

#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "tools/common/recorded_read_problem.h"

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
    return toolfiles::RecordedReadProblem(result, counts);
}
