// The standard commands that every instrument of the network answers. Each is its code and its
// fields handed to the one command pattern (KVNet20_RunCommand); nothing else differs.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "NET20/KVNet20.h"

namespace {

namespace code {
constexpr int kReadId = 1;
constexpr int kWriteId = 2;
constexpr int kTypeCode = 3;
constexpr int kReadBasicValue = 4;
constexpr int kWriteBasicValue = 5;
constexpr int kReadSerialNumber = 6;
constexpr int kWriteSerialNumber = 7;
constexpr int kReadDateTime = 9;
constexpr int kWriteDateTime = 10;
constexpr int kFirmwareVersion = 11;
constexpr int kSubordinateCount = 13;
constexpr int kSubordinateInfo = 14;
constexpr int kRestartCode = 15;
}  // namespace code

// A read command: no request data, the reply's fields stored.
int Read(unsigned char address, int command, std::initializer_list<KVNet20_ReplyField> reply) {
    return KVNet20_RunCommand(address, command, nullptr, 0, reply.begin(),
                              static_cast<int>(reply.size()), 0.0);
}

// A write command: the request's fields sent, no reply data.
int Write(unsigned char address, int command, std::initializer_list<KVNet20_RequestField> request) {
    return KVNet20_RunCommand(address, command, request.begin(), static_cast<int>(request.size()),
                              nullptr, 0, 0.0);
}

// A number as a request field of `Digits` hex digits.
template <int Digits>
class HexField {
public:
    explicit HexField(unsigned long long value) {
        KVNet20_FormatHex(value, Digits, digits_.data());
    }
    KVNet20_RequestField Field() const { return {digits_.data(), Digits}; }

private:
    std::array<char, Digits> digits_{};
};

// A text as a request field of exactly `Width` characters: a shorter text is filled up with
// blanks, a longer one cut. A null text is all blanks.
template <int Width>
class TextField {
public:
    explicit TextField(const char *text) {
        characters_.fill(' ');
        for (int i = 0; text != nullptr && i < Width && text[i] != '\0'; ++i) {
            characters_[i] = text[i];
        }
    }
    KVNet20_RequestField Field() const { return {characters_.data(), Width}; }

private:
    std::array<char, Width> characters_{};
};

// The single-precision pattern nearest to `value`. Beyond the largest single the value rounds
// to it or, from half a unit past it on, to infinity, as the hardware conversion does.
std::uint32_t SinglePattern(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    constexpr double kOverflow = 0x1.ffffffp127;  // the largest single plus half a unit
    const float sign = std::signbit(value) ? -1.0f : 1.0f;
    float single = 0.0f;
    if (std::isnan(value) || std::fabs(value) <= kLargest) {
        single = static_cast<float>(value);
    } else if (std::fabs(value) < kOverflow) {
        single = sign * std::numeric_limits<float>::max();
    } else {
        single = sign * std::numeric_limits<float>::infinity();
    }
    return std::bit_cast<std::uint32_t>(single);
}

}  // namespace

int KVNet20_PodNrId(unsigned char *id) {
    // Asked at address 0, which every instrument answers, from address 0.
    return Read(0, code::kReadId, {KVNet20_HexReply(2, id)});
}

int KVNet20_ZapNrId(unsigned char address, unsigned char newIdNumber) {
    if (newIdNumber == address) return KVNet20_CmdBadArgument;
    return Write(address, code::kWriteId, {HexField<2>(newIdNumber).Field()});
}

int KVNet20_PrzedstawSie(unsigned char address, int *typeCode) {
    return Read(address, code::kTypeCode, {KVNet20_HexReply(4, typeCode)});
}

int KVNet20_PodWartPodstawowa(unsigned char address, double *basicValue) {
    return Read(address, code::kReadBasicValue, {KVNet20_SingleReply(basicValue)});
}

int KVNet20_ZapWartPodstawowa(unsigned char address, double basicValue) {
    return Write(address, code::kWriteBasicValue, {HexField<8>(SinglePattern(basicValue)).Field()});
}

int KVNet20_PodNumerSeryjny(unsigned char address, char *serialText) {
    return Read(address, code::kReadSerialNumber,
                {KVNet20_TextReply(KVNet20_DlNumeruSeryjnego, serialText)});
}

int KVNet20_ZapNumerSeryjny(unsigned char address, const char *serialText) {
    return Write(address, code::kWriteSerialNumber,
                 {TextField<KVNet20_DlNumeruSeryjnego>(serialText).Field()});
}

int KVNet20_PodCzasDate(unsigned char address, char *dateTimeText) {
    return Read(address, code::kReadDateTime,
                {KVNet20_TextReply(KVNet20_DlCzasuDaty, dateTimeText)});
}

int KVNet20_ZapCzasDate(unsigned char address, const char *dateTimeText) {
    return Write(address, code::kWriteDateTime,
                 {TextField<KVNet20_DlCzasuDaty>(dateTimeText).Field()});
}

int KVNet20_PodWerOprogWewn(unsigned char address, int *firmwareVersion) {
    return Read(address, code::kFirmwareVersion, {KVNet20_HexReply(4, firmwareVersion)});
}

int KVNet20_PodIleUrzadPodrzed(unsigned char address, int *subordinateCount) {
    return Read(address, code::kSubordinateCount, {KVNet20_HexReply(2, subordinateCount)});
}

int KVNet20_PodIlnfoOUrzadPodrzed(unsigned char address, int subordinateIndex,
                                  unsigned char *infoByte1, unsigned char *infoByte2,
                                  int *infoWord1, int *infoWord2, char *infoText) {
    // The index travels as one byte: another value would ask for a device nobody named.
    if (subordinateIndex < 0 || subordinateIndex > 0xFF) return KVNet20_CmdBadArgument;
    const HexField<2> index(static_cast<unsigned>(subordinateIndex));
    const KVNet20_RequestField request[] = {index.Field()};
    const KVNet20_ReplyField reply[] = {
        KVNet20_HexReply(2, infoByte1),
        KVNet20_HexReply(2, infoByte2),
        KVNet20_HexReply(4, infoWord1),
        KVNet20_HexReply(4, infoWord2),
        KVNet20_TextReply(KVNet20_DlInfoTekstu, infoText),
    };
    return KVNet20_RunCommand(address, code::kSubordinateInfo, request, 1, reply, 5, 0.0);
}

int KVNet20_PodKodRestartu(unsigned char address, unsigned char *restartCode) {
    return Read(address, code::kRestartCode, {KVNet20_HexReply(2, restartCode)});
}
