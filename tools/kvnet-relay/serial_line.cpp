#include "serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "NET20/wire.h"
#include "platform/raw_line.h"
#include "reply_collector.h"

using kvnetrelay::RelayError;
using kvnetrelay::ReplyCollector;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

bool SerialLine::Open(std::string &error) {
    platform::detail::UniqueFd fd(
        ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = "cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // Nobody else may open the line behind the relay's back and take its replies.
    if (::ioctl(fd.get(), TIOCEXCL) != 0 ||
        !platform::detail::MakeRawLine(fd.get(), platform::detail::RawRead::kNoWait)) {
        error = path_ + " is not a serial line: " + std::strerror(errno);
        return false;
    }
    ::tcflush(fd.get(), TCIOFLUSH);
    fd_ = std::move(fd);
    return true;
}

void SerialLine::Start(std::string_view content, std::chrono::milliseconds timeout) {
    collector_.emplace(content);
    timeout_ = timeout;
    if (!fd_) {
        std::string ignored;
        if (!Open(ignored)) {
            Finish({false, {}, RelayError::LineUnavailable});
            return;
        }
    }
    // Whatever came in since the last exchange (a late reply, noise) is not this frame's reply.
    ::tcflush(fd_.get(), TCIFLUSH);
    frame_.assign(2, static_cast<char>(kvnet20::wire::kPreambleByte));
    frame_.push_back(static_cast<char>(kvnet20::wire::kStartByte));
    frame_.append(content);
    frame_.push_back(static_cast<char>(kvnet20::wire::kEndByte));
    written_ = 0;
    phase_ = Phase::Writing;
    deadline_ = Clock::now() + timeout_;
    Write();
}

short SerialLine::Events() const {
    if (phase_ == Phase::Writing) return POLLOUT;
    if (phase_ == Phase::Reading) return POLLIN;
    return 0;
}

void SerialLine::Step(short revents) {
    if (phase_ == Phase::Writing) Write();
    if (phase_ == Phase::Reading) Read(revents);
    if (!Busy() || Clock::now() < deadline_) return;
    if (phase_ == Phase::Writing) {
        Finish({false, {}, RelayError::WriteFailed});
    } else {
        Finish({false,
                {},
                collector_->GetState() == ReplyCollector::State::InFrame
                    ? RelayError::IncompleteReply
                    : RelayError::NoReply});
    }
}

std::optional<SerialLine::Clock::time_point> SerialLine::AwaitingReplySince() const {
    if (phase_ != Phase::Reading || collector_->GetState() != ReplyCollector::State::Waiting)
        return std::nullopt;
    return replyWaitSince_;
}

void SerialLine::GiveUp() {
    if (Busy()) Finish({false, {}, RelayError::NoReply});
}

LineOutcome SerialLine::TakeOutcome() {
    phase_ = Phase::Idle;
    return std::move(outcome_);
}

void SerialLine::Write() {
    while (written_ < frame_.size()) {
        const ssize_t written =
            ::write(fd_.get(), frame_.data() + written_, frame_.size() - written_);
        if (written > 0) {
            written_ += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) {
            Fail(RelayError::WriteFailed);
            return;
        }
        return;  // the line takes more once it is writable
    }
    phase_ = Phase::Reading;
    replyWaitSince_ = Clock::now();
    deadline_ = replyWaitSince_ + timeout_;
}

void SerialLine::Read(short revents) {
    using State = ReplyCollector::State;
    std::array<char, 512> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd_.get(), chunk.data(), chunk.size());
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                const State state = collector_->Push(chunk[static_cast<std::size_t>(i)]);
                if (state == State::Complete) {
                    Finish({true, collector_->Reply(), RelayError::NoReply});
                    return;
                }
                if (state == State::TooLong) {
                    Finish({false, {}, RelayError::ReplyTooLong});
                    return;
                }
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) {
            Fail(RelayError::LineUnavailable);
            return;
        }
        break;  // nothing more for now (or end of file, which poll reports as a hang-up)
    }
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Fail(RelayError::LineUnavailable);
}

void SerialLine::Finish(LineOutcome outcome) {
    outcome_ = std::move(outcome);
    phase_ = Phase::Done;
}

void SerialLine::Fail(RelayError error) {
    fd_.reset();  // the device is gone: open it again next time
    Finish({false, {}, error});
}
