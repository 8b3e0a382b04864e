#include "reply_collector.h"

#include "relay_packets.h"

namespace kvnetrelay {

ReplyCollector::State ReplyCollector::Push(char byte) {
    constexpr char kStartByte = static_cast<char>(wire::kStartByte);
    constexpr char kEndByte = static_cast<char>(wire::kEndByte);
    switch (state_) {
    case State::Waiting:
        if (byte == kStartByte) {
            reply_.clear();
            state_ = State::InFrame;
        }
        break;
    case State::InFrame:
        if (byte == kStartByte) {
            reply_.clear();  // a new frame begins: the one before was cut off
        } else if (byte == kEndByte) {
            state_ = reply_ == request_ ? State::Waiting : State::Complete;
        } else if (reply_.size() == kLongestReply) {
            state_ = State::TooLong;
        } else {
            reply_.push_back(byte);
        }
        break;
    case State::Complete:
    case State::TooLong: break;
    }
    return state_;
}

}  // namespace kvnetrelay
