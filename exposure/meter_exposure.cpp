// What one meter's records add up to over a window (the shift, or the whole day).
//
// A record's samples are spread evenly over the time to the meter's next record, so the
// concentration is a step function of time: a piece of constant value per sample, a NaN piece
// being no data. The 15-minute average at time T is ∫ C over [T − 15 min, T] ÷ 15 min, the
// integral kept as a running sum that gains the value at the leading edge and loses the value
// at the trailing one. Between two places where either edge crosses the start or end of a
// piece that sum is linear in T, so its greatest value over the window is at one of those
// places: the sweep below stops at each of them and nowhere else, which makes the maximum exact
// and its cost a few steps a piece. The trailing edge needs only the pieces of the last 15
// minutes: memory stays bounded however long the file.
//
// A window clips everything: data before its start or after its end is not part of the shift,
// not even of its first 15-minute average.
#include "exposure/exposure.h"

#include <algorithm>
#include <cmath>

namespace exposure {

double WindowFigures::ExposedAveragePpm() const {
    return coveredSeconds > 0.0 ? dosePpmSeconds / coveredSeconds : kNaN;
}

double WindowFigures::TwaPpm(TwaBasis basis) const {
    return basis == TwaBasis::EightHours ? EightHourTwaPpm() : ExposedAveragePpm();
}

MeterExposure::MeterExposure(const ExposureSettings &settings, WindowDone done)
    : settings_(settings), done_(std::move(done)), intervals_(settings.gapSeconds) {}

bool MeterExposure::Feed(Seconds time, std::span<const double> samples) {
    if (havePrevious_ && time <= previousTime_) {
        ++outOfOrder_;
        return false;
    }
    if (havePrevious_) {
        const Seconds interval = time - previousTime_;
        intervals_.Add(interval);
        double span = static_cast<double>(interval);
        if (interval > settings_.gapSeconds) {
            span = HoldSeconds();
            leastHoldUsed_ = std::min(leastHoldUsed_, span);
            greatestHoldUsed_ = std::max(greatestHoldUsed_, span);
        }
        Spread(previousTime_, span, previousSamples_);
    }
    havePrevious_ = true;
    previousTime_ = time;
    previousSamples_.assign(samples.begin(), samples.end());
    return true;
}

void MeterExposure::Finish() {
    if (havePrevious_) Spread(previousTime_, HoldSeconds(), previousSamples_);
    havePrevious_ = false;
    if (inWindow_) CloseWindow();
}

double MeterExposure::HoldSeconds() const {
    if (settings_.fixedHoldSeconds) return *settings_.fixedHoldSeconds;
    // With no interval yet a record is trusted for as long as a gap allows.
    return intervals_.CappedMedian().value_or(static_cast<double>(settings_.gapSeconds));
}

bool MeterExposure::HoldsAgreeWithFinal() const {
    if (greatestHoldUsed_ < leastHoldUsed_) return true;  // no gap was held
    const double final = HoldSeconds();
    return leastHoldUsed_ == final && greatestHoldUsed_ == final;
}

void MeterExposure::Spread(Seconds time, double span, const std::vector<double> &samples) {
    if (samples.empty() || span <= 0.0) return;
    const double start = static_cast<double>(time);
    const double count = static_cast<double>(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        AddPiece(start + span * static_cast<double>(k) / count,
                 start + span * static_cast<double>(k + 1) / count, samples[k]);
    }
}

void MeterExposure::AddPiece(double start, double end, double ppm) {
    while (start < end) {
        if (inWindow_ && start >= static_cast<double>(figures_.window.end)) CloseWindow();
        if (!inWindow_) {
            const Window window =
                WindowFrom(settings_.shift, static_cast<Seconds>(std::floor(start)));
            if (end <= static_cast<double>(window.start)) return;  // between two shifts
            start = std::max(start, static_cast<double>(window.start));
            inWindow_ = true;
            figures_ = WindowFigures{};
            figures_.window = window;
            figures_.through = static_cast<double>(window.start);
            figures_.stelMaxEnd = figures_.through;
            rollingSum_ = 0.0;
            trailing_.clear();
        }
        const double pieceEnd = std::min(end, static_cast<double>(figures_.window.end));
        AddInWindow(start, pieceEnd, ppm);
        start = pieceEnd;
    }
}

void MeterExposure::AddInWindow(double start, double end, double ppm) {
    if (start > figures_.through) Advance(start, 0.0);  // no data meanwhile
    if (std::isnan(ppm)) {
        Advance(end, 0.0);
        return;
    }
    const double doseBefore = figures_.dosePpmSeconds;
    figures_.coveredSeconds += end - start;
    figures_.dosePpmSeconds += ppm * (end - start);
    if (!(figures_.peakPpm >= ppm)) figures_.peakPpm = ppm;
    const double limitDose = settings_.limits.twaPpm * kTwaSeconds;
    if (std::isnan(figures_.limitReachedAt) && std::isfinite(limitDose) &&
        figures_.dosePpmSeconds >= limitDose && ppm > 0.0) {
        figures_.limitReachedAt = start + (limitDose - doseBefore) / ppm;
    }
    trailing_.push_back({start, end, ppm});
    Advance(end, ppm);
}

void MeterExposure::Advance(double target, double leadPpm) {
    while (figures_.through < target) {
        const double trailingEdge = figures_.through - kStelSeconds;
        while (!trailing_.empty() && trailing_.front().end <= trailingEdge)
            trailing_.pop_front();
        double trailPpm = 0.0;
        double next = target;
        if (!trailing_.empty()) {
            const Piece &oldest = trailing_.front();
            if (oldest.start <= trailingEdge) {
                trailPpm = oldest.ppm;
                next = std::min(next, oldest.end + kStelSeconds);
            } else {
                next = std::min(next, oldest.start + kStelSeconds);
            }
        }
        rollingSum_ += (leadPpm - trailPpm) * (next - figures_.through);
        figures_.through = next;
        const double average = std::max(rollingSum_, 0.0) / kStelSeconds;
        if (average > figures_.stelMaxPpm) {
            figures_.stelMaxPpm = average;
            figures_.stelMaxEnd = next;
        }
    }
    figures_.stelNowPpm = std::max(rollingSum_, 0.0) / kStelSeconds;
}

void MeterExposure::CloseWindow() {
    inWindow_ = false;
    if (done_) done_(figures_);
}

double MeterExposure::ProjectedReach() const {
    const double limit = settings_.limits.twaPpm;
    if (!inWindow_ || !std::isfinite(limit)) return kNaN;
    const double now = figures_.through;
    const double rate = figures_.stelNowPpm;
    double reach = kNaN;
    if (settings_.limits.basis == TwaBasis::EightHours) {
        if (!std::isnan(figures_.limitReachedAt)) return figures_.limitReachedAt;
        if (rate <= 0.0) return kNaN;
        reach = now + (limit * kTwaSeconds - figures_.dosePpmSeconds) / rate;
    } else {
        // Over the time exposed: (D + r·x) ÷ (E + x) reaches the limit only while r is above it.
        if (TwaExceeded()) return now;
        if (rate <= limit) return kNaN;
        reach = now + (limit * figures_.coveredSeconds - figures_.dosePpmSeconds) / (rate - limit);
    }
    return reach <= static_cast<double>(figures_.window.end) ? reach : kNaN;
}

bool MeterExposure::TwaExceeded() const {
    return inWindow_ && figures_.TwaPpm(settings_.limits.basis) > settings_.limits.twaPpm;
}

}  // namespace exposure
