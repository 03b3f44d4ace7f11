#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace nuv {

// Base64 of RFC 4648 in the standard alphabet ("+", "/") with "=" padding.
QString encodeBase64(QByteArrayView bytes);

// The URL-safe alphabet ("-", "_"), with or without the "=" padding.
QString encodeBase64Url(QByteArrayView bytes, bool padded);

// The standard padded form of a text in either alphabet: "-" becomes "+", "_" becomes "/" and a
// missing padding is added. Throws FormatError for a character outside both alphabets, padding
// anywhere but at the end, more padding than the length needs, or a length that no byte string has
// (one character over a multiple of four).
QString normalizeBase64(QStringView text);

// Strict decoding of standard padded base64: nullopt unless the length is a multiple of four and
// every character is of the standard alphabet with "=" only as the final one or two. Stray low bits
// in the last character are not refused here; callers that need the one canonical text re-encode
// and compare.
std::optional<QByteArray> decodeBase64(QStringView standardPadded);

}  // namespace nuv
