/*
 * Checks scanDocument, which picks a few facts out of a document's text, against the full JSON
 * reader. decoded works out the same facts from a complete parse, and agrees compares the two
 * answers field by field. The first test feeds them a table of hand-picked texts, the second a
 * large set of texts made by changing one byte. The expected answer comes from the reader in both,
 * so a change to the reader's rules has to be matched in the scan.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "domain/errors.h"
#include "domain/json.h"
#include "storage/document_scan.h"

namespace nuv {
namespace {

// What decoding the text with the full JSON reader tells a list: the answer the scan must give.
DocumentScan decoded(const QByteArray& text) {
    // The default answer stands for a text that is not well formed. It is returned as it is for a
    // format error and for a top-level value other than an object, so no fact from a rejected text
    // gets through.
    DocumentScan answer;
    Json parsed;
    try {
        parsed = readJson(std::string_view(text.constData(), std::size_t(text.size())), QString());
    } catch (const FormatError&) {
        return answer;
    }
    if (!parsed.is_object()) return answer;
    answer.wellFormed = true;
    // Looks at how the number is written, not at its value: 1 counts as an integer, while 1.0 and
    // 1e0 are read as floating point and do not.
    answer.hasSchemaVersion = parsed.contains("schemaVersion") && parsed["schemaVersion"].is_number_integer();
    if (parsed.contains("map") && parsed["map"].is_string())
        answer.map = QString::fromStdString(parsed["map"].get<std::string>());
    // Looks at direct elements of the array only. The kind checks come first, so a number, a text
    // or a nested array is passed over instead of making the lookup throw.
    if (parsed.contains("objects") && parsed["objects"].is_array()) {
        for (const Json& element : parsed["objects"])
            if (element.is_object() && element.contains("type") && element["type"] == "cob") ++answer.cannonCount;
    }
    return answer;
}

::testing::AssertionResult agrees(const QByteArray& text) {
    const DocumentScan scan = scanDocument(text);
    const DocumentScan full = decoded(text);
    if (scan.wellFormed == full.wellFormed && scan.hasSchemaVersion == full.hasSchemaVersion &&
        scan.map == full.map && scan.cannonCount == full.cannonCount)
        return ::testing::AssertionSuccess();
    // Prints the two flags of each side as digits next to each other, then the map, or a dash if
    // there is none, and the cannon count.
    return ::testing::AssertionFailure()
           << "scan " << scan.wellFormed << scan.hasSchemaVersion << " map "
           << scan.map.value_or(QStringLiteral("-")).toStdString() << " cannons " << scan.cannonCount
           << " / full reader " << full.wellFormed << full.hasSchemaVersion << " map "
           << full.map.value_or(QStringLiteral("-")).toStdString() << " cannons " << full.cannonCount;
}

// schemaVersion is pasted in as raw JSON, so a caller can pass 1e0 or a quoted text. extra has to
// start with a comma, as it follows the value of sun. Two of the three objects are cobs, so the
// count is 2.
QByteArray document(const std::string& schemaVersion = "1", const std::string& extra = "") {
    return QByteArray::fromStdString(
        "{\"schemaVersion\":" + schemaVersion + ",\"map\":\"roof\",\"sun\":150" + extra +
        ",\"objects\":[{\"id\":\"a\",\"type\":\"cob\",\"row\":1},{\"id\":\"b\",\"type\":\"pea\"},"
        "{\"type\":\"cob\"}]}");
}

// The document's own object adds one level: 63 arrays reach a depth of 64, the last one accepted,
// and 64 arrays reach 65.
QByteArray nested(int levels, char open, char close) {
    std::string inner(std::size_t(levels), open);
    inner += std::string(std::size_t(levels), close);
    return document("1", ",\"deep\":" + inner);
}

// Two levels give {"a":{"a":0}}. The innermost value is 0, so the depth grows by objects alone,
// and the outer object adds one level as in nested.
QByteArray nestedObjects(int levels) {
    std::string inner;
    for (int i = 0; i < levels; ++i) inner += "{\"a\":";
    inner += "0" + std::string(std::size_t(levels), '}');
    return document("1", ",\"deep\":" + inner);
}

TEST(DocumentScan, AgreesWithTheFullReaderOnEveryTextOfTheTable) {
    const QByteArray cob = document();
    // Fixed numbers first: agrees only compares two answers, and would also pass if both sides
    // found nothing.
    ASSERT_EQ(scanDocument(cob).cannonCount, 2);
    ASSERT_EQ(scanDocument(cob).map, QStringLiteral("roof"));
    // Rows cover keys and values written with escapes, broken UTF-8, surrogates, depth, number
    // ranges, repeated keys and values of the wrong kind. A text with a NUL is given an explicit
    // length, since a plain C string would end there: the object with schemaVersion alone is 19
    // bytes, and the NUL after it makes 20.
    const std::vector<std::pair<const char*, QByteArray>> table = {
        {"plain", cob},
        {"byte order mark", "\xEF\xBB\xBF" + cob},
        {"escaped schemaVersion key",
         R"({"schema\u0056ersion":1,"map":"roof","objects":[]})"},
        {"escaped map key", R"({"schemaVersion":1,"\u006dap":"roof","objects":[]})"},
        {"escaped objects key", R"({"schemaVersion":1,"map":"roof","\u006fbjects":[{"type":"cob"}]})"},
        {"escaped type key", R"({"schemaVersion":1,"objects":[{"\u0074ype":"cob"}]})"},
        {"escaped cob", R"({"schemaVersion":1,"objects":[{"type":"c\u006fb"}]})"},
        {"escaped map value", R"({"schemaVersion":1,"map":"ro\u006ff\n"})"},
        {"valid non-ASCII", document("1", ",\"note\":\"屋顶 \xF0\x9F\x98\x80\"")},
        {"non-ASCII map", R"({"schemaVersion":1,"map":"屋顶"})"},
        {"invalid UTF-8", document("1", ",\"note\":\"\xC3\x28\"")},
        {"overlong UTF-8", document("1", ",\"note\":\"\xC0\xAF\"")},
        {"encoded surrogate", document("1", ",\"note\":\"\xED\xA0\x80\"")},
        {"past U+10FFFF", document("1", ",\"note\":\"\xF4\x90\x80\x80\"")},
        {"cut UTF-8", document("1", ",\"note\":\"\xE5\xB1\"")},
        {"invalid UTF-8 in the map", "{\"schemaVersion\":1,\"map\":\"\xFF\"}"},
        {"lone high surrogate", document("1", R"(,"note":"\uD800")")},
        {"lone low surrogate", document("1", R"(,"note":"\uDC00x")")},
        {"surrogate pair", document("1", R"(,"note":"\uD83D\uDE00")")},
        {"reversed pair", document("1", R"(,"note":"\uDE00\uD83D")")},
        {"arrays at the depth limit", nested(63, '[', ']')},
        {"arrays one past the depth limit", nested(64, '[', ']')},
        {"objects at the depth limit", nestedObjects(63)},
        {"objects one past the depth limit", nestedObjects(64)},
        {"1e999", document("1", ",\"x\":1e999")},
        {"-1e999", document("1", ",\"x\":-1e999")},
        {"1e-999", document("1", ",\"x\":1e-999")},
        {"400 digits", document("1", ",\"x\":" + std::string(400, '9'))},
        {"400 digits with a fraction", document("1", ",\"x\":" + std::string(400, '9') + ".5")},
        {"schemaVersion 1e0", document("1e0")},
        {"schemaVersion 1.0", document("1.0")},
        {"schemaVersion -0", document("-0")},
        {"schemaVersion int64 min", document("-9223372036854775808")},
        {"schemaVersion below int64", document("-9223372036854775809")},
        {"schemaVersion uint64 max", document("18446744073709551615")},
        {"schemaVersion past uint64", document("18446744073709551616")},
        {"schemaVersion a text", document("\"1\"")},
        {"schemaVersion twice", R"({"schemaVersion":1,"schemaVersion":"1"})"},
        {"map twice", R"({"schemaVersion":1,"map":"roof","map":"pool"})"},
        {"objects twice", R"({"schemaVersion":1,"objects":[{"type":"cob"}],"objects":[]})"},
        {"type twice", R"({"schemaVersion":1,"objects":[{"type":"cob","type":"pea"}]})"},
        {"map not a text", R"({"schemaVersion":1,"map":7,"objects":{}})"},
        {"odd elements", R"({"schemaVersion":1,"objects":[1,"cob",[{"type":"cob"}],{"type":["cob"]},{}]})"},
        {"NUL inside a text", QByteArray("{\"schemaVersion\":1,\"map\":\"r\0f\"}", 30)},
        {"NUL after the end", QByteArray("{\"schemaVersion\":1}\0", 20)},
        {"trailing comma", R"({"schemaVersion":1,})"},
        {"trailing text", R"({"schemaVersion":1} x)"},
        {"white space", "\t\r\n {\t\"schemaVersion\" :\r1 } \n"},
        {"top-level array", R"([{"schemaVersion":1}])"},
        {"empty", ""},
        {"over 8 MiB", document("1", ",\"pad\":\"" + std::string(kMaxFileBytes, 'x') + "\"")},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names every row that disagrees.
    for (const auto& [name, text] : table) EXPECT_TRUE(agrees(text)) << name;
}

// Every one-byte change of a small document: replaced by one of the bytes that change the
// meaning of JSON text, removed, or with such a byte put before it.
TEST(DocumentScan, AgreesWithTheFullReaderAfterEveryOneByteChange) {
    // The bases differ in what a change can hit: the second has an escape inside the map and a
    // number with sign, fraction and exponent, the third has raw multi-byte characters and the
    // three literals.
    const std::vector<QByteArray> bases = {
        document(),
        R"({"schemaVersion":2,"map":"r\u00f6of","objects":[{"type":"cob","n":-1.5e3},{"type":"cob"}]})",
        "{\"schemaVersion\":1,\"map\":\"屋顶\",\"objects\":[{\"type\":\"cob\",\"t\":[true,false,null]}]}",
    };
    // The length is given because the list contains a NUL, which would otherwise end it after 28
    // of its 40 bytes.
    const QByteArray bytes("\"\\{}[],:0123456789.eE+-tfnu \x00\x1F\x7F\x80\xBF\xC2\xE0\xED\xEF\xF0\xF4\xFF", 40);
    for (const QByteArray& base : bases) {
        // Each position yields 81 texts: 40 replaced, 40 inserted and one removed. Each starts
        // from a fresh copy of the base, so changes never add up.
        for (qsizetype at = 0; at < base.size(); ++at) {
            for (const char byte : bytes) {
                QByteArray replaced = base;
                replaced[at] = byte;
                QByteArray inserted = base;
                inserted.insert(at, byte);
                // The byte is printed as an int, so where char is signed a high byte shows as
                // negative, for example 0xFF as -1.
                EXPECT_TRUE(agrees(replaced)) << base.toStdString() << " byte " << at << " now " << int(byte);
                EXPECT_TRUE(agrees(inserted)) << base.toStdString() << " byte " << int(byte) << " before " << at;
            }
            QByteArray removed = base;
            removed.remove(at, 1);
            EXPECT_TRUE(agrees(removed)) << base.toStdString() << " without byte " << at;
        }
    }
}

}  // namespace
}  // namespace nuv
