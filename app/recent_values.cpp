#include "app/recent_values.h"

#include <algorithm>

void RecentValues::Add(double time, double value) {
    DropBefore(time - span_);
    if (count_ == times_.size()) {
        if (times_.size() < kMostValues) {
            Grow();
        } else {
            head_ = (head_ + 1) % times_.size();  // full of recent values: the oldest goes
            --count_;
        }
    }
    const std::size_t at = (head_ + count_) % times_.size();
    times_[at] = time;
    values_[at] = value;
    ++count_;
}

void RecentValues::DropBefore(double time) {
    while (count_ > 0 && times_[head_] < time) {
        head_ = (head_ + 1) % times_.size();
        --count_;
    }
}

void RecentValues::Clear() {
    head_ = 0;
    count_ = 0;
}

void RecentValues::CopyTo(std::vector<double> *times, std::vector<double> *values) const {
    times->resize(count_);
    values->resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        const std::size_t at = (head_ + i) % times_.size();
        (*times)[i] = times_[at];
        (*values)[i] = values_[at];
    }
}

void RecentValues::Grow() {
    const std::size_t size = std::clamp<std::size_t>(times_.size() * 2, 64, kMostValues);
    std::vector<double> times(size);
    std::vector<double> values(size);
    for (std::size_t i = 0; i < count_; ++i) {
        const std::size_t at = (head_ + i) % times_.size();
        times[i] = times_[at];
        values[i] = values_[at];
    }
    times_ = std::move(times);
    values_ = std::move(values);
    head_ = 0;
}
