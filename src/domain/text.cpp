/*
 * Text helpers built on one fixed white-space set, plus a strict UTF-8 decoder; they work on
 * UTF-16 units and keep no state.
 */
#include "domain/text.h"

#include <QStringDecoder>

namespace nuv {

bool isWhiteSpace(char16_t c) noexcept {
    if (c >= 0x0009 && c <= 0x000D) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    switch (c) {
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return false;
    }
}

QString trimWhiteSpace(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text.at(start).unicode())) ++start;
    while (end > start && isWhiteSpace(text.at(end - 1).unicode())) --end;
    // Unchanged text is returned as it is, sparing a new string.
    if (start == 0 && end == text.size()) return text;
    return text.mid(start, end - start);
}

QStringList splitOnWhiteSpace(const QString& text) {
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && isWhiteSpace(text.at(i).unicode())) ++i;
        const qsizetype start = i;
        while (i < n && !isWhiteSpace(text.at(i).unicode())) ++i;
        // Trailing white space leaves `start` at the end of the text, and this test keeps that
        // from adding an empty part.
        if (i > start) parts.append(text.mid(start, i - start));
    }
    return parts;
}

bool isBlank(const QString& text) {
    for (QChar c : text) {
        if (!isWhiteSpace(c.unicode())) return false;
    }
    // Empty text is blank too.
    return true;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end of the input an error; otherwise the decoder
    // would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace nuv
