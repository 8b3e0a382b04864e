#include "sim_core/frame.h"

#include "sim_core/hex_text.h"

namespace gkm724sim {
namespace {

constexpr std::size_t kFixedFieldsLength = 8;
constexpr std::size_t kChecksumLength = 2;
// Address, letter, 4 digits of the first number and 2 of the count: what tells a service write
// its length.
constexpr std::size_t kServiceBlockHead = 8;

bool ParseByte(std::string_view digits, std::uint8_t &value) {
    std::uint64_t decoded = 0;
    if (!ParseHex(digits, decoded)) return false;
    value = static_cast<std::uint8_t>(decoded);
    return true;
}

}  // namespace

FrameAssembler::Outcome FrameAssembler::Push(char byte) {
    if (byte == kFrameStartByte) {
        // A start byte always begins a new frame: a frame cut short by noise is abandoned.
        inFrame_ = true;
        overlong_ = false;
        text_.clear();
        return Outcome::Pending;
    }
    if (!inFrame_) return Outcome::Pending;
    if (byte == kFrameEndByte && !StillCounting()) {
        inFrame_ = false;
        return Finish();
    }
    if (text_.size() < kMaxFrameText)
        text_.push_back(byte);
    else
        overlong_ = true;
    return Outcome::Pending;
}

// A service write says how long it is in its first bytes; until it has that many, a 0x01 is its
// length byte (60 values), not the end of the frame. A command frame never has "G" there: its
// text is hexadecimal digits.
bool FrameAssembler::StillCounting() const {
    if (overlong_ || text_.size() < kServiceBlockHead ||
        text_[1] != service_letter::kWriteInputsOutputs)
        return false;
    std::uint64_t count = 0;
    if (!ParseHex(std::string_view(text_).substr(6, 2), count)) return false;
    return text_.size() < kServiceBlockHead + 2 * count + 1;
}

bool FrameAssembler::TakeServiceRequest() {
    // Address, letter and length byte at least; the address is never 0 or 1 (those are the
    // frame's own bytes).
    if (overlong_ || text_.size() < 3) return false;
    const char letter = text_[1];
    if (letter < service_letter::kPassword || letter > service_letter::kNoOperation) return false;
    if (text_.back() != ServiceLengthByte(text_.size())) return false;
    ServiceRequest request;
    request.address = static_cast<std::uint8_t>(text_[0]);
    request.letter = letter;
    request.data = text_.substr(2, text_.size() - 3);
    serviceRequest_ = std::move(request);
    return true;
}

FrameAssembler::Outcome FrameAssembler::Finish() {
    // A command frame first: its text is all hexadecimal digits and checks out, which a service
    // frame's raw bytes practically never do.
    if (overlong_ || text_.size() < kFixedFieldsLength + kChecksumLength)
        return TakeServiceRequest() ? Outcome::Service : Outcome::Malformed;

    const std::string_view text(text_);
    const std::string_view body = text.substr(0, text.size() - kChecksumLength);
    std::uint8_t receivedChecksum = 0;
    if (!ParseByte(text.substr(body.size()), receivedChecksum))
        return TakeServiceRequest() ? Outcome::Service : Outcome::Malformed;
    if (receivedChecksum != XorChecksum(body))
        return TakeServiceRequest() ? Outcome::Service : Outcome::BadChecksum;

    Request request;
    if (!ParseByte(body.substr(0, 2), request.destination) ||
        !ParseByte(body.substr(2, 2), request.source) ||
        !ParseByte(body.substr(4, 2), request.tag) ||
        !ParseByte(body.substr(6, 2), request.command))
        return TakeServiceRequest() ? Outcome::Service : Outcome::Malformed;
    request.data = body.substr(kFixedFieldsLength);
    request_ = std::move(request);
    return Outcome::Request;
}

std::string BuildReplyFrame(std::string_view replyText, HexCase letters) {
    std::string frame;
    frame.reserve(replyText.size() + 6);
    frame += kPreambleByte;
    frame += kPreambleByte;
    frame += kFrameStartByte;
    frame += replyText;
    AppendHex(frame, XorChecksum(replyText), 2, letters);
    frame += kFrameEndByte;
    return frame;
}

}  // namespace gkm724sim
