// The command pattern: one request, one reply, the same steps for every command of the network.
// Commands differ only in their code and in the lists of fields they pass here.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "NET20/KVNet20.h"
#include "NET20/frame.h"
#include "platform/platform.h"

namespace kvnet20::frame {
namespace {

// The bytes that would end the text early, in no request field.
constexpr char kFrameByteList[] = {static_cast<char>(kStartByte), static_cast<char>(kEndByte)};
constexpr std::string_view kFrameBytes(kFrameByteList, sizeof kFrameByteList);

bool LinkFailed() {
    return KVNet20_StanLacza.BladLacza != 0;
}

std::span<const KVNet20_RequestField> RequestSpan(const KVNet20_RequestField *fields, int count) {
    return {fields, fields == nullptr ? 0U : static_cast<std::size_t>(count)};
}

std::span<const KVNet20_ReplyField> ReplySpan(const KVNet20_ReplyField *fields, int count) {
    return {fields, fields == nullptr ? 0U : static_cast<std::size_t>(count)};
}

// Digits each hex kind can take: what fits in its destination.
int MaxDigits(KVNet20_ReplyKind kind) {
    switch (kind) {
    case KVNet20_ReplyHexInt: return 8;
    case KVNet20_ReplyHexByte: return 2;
    case KVNet20_ReplyHexLLong: return 16;
    case KVNet20_ReplyHexSingle: return 8;
    case KVNet20_ReplyText: return KVNet20_MaxRequestText;
    }
    return 0;
}

// The destination the field's kind names, or null (also for a kind we do not know).
const void *Destination(const KVNet20_ReplyField &field) {
    switch (field.kind) {
    case KVNet20_ReplyHexInt: return field.to.asInt;
    case KVNet20_ReplyHexByte: return field.to.asByte;
    case KVNet20_ReplyHexLLong: return field.to.asLLong;
    case KVNet20_ReplyHexSingle: return field.to.asDouble;
    case KVNet20_ReplyText: return field.to.asText;
    }
    return nullptr;
}

bool ReplyFieldValid(const KVNet20_ReplyField &field) {
    if (Destination(field) == nullptr || field.width < 1) return false;
    if (field.kind == KVNet20_ReplyHexSingle) return field.width == 8;
    return field.width <= MaxDigits(field.kind);
}

// Reads one reply field, adds its characters to the running checksum and stores it.
bool ReadReplyField(const KVNet20_ReplyField &field, std::uint8_t &sum) {
    if (field.kind == KVNet20_ReplyText) {
        // Straight into the caller's buffer of width + 1 bytes, as the characters came.
        if (!ReadChars(field.to.asText, field.width)) return false;
        sum ^= XorOf(std::string_view(field.to.asText, static_cast<std::size_t>(field.width)));
        return true;
    }
    std::array<char, 17> digits{};
    if (!ReadChars(digits.data(), field.width)) return false;
    const std::string_view text(digits.data(), static_cast<std::size_t>(field.width));
    sum ^= XorOf(text);
    std::uint64_t value = 0;
    if (!DecodeHex(text, value)) return false;
    switch (field.kind) {
    case KVNet20_ReplyHexInt:
        *field.to.asInt = static_cast<int>(static_cast<std::uint32_t>(value));
        break;
    case KVNet20_ReplyHexByte: *field.to.asByte = static_cast<unsigned char>(value); break;
    case KVNet20_ReplyHexLLong: *field.to.asLLong = static_cast<long long>(value); break;
    case KVNet20_ReplyHexSingle:
        *field.to.asDouble = std::bit_cast<float>(static_cast<std::uint32_t>(value));
        break;
    case KVNet20_ReplyText: break;
    }
    return true;
}

}  // namespace

bool RequestFieldsValid(const KVNet20_RequestField *fields, int count) {
    if (count < 0 || (count > 0 && fields == nullptr)) return false;
    int length = kFixedFieldsLength;
    for (const KVNet20_RequestField &field : RequestSpan(fields, count)) {
        if (field.count < 0 || (field.count > 0 && field.characters == nullptr)) return false;
        if (field.count > KVNet20_MaxRequestText - length) return false;
        length += field.count;
        const std::string_view text(field.characters, static_cast<std::size_t>(field.count));
        if (text.find_first_of(kFrameBytes) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool ReplyFieldsValid(const KVNet20_ReplyField *fields, int count) {
    if (count < 0 || (count > 0 && fields == nullptr)) return false;
    const auto span = ReplySpan(fields, count);
    return std::all_of(span.begin(), span.end(), ReplyFieldValid);
}

int SendRequest(Exchange &exchange, unsigned char address, int command,
                const KVNet20_RequestField *fields, int count) {
    KVNet20_FlushOutQ();
    if (LinkFailed()) return KVNet20_CmdSendFailed;
    KVNet20_FlushInQ();
    if (LinkFailed()) return KVNet20_CmdSendFailed;

    exchange.address = address;
    exchange.tag = std::rand() & 0xFF;
    char *text = exchange.requestText.data();
    if (const int sent =
            KVNet20_UtworzIWyslijStalaCzesc1Rozkazu(address, exchange.tag, command, text);
        sent != KVNet20_CmdDone) {
        return sent;
    }
    // Each field is a write of its own, and is added to the text that the checksum and the echo
    // checks go by.
    std::size_t length = kFixedFieldsLength;
    for (const KVNet20_RequestField &field : RequestSpan(fields, count)) {
        if (field.count == 0) continue;
        std::memcpy(text + length, field.characters, static_cast<std::size_t>(field.count));
        length += static_cast<std::size_t>(field.count);
        text[length] = '\0';
        KVNet20_ComWrt(field.characters, field.count);
        if (LinkFailed()) return KVNet20_CmdSendFailed;
    }
    if (const int sent = KVNet20_UtworzIWyslijStalaCzesc2Rozkazu(text); sent != KVNet20_CmdDone) {
        return sent;
    }
    KVNet20_ComWrtByte(kEndByte);
    if (LinkFailed()) return KVNet20_CmdSendFailed;
    return KVNet20_CmdDone;
}

int ReceiveReply(const Exchange &exchange, const KVNet20_ReplyField *fields, int count) {
    int status = 0;
    std::uint8_t sum = 0;
    if (const int fixed = KVNet20_OdbierzStalaCzescOdpowiedzi(
            exchange.address, exchange.tag, exchange.requestText.data(), &status, &sum);
        fixed != KVNet20_CmdDone) {
        return fixed;
    }
    // The instrument's refusal: its status is the answer, and it sends no data with it.
    if (status != 0) return status;

    for (const KVNet20_ReplyField &field : ReplySpan(fields, count)) {
        if (!ReadReplyField(field, sum)) return KVNet20_CmdBadReply;
    }
    std::array<char, 3> digits{};
    std::uint8_t received = 0;
    if (!ReadHexByte(digits, received) || received != sum) return KVNet20_CmdBadReply;
    const signed char end = KVNet20_ComRdByte();
    if (LinkFailed() || end != kEndByte) return KVNet20_CmdBadReply;
    return KVNet20_CmdDone;
}

}  // namespace kvnet20::frame

int KVNet20_RunCommand(unsigned char address, int command, const KVNet20_RequestField *request,
                       int requestCount, const KVNet20_ReplyField *reply, int replyCount,
                       double pauseBeforeReply) {
    using namespace kvnet20::frame;
    if (!RequestFieldsValid(request, requestCount) || !ReplyFieldsValid(reply, replyCount)) {
        return KVNet20_CmdBadArgument;
    }
    Exchange exchange;
    if (const int sent = SendRequest(exchange, address, command, request, requestCount);
        sent != KVNet20_CmdDone) {
        return sent;
    }
    if (pauseBeforeReply > 0) Delay(pauseBeforeReply);
    return ReceiveReply(exchange, reply, replyCount);
}
