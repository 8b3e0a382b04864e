#pragma once
// The instrument's reply as it comes off the serial line: every byte up to the start byte 0x00
// is skipped (the reply's preamble, noise), then the content is gathered up to the end byte
// 0x01. A line that returns what was sent shows the request first: a frame whose content equals
// the request is that echo and is passed over.
#include <string>
#include <string_view>

namespace kvnetrelay {

class ReplyCollector {
public:
    enum class State {
        Waiting,   // no start byte yet (or only the echo of the request)
        InFrame,   // between a start byte and its end byte
        Complete,  // reply() holds the content
        TooLong,   // more content than a reply may have
    };

    explicit ReplyCollector(std::string_view request) : request_(request) {}

    // Takes the next byte off the line; once Complete or TooLong, takes nothing more.
    State Push(char byte);
    State GetState() const { return state_; }
    const std::string &Reply() const { return reply_; }

private:
    std::string request_;
    std::string reply_;
    State state_ = State::Waiting;
};

}  // namespace kvnetrelay
