#pragma once
// The relay's serial line to the instruments and the exchange of one frame over it. A line that
// fails is closed and opened again before the next exchange, so the relay survives a device
// that goes away and comes back (a USB adapter plugged again, a simulator restarted behind the
// same link name).
//
// An exchange never blocks: it is started, then moved on by the server's poll loop whenever the
// line is ready or its deadline passes, so that the relay goes on accepting, reading and
// answering its clients while the line waits for an instrument.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "relay_packets.h"
#include "reply_collector.h"

struct LineOutcome {
    bool replied = false;
    std::string reply;  // the reply's content, when replied
    kvnetrelay::RelayError error = kvnetrelay::RelayError::NoReply;  // when not replied
};

class SerialLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit SerialLine(std::string path) : path_(std::move(path)) {}

    // Opens the device raw at 38400 8N1, held exclusively. False with `error` when it cannot.
    bool Open(std::string &error);

    // Starts the exchange of `content`: drops input left from earlier exchanges, and writes the
    // frame (preamble, start byte, `content`, end byte) as far as the line takes it at once. The
    // frame must be written within `timeout`, and the reply collected within `timeout` from the
    // end of the write. A line that cannot be opened ends the exchange at once.
    void Start(std::string_view content, std::chrono::milliseconds timeout);
    // Between Start and the end of the exchange.
    bool Busy() const { return phase_ == Phase::Writing || phase_ == Phase::Reading; }
    // Whether it has ended with an outcome that TakeOutcome has not taken yet.
    bool Done() const { return phase_ == Phase::Done; }

    // What a busy exchange waits for: POLLOUT on Fd() while the frame is written, POLLIN for the
    // reply; and until when.
    int Fd() const { return fd_.get(); }
    short Events() const;
    Clock::time_point Deadline() const { return deadline_; }

    // Moves a busy exchange on with what the line allows now; `revents` as poll gave them (0 when
    // only time passed).
    void Step(short revents);

    // Since when the exchange has waited for a reply of which nothing has come yet (its echo
    // aside); nothing while the frame is written or once a reply has begun.
    std::optional<Clock::time_point> AwaitingReplySince() const;
    // Ends a busy exchange as one without a reply.
    void GiveUp();

    LineOutcome TakeOutcome();

private:
    enum class Phase {
        Idle,
        Writing,
        Reading,
        Done
    };

    void Write();
    void Read(short revents);
    void Finish(LineOutcome outcome);
    // The line failed: closed, to be opened again by the next exchange.
    void Fail(kvnetrelay::RelayError error);

    std::string path_;
    platform::detail::UniqueFd fd_;
    Phase phase_ = Phase::Idle;
    std::string frame_;
    std::size_t written_ = 0;
    std::optional<kvnetrelay::ReplyCollector> collector_;
    std::chrono::milliseconds timeout_{0};
    Clock::time_point deadline_;
    Clock::time_point replyWaitSince_;
    LineOutcome outcome_;
};
