/*
 * Turns bytes into Base64 text and back. Both encoders share one routine and differ only in
 * alphabet and padding. Decoding accepts just the standard padded form, so text in the URL-safe
 * alphabet or without padding has to go through normalization first. Normalization reports bad
 * input by throwing FormatError, while decoding returns nullopt.
 */
#include "domain/base64.h"

#include <array>

#include "domain/errors.h"

namespace nuv {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The 6-bit value of a standard-alphabet character, or -1.
int standardValue(char16_t c) noexcept {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return -1;
}

// Packs three bytes into 24 bits and emits four 6-bit indexes, high bits first; `alphabet` must
// therefore hold 64 characters. A remainder of one or two bytes gives two or three characters,
// with the unused low bits zero: the single byte "M" (77) splits into 19 and 16, giving "TQ", or
// "TQ==" when padded.
QString encodeWith(QByteArrayView bytes, const char* alphabet, bool padded) {
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        out += QLatin1Char(alphabet[(v >> 6) & 63]);
        out += QLatin1Char(alphabet[v & 63]);
    }
    const qsizetype rest = n - i;
    if (rest == 1) {
        const unsigned v = unsigned(data[i]) << 16;
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        if (padded) out += QStringLiteral("==");
    } else if (rest == 2) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        out += QLatin1Char(alphabet[(v >> 6) & 63]);
        if (padded) out += QLatin1Char('=');
    }
    return out;
}

}  // namespace

QString encodeBase64(QByteArrayView bytes) {
    return encodeWith(bytes, kStandard, true);
}

QString encodeBase64Url(QByteArrayView bytes, bool padded) {
    return encodeWith(bytes, kUrlSafe, padded);
}

QString normalizeBase64(QStringView text) {
    // Trailing "=" are counted apart from the data, so any "=" met in the loop is misplaced and
    // gets the padding message rather than the invalid character one.
    qsizetype dataLength = text.size();
    while (dataLength > 0 && text[dataLength - 1] == u'=') --dataLength;
    const qsizetype padding = text.size() - dataLength;
    QString out;
    out.reserve(dataLength + 3);
    for (qsizetype i = 0; i < dataLength; ++i) {
        char16_t c = text[i].unicode();
        if (c == u'-') c = u'+';
        if (c == u'_') c = u'/';
        if (c == u'=') throw FormatError(QStringLiteral("Base64 填充位置无效"));
        if (standardValue(c) < 0) throw FormatError(QStringLiteral("Base64 含有无效字符"));
        out += QChar(c);
    }
    if (dataLength % 4 == 1) throw FormatError(QStringLiteral("Base64 长度无效"));
    // Lengths 0, 2 and 3 modulo 4 need 0, 2 and 1 "=". Partial padding is completed: "TQ=" becomes
    // "TQ==".
    const qsizetype needed = (4 - dataLength % 4) % 4;
    if (padding > needed) throw FormatError(QStringLiteral("Base64 填充位置无效"));
    out += QString(needed, u'=');
    return out;
}

std::optional<QByteArray> decodeBase64(QStringView text) {
    if (text.size() % 4 != 0) return std::nullopt;
    qsizetype padding = 0;
    if (!text.isEmpty() && text.back() == u'=') padding = 1;
    if (text.size() >= 2 && text[text.size() - 2] == u'=') {
        if (padding == 0) return std::nullopt;  // "x=x" style
        padding = 2;
    }
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    const qsizetype dataLength = text.size() - padding;
    unsigned accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLength; ++i) {
        const int v = standardValue(text[i].unicode());
        if (v < 0) return std::nullopt;
        // At most 6 bits are pending before each step, so 12 are live at most and the mask drops
        // only bits already written. For "TWE=", 19 and 22 make 12 bits: 77 ("M") goes out and 4
        // bits wait for the next character.
        accumulator = ((accumulator << 6) | unsigned(v)) & 0xFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace nuv
