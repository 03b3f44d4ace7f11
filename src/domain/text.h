#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace nuv {

// The white-space set the formats use: U+0009–000D, 0020, 0085, 00A0, 1680, 2000–200A, 2028, 2029,
// 202F, 205F, 3000 and FEFF. (QChar::isSpace lacks U+FEFF, so it is not used.)
bool isWhiteSpace(char16_t c) noexcept;

// The text without leading and trailing white space of the set above.
QString trimWhiteSpace(const QString& text);

// The pieces between runs of white space, without empty pieces.
QStringList splitOnWhiteSpace(const QString& text);

// True when the text holds nothing but white space.
bool isBlank(const QString& text);

// Strict UTF-8: nullopt on any malformed sequence (where QString::fromUtf8 would substitute U+FFFD).
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

}  // namespace nuv
