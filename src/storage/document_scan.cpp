#include "storage/document_scan.h"

#include <cstring>
#include <string_view>

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/text.h"

namespace nuv {
namespace {

// A syntax-checking walk over JSON text that keeps nothing but what the caller looks at. It answers
// only for texts it is sure to read as the full reader does: every method answers false on a
// syntax error and on anything it leaves to the full reader (escaped keys, escaped "map" and
// "type" values, lone surrogate escapes, numbers with an exponent or more than 18 whole digits,
// nesting near the depth limit, a key that the scan looks at given twice), and the position is
// then somewhere inside the text.
class Scanner {
  public:
    Scanner(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool document(DocumentScan& scan) {
        space();
        if (!at('{')) return false;
        bool seenSchema = false, seenMap = false, seenObjects = false;
        const auto once = [](bool& seen) {
            if (seen) return false;
            seen = true;
            return true;
        };
        bool ok = members(1, [&](std::string_view key) {
            if (key == "schemaVersion") {
                if (!once(seenSchema)) return false;
                bool integer = false;
                space();
                if (p_ < end_ && (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))) {
                    if (!number(&integer)) return false;
                    scan.hasSchemaVersion = integer;
                    return true;
                }
                scan.hasSchemaVersion = false;
                return value(1);
            }
            if (key == "map") {
                if (!once(seenMap)) return false;
                space();
                if (p_ < end_ && *p_ == '"') {
                    std::string_view raw;
                    bool escaped = false;
                    if (!string(raw, escaped) || escaped) return false;
                    scan.map = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
                    return true;
                }
                scan.map.reset();
                return value(1);
            }
            if (key == "objects") {
                if (!once(seenObjects)) return false;
                space();
                scan.cannonCount = 0;
                if (p_ < end_ && *p_ == '[') return objects(scan.cannonCount);
                return value(1);
            }
            return value(1);
        });
        if (!ok) return false;
        space();
        return p_ == end_;
    }

  private:
    // Containers opened deeper than this are left to the full reader, which counts the depth its
    // own way (a top-level object is at depth 1).
    static constexpr int kDepthLimit = kMaxJsonDepth - 2;

    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool at(char c) const { return p_ < end_ && *p_ == c; }

    // An object whose opening brace is at the position; `member` reads each value after its key.
    template <typename Member>
    bool members(int depth, Member&& member) {
        if (depth > kDepthLimit) return false;
        ++p_;
        space();
        if (at('}')) {
            ++p_;
            return true;
        }
        while (true) {
            space();
            std::string_view key;
            bool escaped = false;
            if (!at('"') || !string(key, escaped) || escaped) return false;
            space();
            if (!at(':')) return false;
            ++p_;
            if (!member(key)) return false;
            space();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at('}')) {
                ++p_;
                return true;
            }
            return false;
        }
    }

    // The "objects" array: counts its object elements whose "type" is "cob".
    bool objects(int& cannons) {
        ++p_;
        space();
        if (at(']')) {
            ++p_;
            return true;
        }
        while (true) {
            space();
            if (at('{')) {
                bool cob = false;
                bool seenType = false;
                const bool ok = members(3, [&](std::string_view key) {
                    space();
                    if (key != "type") return value(3);
                    if (seenType) return false;
                    seenType = true;
                    if (at('"')) {
                        std::string_view raw;
                        bool escaped = false;
                        if (!string(raw, escaped) || escaped) return false;
                        cob = raw == "cob";
                        return true;
                    }
                    return value(3);
                });
                if (!ok) return false;
                if (cob) ++cannons;
            } else if (!value(2)) {
                return false;
            }
            space();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (at(']')) {
                ++p_;
                return true;
            }
            return false;
        }
    }

