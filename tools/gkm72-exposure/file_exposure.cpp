#include "file_exposure.h"

#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "tools/common/recorded_read_problem.h"

#include <array>

namespace {

constexpr std::size_t kSamplesPerRecord = 8;

// A file holds a record as eight lines of one time. The program's clock is read anew for each
// line, so a record may straddle a second: a line one second after its record's first, while
// the record has room, is still of that record.
struct Records {
    exposure::MeterExposure *engine;
    exposure::Seconds time = 0;
    std::array<double, kSamplesPerRecord> samples{};
    std::size_t count = 0;

    void Take(const KVNarzed_RecordedSample &sample) {
        if (count > 0 &&
            (count == kSamplesPerRecord || sample.time < time || sample.time > time + 1)) {
            Flush();
        }
        if (count == 0) time = sample.time;
        samples[count++] = sample.value;
    }
    void Flush() {
        if (count > 0) engine->Feed(time, std::span<const double>(samples.data(), count));
        count = 0;
    }
};

// One reading of the file; the reader's code.
int ReadOnce(const std::string &path, const exposure::ExposureSettings &settings,
             FileExposure &result, KVNarzed_RecordedFileCounts &counts) {
    result.windows.clear();
    exposure::MeterExposure engine(settings, [&result](const exposure::WindowFigures &figures) {
        result.windows.push_back(figures);
    });
    Records records{.engine = &engine};
    const int code = KVNarzed_ReadRecordedDataFile(
        path.c_str(),
        [](const KVNarzed_RecordedSample *sample, void *context) {
            static_cast<Records *>(context)->Take(*sample);
        },
        &records, &counts);
    records.Flush();
    engine.Finish();
    result.outOfOrder = engine.OutOfOrder();
    if (code == kKVNarzedRecordedRead && !engine.HoldsAgreeWithFinal()) {
        // A gap early in the file was held for the median so far; the file's median is known
        // now, and a second reading with it is exact. A file with steady intervals never needs
        // it.
        exposure::ExposureSettings exact = settings;
        exact.fixedHoldSeconds = engine.HoldSeconds();
        result.readTwice = true;
        return ReadOnce(path, exact, result, counts);
    }
    return code;
}

}  // namespace

std::string ReadFileExposure(const std::string &path, const exposure::ExposureSettings &settings,
                             FileExposure &result) {
    KVNarzed_RecordedFileCounts counts{};
    const int code = ReadOnce(path, settings, result, counts);
    result.samples = counts.samples;
    result.malformed = counts.malformed;
    if (code == kKVNarzedRecordedRead && counts.samples == 0) return "no recorded samples";
    return toolfiles::RecordedReadProblem(code, counts);
}
