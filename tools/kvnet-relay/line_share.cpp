#include "line_share.h"

#include <algorithm>
#include <tuple>

namespace kvnetrelay {

namespace {

using Duration = LineShare::Duration;

constexpr Duration kFullAccount = LineShare::kBudget;  // what an account holds at most
// The share of each second that flows into an account.
constexpr double kBudgetShare = std::chrono::duration<double>(LineShare::kBudget).count();

Duration Scaled(Duration duration, double factor) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(duration) * factor);
}

}  // namespace

void LineShare::Join(int client, Clock::time_point now) {
    accounts_[client] = Account{kFullAccount, now, false, std::nullopt};
}

void LineShare::Leave(int client) {
    accounts_.erase(client);
    if (client == keptFor_) keptFor_ = 0;
}

void LineShare::Charge(int client, Duration held, Outcome outcome, Clock::time_point end) {
    const auto found = accounts_.find(client);
    if (found == accounts_.end()) return;  // it left while its exchange ran
    Account &account = found->second;
    account.balance = std::max(BalanceAt(account, end) - held, Duration(-kDeepestDebt));
    account.updated = end;
    if (outcome == Outcome::Answered) account.answered = true;
    if (outcome == Outcome::Unanswered) account.lastUnanswered = end;
    if (outcome == Outcome::Answered && StandingOf(account, end) == Standing::Good) {
        keptFor_ = client;
        keptUntil_ = end + kKeepFor;
    } else if (client == keptFor_) {
        keptFor_ = 0;
    }
}

std::optional<LineShare::Clock::time_point> LineShare::KeptUntil(Clock::time_point now) const {
    if (keptFor_ == 0 || now >= keptUntil_) return std::nullopt;
    return keptUntil_;
}

LineShare::Standing LineShare::StandingOf(int client, Clock::time_point now) const {
    const Account *account = Find(client);
    return account != nullptr ? StandingOf(*account, now) : Standing::New;
}

std::optional<int> LineShare::Next(const std::vector<Waiting> &waiting,
                                   Clock::time_point now) const {
    const bool kept = KeptUntil(now).has_value();
    std::optional<int> chosen;
    // Compared as a tuple: the standing, then the account, then the longer wait.
    std::tuple<Standing, Duration, Clock::duration> best{};
    for (const Waiting &candidate : waiting) {
        const Account fresh{kFullAccount, now, false, std::nullopt};
        const Account *found = Find(candidate.client);
        const Account &account = found != nullptr ? *found : fresh;
        const Standing standing = StandingOf(account, now);
        if (kept && standing != Standing::Good) continue;
        const std::tuple<Standing, Duration, Clock::duration> key{standing, BalanceAt(account, now),
                                                                  now - candidate.since};
        if (!chosen || key > best) {
            chosen = candidate.client;
            best = key;
        }
    }
    return chosen;
}

bool LineShare::YieldsTo(int owner, const std::vector<Waiting> &waiting,
                         Clock::time_point now) const {
    const Standing standing = StandingOf(owner, now);
    return std::ranges::any_of(waiting, [&](const Waiting &other) {
        return other.client != owner && StandingOf(other.client, now) > standing;
    });
}

const LineShare::Account *LineShare::Find(int client) const {
    const auto found = accounts_.find(client);
    return found == accounts_.end() ? nullptr : &found->second;
}

Duration LineShare::BalanceAt(const Account &account, Clock::time_point now) {
    const Duration elapsed = std::max(now - account.updated, Duration::zero());
    return std::min(account.balance + Scaled(elapsed, kBudgetShare), kFullAccount);
}

LineShare::Standing LineShare::StandingOf(const Account &account, Clock::time_point now) {
    if (account.lastUnanswered && now - *account.lastUnanswered < kLateFor) return Standing::Late;
    return account.answered ? Standing::Good : Standing::New;
}

}  // namespace kvnetrelay
