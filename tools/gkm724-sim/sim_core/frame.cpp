#include "sim_core/frame.h"

#include "sim_core/hex_text.h"

namespace gkm724sim {
namespace {

constexpr std::size_t kFixedFieldsLength = 8;
constexpr std::size_t kChecksumLength = 2;

bool parse_byte(std::string_view digits, std::uint8_t &value)
{
    std::uint64_t decoded = 0;
    if (!parse_hex(digits, decoded))
        return false;
    value = static_cast<std::uint8_t>(decoded);
    return true;
}

} // namespace

FrameAssembler::Outcome FrameAssembler::push(char byte)
{
    if (byte == kFrameStartByte) {
        // A start byte always begins a new frame: a frame cut short by noise is abandoned.
        in_frame_ = true;
        overlong_ = false;
        text_.clear();
        return Outcome::Pending;
    }
    if (!in_frame_)
        return Outcome::Pending;
    if (byte == kFrameEndByte) {
        in_frame_ = false;
        return finish();
    }
    if (text_.size() < kMaxFrameText)
        text_.push_back(byte);
    else
        overlong_ = true;
    return Outcome::Pending;
}

FrameAssembler::Outcome FrameAssembler::finish()
{
    if (overlong_ || text_.size() < kFixedFieldsLength + kChecksumLength)
        return Outcome::Malformed;

    const std::string_view text(text_);
    const std::string_view body = text.substr(0, text.size() - kChecksumLength);
    std::uint8_t received_checksum = 0;
    if (!parse_byte(text.substr(body.size()), received_checksum))
        return Outcome::Malformed;
    if (received_checksum != xor_checksum(body))
        return Outcome::BadChecksum;

    Request request;
    if (!parse_byte(body.substr(0, 2), request.destination) ||
        !parse_byte(body.substr(2, 2), request.source) ||
        !parse_byte(body.substr(4, 2), request.tag) ||
        !parse_byte(body.substr(6, 2), request.command))
        return Outcome::Malformed;
    request.data = body.substr(kFixedFieldsLength);
    request_ = std::move(request);
    return Outcome::Request;
}

std::string build_reply_frame(std::string_view reply_text, HexCase letters)
{
    std::string frame;
    frame.reserve(reply_text.size() + 6);
    frame += kPreambleByte;
    frame += kPreambleByte;
    frame += kFrameStartByte;
    frame += reply_text;
    append_hex(frame, xor_checksum(reply_text), 2, letters);
    frame += kFrameEndByte;
    return frame;
}

} // namespace gkm724sim
