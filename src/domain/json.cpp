/*
 * Writes and reads JSON around the nlohmann value type, with a writer of its own so that the
 * spelling of numbers and strings is settled here. Writing is one recursive walk, compact or
 * indented by the same code. Reading checks the size, then scans for depth and NUL bytes, and only
 * then runs the parser, whose errors become a `FormatError` or a false result. The typed accessors
 * check the kind of a value before handing it out, so callers get a `TypeError` naming the field
 * instead of a library exception.
 */
#include "domain/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "domain/errors.h"

namespace nuv {

namespace {

void writeString(std::string& out, const std::string& text) {
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void newline(std::string& out, int indent, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * depth), ' ');
}

// An `indent` of 0 selects the compact form. `depth` serves the indentation only and sets no limit
// on nesting.
void write(std::string& out, const Json& value, int indent, int depth) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        // The text of a real has a decimal point or an exponent, so 3.0 is read back as a real and
        // not as an integer.
        case Json::value_t::number_float: out += formatJsonReal(value.get<double>()); break;
        case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) out.push_back(',');
                first = false;
                if (indent > 0) newline(out, indent, depth + 1);
                write(out, item, indent, depth + 1);
            }
            // An empty array stays `[]` on one line in the indented form too; objects below do the
            // same.
            if (indent > 0 && !value.empty()) newline(out, indent, depth);
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                if (indent > 0) newline(out, indent, depth + 1);
                writeString(out, it.key());
                out.push_back(':');
                if (indent > 0) out.push_back(' ');
                write(out, it.value(), indent, depth + 1);
            }
            if (indent > 0 && !value.empty()) newline(out, indent, depth);
            out.push_back('}');
            break;
        }
        case Json::value_t::binary: throw ArgumentError(QStringLiteral("二进制数据不能写成 JSON"));
        case Json::value_t::discarded: throw ArgumentError(QStringLiteral("无效的 JSON 值"));
    }
}

QString typeMessage(const char* what, const char* expected) {
    return QStringLiteral("类型错误：%1 应为%2").arg(QString::fromUtf8(what), QString::fromUtf8(expected));
}

}  // namespace

