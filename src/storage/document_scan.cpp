#include "storage/document_scan.h"

#include <cstring>
#include <string_view>

#include "domain/json.h"
#include "domain/text.h"

namespace nuv {
namespace {

// A syntax-checking walk over JSON text that keeps nothing but what the caller looks at. Every
// method answers false on a syntax error and leaves the position somewhere inside the text.
class Scanner {
  public:
    Scanner(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool document(DocumentScan& scan) {
        space();
        if (!at('{')) return false;
        bool ok = members(1, [&](std::string_view key, bool escapedKey) {
            const std::string_view name = escapedKey ? std::string_view() : key;
            if (name == "schemaVersion") {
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
            if (name == "map") {
                space();
                if (p_ < end_ && *p_ == '"') {
                    std::string_view raw;
                    bool escaped = false;
                    if (!string(raw, escaped)) return false;
                    scan.map =
                        escaped ? unescape(raw) : decodeUtf8Strict(QByteArrayView(raw.data(), raw.size()));
                    return true;
                }
                scan.map.reset();
                return value(1);
            }
            if (name == "objects") {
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
    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool at(char c) const { return p_ < end_ && *p_ == c; }

    // An object whose opening brace is at the position; `member` reads each value after its key.
    template <typename Member>
    bool members(int depth, Member&& member) {
        if (depth > kMaxJsonDepth) return false;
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
            if (!at('"') || !string(key, escaped)) return false;
            space();
            if (!at(':')) return false;
            ++p_;
            if (!member(key, escaped)) return false;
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
                const bool ok = members(3, [&](std::string_view key, bool escapedKey) {
                    const bool typeKey = escapedKey ? unescape(key) == QLatin1String("type") : key == "type";
                    space();
                    if (typeKey && at('"')) {
                        std::string_view raw;
                        bool escaped = false;
                        if (!string(raw, escaped)) return false;
                        cob = escaped ? unescape(raw) == QLatin1String("cob") : raw == "cob";
                        return true;
                    }
                    if (typeKey) cob = false;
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

    bool value(int depth) {
        if (depth > kMaxJsonDepth) return false;
        space();
        if (p_ >= end_) return false;
        switch (*p_) {
            case '{':
                return members(depth + 1, [&](std::string_view, bool) { return value(depth + 1); });
            case '[': {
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
    // escapes left as written.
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
            if (c == '\\') {
                escaped = true;
                if (++p_ >= end_) return false;
                const char e = *p_;
                if (e == 'u') {
                    if (end_ - p_ < 5) return false;
                    for (int i = 1; i <= 4; ++i) {
                        const char h = p_[i];
                        const bool hex =
                            (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
                        if (!hex) return false;
                    }
                    p_ += 4;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                    return false;
                }
            }
            ++p_;
        }
        return false;
    }

    bool number(bool* integer) {
        const char* start = p_;
        if (at('-')) ++p_;
        if (at('0')) {
            ++p_;
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        bool whole = true;
        if (at('.')) {
            whole = false;
            ++p_;
            if (!(p_ < end_ && *p_ >= '0' && *p_ <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (at('e') || at('E')) {
            whole = false;
            ++p_;
            if (at('+') || at('-')) ++p_;
            if (!(p_ < end_ && *p_ >= '0' && *p_ <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (integer) {
            // The reader takes a whole number as an integer only while it fits 64 bits.
            const std::string_view digits(start, static_cast<std::size_t>(p_ - start));
            *integer = whole && digits.size() <= 19;
        }
        return true;
    }

    // The text of a string with escapes, through the JSON reader (rare: our writer escapes only
    // what it must).
    static std::optional<QString> unescape(std::string_view raw) {
        try {
            std::string quoted;
            quoted.reserve(raw.size() + 2);
            quoted.push_back('"');
            quoted.append(raw);
            quoted.push_back('"');
            const Json parsed = readJson(quoted, QString());
            if (!parsed.is_string()) return std::nullopt;
            return QString::fromStdString(parsed.get<std::string>());
        } catch (...) {
            return std::nullopt;
        }
    }

    const char* p_;
    const char* end_;
};

}  // namespace

DocumentScan scanDocument(const QByteArray& utf8) {
    DocumentScan scan;
    Scanner scanner(utf8.constData(), utf8.constData() + utf8.size());
    scan.wellFormed = scanner.document(scan);
    if (!scan.wellFormed) return DocumentScan{};
    return scan;
}

}  // namespace nuv
