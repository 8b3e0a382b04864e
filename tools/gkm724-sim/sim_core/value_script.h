#pragma once
// A meter's values given by a script instead of its own drift, so a test can make a meter cross
// a limit when it chooses: time/value pairs, read as a step function. At a sample's time the
// meter reports the value of the last pair at or before it, and after the last pair it holds
// that value; before the first pair it measures as an unscripted meter does.
//
// The script's text: one pair a line, "SECONDS VALUE" (seconds since the simulator started,
// ascending; the value in ppm, a real number within single precision or "nan"), with blank lines
// and "#" comments allowed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gkm724sim {

struct ScriptPoint {
    double seconds = 0.0;
    float ppm = 0.0f;
};

// Why a script's text was refused: the line (counted from 1) and what is wrong with it.
struct ScriptError {
    int line = 0;
    std::string what;
};

class ValueScript {
public:
    // The script in `text`, or nothing with `error` said.
    static std::optional<ValueScript> Parse(std::string_view text, ScriptError &error);

    // The value at `seconds`; nothing before the first pair.
    std::optional<float> ValueAt(double seconds) const;

    const std::vector<ScriptPoint> &Points() const { return points_; }

private:
    std::vector<ScriptPoint> points_;  // never empty, seconds ascending
};

}  // namespace gkm724sim