// Takes the shortest digits that read back as the same double and lays them out again, in plain
// form for middling magnitudes and with an exponent otherwise. NaN and infinity throw, since JSON
// cannot spell them.
std::string formatJsonReal(double value) {
    if (!std::isfinite(value)) throw ArgumentError(QStringLiteral("数值无效"));
    // Zero has no leading digit to place, so it is settled here. -0.0 equals 0.0, hence the look
    // at the sign bit.
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char buf[64];
    // The longest such text of a double has 24 characters, so the buffer suffices.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    // Leaves bare digits: 12.5 arrives as 1.25e+01 and becomes digits 125 with exponent 1.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const double magnitude = std::fabs(value);
    std::string out = sign;
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        const int n = static_cast<int>(digits.size());
        const int point = exponent + 1;  // digits before the decimal point
        // 0.00125 has digits 125 and exponent -3, so `point` is -2 and two zeros go between "0."
        // and the digits.
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (point >= n) {
            out += digits;
            out.append(static_cast<std::size_t>(point - n), '0');
            out += ".0";
        } else {
            // 12.5 has digits 125 and `point` 2, which splits them into 12 and 5.
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        // Written without padding: 1.5e-07 from the library becomes 1.5e-7.
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

std::string writeJson(const Json& value) {
    std::string out;
    write(out, value, 0, 0);
    return out;
}

QString writeJsonText(const Json& value) { return fromUtf8(writeJson(value)); }

std::string writeJsonPretty(const Json& value, int indent) {
    std::string out;
    // Raised to at least 1, because 0 would give the compact form.
    write(out, value, indent < 1 ? 1 : indent, 0);
    return out;
}

namespace {

// One pass over the text before parsing: refuses nesting deeper than `maxDepth` (brackets counted
// outside strings) and any raw NUL byte, which is never valid JSON text but which the parser takes
// for the end of its input, so a damaged text would be read as its head. A parser callback would do
// the depth check too, but costs a call per token.
bool scanDepthAndNul(std::string_view text, int maxDepth) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int depth = 0;
    while (p < end) {
        switch (*p++) {
            case '[':
            case '{':
                // The outermost bracket counts as 1, so a limit of 1 admits [] but not [[]].
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}':
                // May fall below zero on surplus closing brackets; the parser stops with an error
                // at the first of them.
                --depth;
                break;
            case '\0':
                return false;
            case '"':
                while (p < end) {
                    const char c = *p++;
                    if (c == '"') break;
                    if (c == '\0') return false;
                    // Steps over the escaped character, so that \" does not end the string and
                    // brackets after it are not counted. A string left open passes this scan and
                    // is refused by the parser.
                    if (c == '\\') {
                        if (p == end || *p == '\0') return false;
                        ++p;
                    }
                }
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

Json readJson(std::string_view utf8, const QString& message, std::size_t maxBytes, int maxDepth) {
    if (utf8.size() > maxBytes) throw FormatError(message);
    if (!scanDepthAndNul(utf8, maxDepth)) throw FormatError(message);
    try {
        return Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/true,
                           /*ignore_comments=*/false);
    } catch (const Json::exception&) {
        throw FormatError(message);
    }
}

// False covers a text that is too large, too deep or malformed, and also a handler that stopped
// the parse. The handler may already have received events by then, so what it gathered counts only
// when the result is true.
bool scanJson(std::string_view utf8, nlohmann::json_sax<Json>& sax, std::size_t maxBytes, int maxDepth) {
    if (utf8.size() > maxBytes || !scanDepthAndNul(utf8, maxDepth)) return false;
    try {
        return Json::sax_parse(utf8.begin(), utf8.end(), &sax, nlohmann::detail::input_format_t::json,
                               /*strict=*/true, /*ignore_comments=*/false);
    } catch (const Json::exception&) {
        return false;
    }
}

Json readJson(const QString& text, const QString& message, std::size_t maxBytes, int maxDepth) {
    // A UTF-16 text needs at least as many UTF-8 bytes as code units: refuse before converting.
    if (static_cast<std::size_t>(text.size()) > maxBytes) throw FormatError(message);
    const std::string bytes = toUtf8(text);
    // The byte limit is applied again to the converted text, which can be up to three times as
    // long as its count of code units.
    return readJson(bytes, message, maxBytes, maxDepth);
}

std::int64_t jsonInt(const Json& value, const char* what) {
    // Comes before the general integer test, which is also true for unsigned values. A number such
    // as 9223372036854775808 is refused here instead of wrapping to a negative one.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw TypeError(typeMessage(what, "整数"));
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Reached by reals too: 3.0 is not accepted as an integer.
    throw TypeError(typeMessage(what, "整数"));
}

double jsonNumber(const Json& value, const char* what) {
    if (!value.is_number()) throw TypeError(typeMessage(what, "数字"));
    // Integers are accepted as well, but beyond 2^53 they may be rounded.
    return value.get<double>();
}

bool jsonBool(const Json& value, const char* what) {
    if (!value.is_boolean()) throw TypeError(typeMessage(what, "布尔值"));
    return value.get<bool>();
}

QString jsonText(const Json& value, const char* what) {
    if (!value.is_string()) throw TypeError(typeMessage(what, "文本"));
    return fromUtf8(value.get_ref<const std::string&>());
}

const Json::array_t& jsonArray(const Json& value, const char* what) {
    if (!value.is_array()) throw TypeError(typeMessage(what, "数组"));
    // Refers into `value`, so it is valid only as long as that value lives.
    return value.get_ref<const Json::array_t&>();
}

const Json& jsonObject(const Json& value, const char* what) {
    if (!value.is_object()) throw TypeError(typeMessage(what, "对象"));
    return value;
}

// A member that is present but null is returned like any other; only a missing key throws.
const Json& jsonRequired(const Json& object, const char* key) {
    if (!object.is_object()) throw TypeError(typeMessage(key, "对象成员"));
    auto it = object.find(key);
    if (it == object.end()) throw TypeError(QStringLiteral("类型错误：缺少 %1").arg(QString::fromUtf8(key)));
    return *it;
}

// Gives nullptr alike for a missing key, a null member and a value that is no object, so callers
// cannot tell these apart.
const Json* jsonOptional(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace nuv
