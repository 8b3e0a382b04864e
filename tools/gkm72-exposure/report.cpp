#include "report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

// The files hold one decimal; four keep every figure exact enough and hide the last bits of a
// sum of many pieces (199.99999999997 is 200).
double Rounded(double value, double unit) {
    return std::round(value / unit) * unit;
}

nlohmann::ordered_json Ppm(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(Rounded(value, 1e-4))
                                : nlohmann::ordered_json(nullptr);
}

std::string Clock(double time) {
    return exposure::ClockText(static_cast<exposure::Seconds>(std::llround(time)));
}

struct Verdicts {
    double twa;
    bool twaExceeded;
    bool hasStelLimit;
    bool stelExceeded;
};

Verdicts VerdictsOf(const ReportContext &context, const exposure::WindowFigures &figures) {
    const double twa = figures.TwaPpm(context.limits.basis);
    const bool hasStel = std::isfinite(context.limits.stelPpm);
    // Compared as reported, so that a figure shown equal to its limit is not over it.
    return {twa, Rounded(twa, 1e-4) > context.limits.twaPpm, hasStel,
            hasStel && Rounded(figures.stelMaxPpm, 1e-4) > context.limits.stelPpm};
}

}  // namespace

std::string JsonLine(const ReportContext &context, const exposure::WindowFigures &figures) {
    const Verdicts verdicts = VerdictsOf(context, figures);
    const exposure::Window &window = figures.window;
    nlohmann::ordered_json line;
    line["file"] = context.file;
    line["day"] = exposure::DayText(window.start);
    line["window"] = exposure::ShiftText(context.options->shift);
    line["gas"] = exposure::GasName(context.options->gas);
    line["profile"] = exposure::ProfileName(context.options->profile);
    line["twa_basis"] =
        context.limits.basis == exposure::TwaBasis::EightHours ? "8h" : "time-exposed";
    line["twa_ppm"] = Ppm(verdicts.twa);
    line["eight_hour_twa_ppm"] = Ppm(figures.EightHourTwaPpm());
    line["exposed_average_ppm"] = Ppm(figures.ExposedAveragePpm());
    line["stel_max_ppm"] = Ppm(figures.stelMaxPpm);
    line["stel_max_end"] = Clock(figures.stelMaxEnd);
    line["peak_ppm"] = Ppm(figures.peakPpm);
    line["covered_s"] = Rounded(figures.coveredSeconds, 1e-3);
    line["limit_reached_at"] = std::isnan(figures.limitReachedAt)
                                   ? nlohmann::ordered_json(nullptr)
                                   : nlohmann::ordered_json(Clock(figures.limitReachedAt));
    line["twa_limit_ppm"] = Ppm(context.limits.twaPpm);
    line["stel_limit_ppm"] = Ppm(context.limits.stelPpm);
    line["twa_exceeded"] = verdicts.twaExceeded;
    line["stel_exceeded"] = verdicts.hasStelLimit ? nlohmann::ordered_json(verdicts.stelExceeded)
                                                  : nlohmann::ordered_json(nullptr);
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string TableHeading() {
    char text[256];
    std::snprintf(text, sizeof text, "%-28s %-10s %-6s %10s %8s %11s %8s %8s %10s %9s  %s", "file",
                  "day", "basis", "TWA ppm", "limit", "STEL ppm", "at", "limit", "peak ppm",
                  "covered", "verdict");
    return text;
}

std::string TableRow(const ReportContext &context, const exposure::WindowFigures &figures) {
    const Verdicts verdicts = VerdictsOf(context, figures);
    std::string verdict;
    if (verdicts.twaExceeded) verdict += "TWA exceeded";
    if (verdicts.stelExceeded) verdict += verdict.empty() ? "STEL exceeded" : ", STEL exceeded";
    if (verdict.empty()) verdict = "within limits";
    char stelLimit[32] = "none";
    if (verdicts.hasStelLimit)
        std::snprintf(stelLimit, sizeof stelLimit, "%.0f", context.limits.stelPpm);
    const double covered = figures.coveredSeconds;
    char coveredText[32];
    std::snprintf(coveredText, sizeof coveredText, "%02d:%02d:%02d",
                  static_cast<int>(covered / 3600), static_cast<int>(std::fmod(covered, 3600) / 60),
                  static_cast<int>(std::fmod(covered, 60)));
    char text[512];
    std::snprintf(text, sizeof text, "%-28s %-10s %-6s %10.2f %8.0f %11.2f %8s %8s %10.1f %9s  %s",
                  context.file.c_str(), exposure::DayText(figures.window.start).c_str(),
                  context.limits.basis == exposure::TwaBasis::EightHours ? "8h" : "exp.",
                  verdicts.twa, context.limits.twaPpm, figures.stelMaxPpm,
                  Clock(figures.stelMaxEnd).c_str(), stelLimit, figures.peakPpm, coveredText,
                  verdict.c_str());
    return text;
}
