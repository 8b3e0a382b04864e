/*
 * Turns a measured benchmark result into one tab-separated row of six fields, prints it on stdout
 * and, when an environment variable names a file, appends it there as well.
 */
#include "support/figures.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

const char *VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Met: return "met";
    case Verdict::Missed: return "MISSED";
    case Verdict::NoTarget: return "-";
    case Verdict::NotMeasured: return "NOT MEASURED";
    }
    return "?";
}

// A field must stay on its line and in its column.
std::string Clean(std::string text) {
    for (char &c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    // An empty field becomes "-", so no column of the row is left blank.
    return text.empty() ? "-" : text;
}

}  // namespace

std::string Text(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf only measures, but it uses up its argument list; the second pass needs
    // this copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // One extra byte holds the terminator: "12 ms" measures 5 and gets 6. A negative length, which
    // reports a format error, counts as 0.
    std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    return std::string(buffer.data());
}

void ReportFigure(const Figure &figure) {
    const std::string row = Clean(figure.item) + "\t" + Clean(figure.what) + "\t" +
                            Clean(figure.value) + "\t" + Clean(figure.comparison) + "\t" +
                            Clean(figure.target) + "\t" + VerdictText(figure.verdict) + "\n";
    // Only the stdout copy starts with FIGURE; in the file the item comes first.
    std::fputs(("FIGURE\t" + row).c_str(), stdout);
    std::fflush(stdout);
    if (const char *path = std::getenv("GKM72_BENCH_FIGURES"); path != nullptr && *path != '\0') {
        if (std::FILE *file = std::fopen(path, "a")) {
            std::fputs(row.c_str(), file);
            std::fclose(file);
        }
    }
}

}  // namespace bench
