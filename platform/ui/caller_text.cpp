#include "platform/ui/caller_text.h"
#include "platform/code_page.h"

#include <QStringDecoder>

#include <cstring>

namespace platform::ui {
namespace {

QString FromCp1250(const char *text, qsizetype length) {
    QString decoded;
    decoded.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        decoded.append(QChar(platform::detail::Cp1250Unit(static_cast<unsigned char>(text[i]))));
    }
    return decoded;
}

}  // namespace

QString FromCallerText(const char *text) {
    if (text == nullptr) {
        return {};
    }
    const auto length = static_cast<qsizetype>(std::strlen(text));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text, length));
    if (utf8.hasError()) {
        return FromCp1250(text, length);
    }
    return decoded;
}

void CopyToCaller(const QString &text, char *buffer, int size) {
    if (buffer == nullptr || size < 1) {
        return;
    }
    const QByteArray bytes = text.toUtf8();
    qsizetype count = std::min<qsizetype>(bytes.size(), size - 1);
    // Step back over continuation bytes so a cut never splits a character.
    if (count < bytes.size()) {
        while (count > 0 && (static_cast<unsigned char>(bytes[count]) & 0xC0) == 0x80) {
            --count;
        }
    }
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(count));
    buffer[count] = '\0';
}

}  // namespace platform::ui
