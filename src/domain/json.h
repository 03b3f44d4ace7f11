#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nuv {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;  // 8 MiB, the size limit of every file
inline constexpr int kMaxJsonDepth = 64;

// The one JSON writer for every document, code and fingerprint: compact, keys in insertion order,
// reals always with a fraction or an exponent, non-ASCII as raw UTF-8.
std::string writeJson(const Json& value);
QString writeJsonText(const Json& value);

// The same rules with line breaks and `indent` spaces a level (files meant for people to read).
std::string writeJsonPretty(const Json& value, int indent = 2);

// A real in the writer's form: the shortest text that reads back exactly; fixed notation when
// 1e-6 <= |v| < 1e21 (always with a fraction, "1.0"), exponent form otherwise ("1e+21", "1.5e-7").
// Non-finite values have no JSON form and throw ArgumentError.
std::string formatJsonReal(double value);

// Parses UTF-8 JSON text. Refuses input over `maxBytes` before parsing and nesting deeper than
// `maxDepth`; every failure is a FormatError with `message` (a Chinese user text).
Json readJson(std::string_view utf8, const QString& message, std::size_t maxBytes = kMaxFileBytes,
              int maxDepth = kMaxJsonDepth);
Json readJson(const QString& text, const QString& message, std::size_t maxBytes = kMaxFileBytes,
              int maxDepth = kMaxJsonDepth);

// Reads the text through `sax` without building it, under readJson()'s limits; false when the
// text is over the limits, is not JSON, or `sax` stopped it.
bool scanJson(std::string_view utf8, nlohmann::json_sax<Json>& sax, std::size_t maxBytes = kMaxFileBytes,
              int maxDepth = kMaxJsonDepth);

// Checked accessors. A value of the wrong type throws TypeError (with `what` in its message).
// Integers refuse reals ("1.0") and values outside int64; reals accept any JSON number.
std::int64_t jsonInt(const Json& value, const char* what);
double jsonNumber(const Json& value, const char* what);
bool jsonBool(const Json& value, const char* what);
QString jsonText(const Json& value, const char* what);
const Json::array_t& jsonArray(const Json& value, const char* what);
const Json& jsonObject(const Json& value, const char* what);

// The member `key` of an object: throws TypeError when `object` is not an object or lacks the key.
const Json& jsonRequired(const Json& object, const char* key);
// The member `key`, or nullptr when it is absent or null (also when `object` is not an object).
const Json* jsonOptional(const Json& object, const char* key);

inline std::string toUtf8(const QString& text) {
    // Identifiers, types and numbers are ASCII: those go straight across, without a byte array.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const auto size = static_cast<std::size_t>(text.size());
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        if (units[i] >= 0x80) {
            const QByteArray bytes = text.toUtf8();
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        out[i] = static_cast<char>(units[i]);
    }
    return out;
}
inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace nuv
