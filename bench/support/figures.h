// The figures of the benchmarks as rows of the one table that bench/run prints. Each bench
// executable hands a figure over once it has measured it and its comparison in the same run.
// With $GKM72_BENCH_FIGURES naming a file the row is appended to it (fields separated by tabs);
// it is printed on stdout either way, so a bench run by hand shows its figures too.
#pragma once

#include <string>

namespace bench {

enum class Verdict {
    Met,          // the target is reached
    Missed,       // the target is not reached
    NoTarget,     // a figure shown for comparison only
    NotMeasured,  // the measurement could not be made (the row says why)
};

struct Figure {
    std::string item;        // the item of the benchmark list: "1", "4a", ...
    std::string what;        // what was measured, in a few words
    std::string value;       // the figure with its unit
    std::string comparison;  // what it was compared with in the same run, and the ratio
    std::string target;      // the target in words; empty when there is none
    Verdict verdict = Verdict::NoTarget;
};

void ReportFigure(const Figure &figure);

// printf into a std::string.
std::string Text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Met when `reached`, else Missed.
inline Verdict VerdictOf(bool reached) {
    return reached ? Verdict::Met : Verdict::Missed;
}

}  // namespace bench