    // A value at `depth` (a container there is opened at depth + 1).
    bool value(int depth) {
        space();
        if (p_ >= end_) return false;
        switch (*p_) {
            case '{':
                return members(depth + 1, [&](std::string_view) { return value(depth + 1); });
            case '[': {
                if (depth + 1 > kDepthLimit) return false;
                ++p_;
                space();
                if (at(']')) {
                    ++p_;
                    return true;
                }
                while (true) {
                    if (!value(depth + 1)) return false;
                    space();
                    if (at(',')) {
                        ++p_;
                        continue;
                    }
                    if (at(']')) {
                        ++p_;
                        return true;
                    }
                    return false;
                }
            }
            case '"': {
                std::string_view raw;
                bool escaped = false;
                return string(raw, escaped);
            }
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number(nullptr);
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // A string whose opening quote is at the position; `raw` is its text between the quotes with
    // escapes left as written. Refuses what the full reader refuses in a string (control
    // characters, unknown escapes, bytes that are not UTF-8) and, to leave it to the full reader,
    // escapes of surrogates, which are valid only in pairs.
    bool string(std::string_view& raw, bool& escaped) {
        const char* start = ++p_;
        escaped = false;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8Sequence()) return false;
                continue;
            }
            if (c == '\\') {
                escaped = true;
                if (++p_ >= end_) return false;
                const char e = *p_;
                if (e == 'u') {
                    if (end_ - p_ < 5) return false;
                    unsigned unit = 0;
                    for (int i = 1; i <= 4; ++i) {
                        const char h = p_[i];
                        unit <<= 4;
                        if (h >= '0' && h <= '9') {
                            unit |= static_cast<unsigned>(h - '0');
                        } else if (h >= 'a' && h <= 'f') {
                            unit |= static_cast<unsigned>(h - 'a' + 10);
                        } else if (h >= 'A' && h <= 'F') {
                            unit |= static_cast<unsigned>(h - 'A' + 10);
                        } else {
                            return false;
                        }
                    }
                    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
                    p_ += 4;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                    return false;
                }
            }
            ++p_;
        }
        return false;
    }

    // One UTF-8 sequence of two to four bytes at the position, as RFC 3629 allows it (no overlong
    // forms, no surrogates, nothing past U+10FFFF); moves past it.
    bool utf8Sequence() {
        const auto lead = static_cast<unsigned char>(*p_);
        int continuation = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (end_ - p_ <= continuation) return false;
        for (int i = 1; i <= continuation; ++i) {
            const auto byte = static_cast<unsigned char>(p_[i]);
            if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return false;
        }
        p_ += continuation + 1;
        return true;
    }

    // A number without an exponent and with at most 18 whole digits: always finite, and a whole
    // one always fits the reader's integers. Others (1e999 overflows) are left to the full reader.
    bool number(bool* integer) {
        if (at('-')) ++p_;
        const char* digits = p_;
        if (at('0')) {
            ++p_;
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (p_ - digits > 18) return false;
        bool whole = true;
        if (at('.')) {
            whole = false;
            ++p_;
            if (!(p_ < end_ && *p_ >= '0' && *p_ <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (at('e') || at('E')) return false;
        if (integer) *integer = whole;
        return true;
    }

    const char* p_;
    const char* end_;
};

// The full reader's answer: the document decoded as the repository decodes it.
DocumentScan readInFull(const QByteArray& utf8) {
    DocumentScan scan;
    Json parsed;
    try {
        parsed = readJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), QString());
    } catch (const FormatError&) {
        return scan;
    }
    if (!parsed.is_object()) return scan;
    scan.wellFormed = true;
    const auto version = parsed.find("schemaVersion");
    scan.hasSchemaVersion = version != parsed.end() && version->is_number_integer();
    const auto map = parsed.find("map");
    if (map != parsed.end() && map->is_string()) scan.map = fromUtf8(map->get<std::string>());
    const auto objects = parsed.find("objects");
    if (objects != parsed.end() && objects->is_array()) {
        for (const Json& element : *objects) {
            if (!element.is_object()) continue;
            const auto type = element.find("type");
            if (type != element.end() && type->is_string() && type->get_ref<const std::string&>() == "cob")
                ++scan.cannonCount;
        }
    }
    return scan;
}

}  // namespace

DocumentScan scanDocument(const QByteArray& utf8) {
    if (static_cast<std::size_t>(utf8.size()) <= kMaxFileBytes) {
        DocumentScan scan;
        Scanner scanner(utf8.constData(), utf8.constData() + utf8.size());
        if (scanner.document(scan)) {
            scan.wellFormed = true;
            return scan;
        }
    }
    return readInFull(utf8);
}

}  // namespace nuv
