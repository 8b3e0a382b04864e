#pragma once
// How the relay shares its one serial line among its clients: by line time, not by turns. An
// exchange holds the line from the first byte written to the end of the reply or its time-out,
// so a turn of a client whose frames go unanswered costs the whole reply time-out, and a few such
// clients taking turns would push every other client past its own wait for a reply (the
// library's is 2 s). So:
//
// - Each client has an account of line time: a budget of kBudget a second flows in, up to
//   kBudget, and each exchange pays what it held the line; the debt goes no deeper than
//   kDeepestDebt, so that an old debt does not put a client last for long.
// - The client with the most left in its account, the one whose exchanges held the line least of
//   late, goes first; of equal ones, the one that has waited longer. A client that spent more
//   than its budget goes after every one of its standing (below) that did not.
// - A client whose frame went unanswered in the last kLateFor is late; one with an answered
//   frame and none unanswered since kLateFor is in good standing; one with neither is new. Good
//   standing goes before new, new before late, whatever their accounts. The exchange of a client
//   not in good standing gives the line up after kYieldAfter without the start of a reply while
//   a client of a better standing waits, so that a station never waits for the whole reply
//   time-out of another's silent frame.
// - Once a frame of a client in good standing is answered, only clients in good standing may
//   take the line for the next kKeepFor: a station asks its next question a moment after its
//   last answer, and a client of a lesser standing that took the line in that moment would make
//   it wait kYieldAfter at every question of its poll.
// - Nobody is held back from a line that nobody else wants: a lone client, even one whose
//   frames go unanswered, is served at once.
//
// Nothing here reads a clock: the caller says what time it is.
#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kvnetrelay {

class LineShare {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    static constexpr std::chrono::milliseconds kBudget{250};  // of line time, each second
    static constexpr std::chrono::milliseconds kDeepestDebt{1000};
    static constexpr std::chrono::seconds kLateFor{10};
    static constexpr std::chrono::milliseconds kYieldAfter{100};
    static constexpr std::chrono::milliseconds kKeepFor{50};

    // How an exchange ended, as far as the client's standing goes.
    enum class Outcome {
        Answered,    // the instrument replied
        Unanswered,  // no reply, or not all of it, in time (or the line was given up)
        Neither,     // the line failed: nothing said about the client's frame
    };

    // In the order in which they are served.
    enum class Standing {
        Late,
        New,
        Good
    };

    struct Waiting {
        int client = 0;
        Clock::time_point since;  // when its message came
    };

    // A client comes new, with a full account. Client numbers are not 0.
    void Join(int client, Clock::time_point now);
    void Leave(int client);

    // The exchange of `client` held the line for `held` and ended at `end`.
    void Charge(int client, Duration held, Outcome outcome, Clock::time_point end);

    Standing StandingOf(int client, Clock::time_point now) const;

    // Which of `waiting` goes on the line next; nothing when `waiting` is empty, or when the
    // line is kept and only clients of a lesser standing wait.
    std::optional<int> Next(const std::vector<Waiting> &waiting, Clock::time_point now) const;
    // Until when the line is kept for a client whose frame was just answered; nothing when it
    // is not kept.
    std::optional<Clock::time_point> KeptUntil(Clock::time_point now) const;

    // Whether the exchange of `owner`, once it has waited kYieldAfter for a reply that has not
    // begun, gives the line up to one of `waiting`: one of a better standing.
    bool YieldsTo(int owner, const std::vector<Waiting> &waiting, Clock::time_point now) const;

private:
    struct Account {
        Duration balance{};
        Clock::time_point updated;
        bool answered = false;  // a frame of it has been answered
        std::optional<Clock::time_point> lastUnanswered;
    };

    const Account *Find(int client) const;
    static Duration BalanceAt(const Account &account, Clock::time_point now);
    static Standing StandingOf(const Account &account, Clock::time_point now);

    std::unordered_map<int, Account> accounts_;
    int keptFor_ = 0;  // 0: the line is kept for nobody
    Clock::time_point keptUntil_;
};

}  // namespace kvnetrelay
