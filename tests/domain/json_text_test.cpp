/*
 * Pins the JSON text layer and the text helpers to exact outputs and exception types. The writer
 * tests compare whole strings, the reader tests feed documents on both sides of each limit, and
 * the accessor tests tell whole numbers, reals, null and absent keys apart. White space and strict
 * UTF-8 decoding follow. The locale is set from the environment before the tests run, so number
 * handling must not depend on it.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/text.h"

namespace nuv {
namespace {

struct LocaleFromEnvironment : ::testing::Environment {
    // Let the process take LC_ALL from its environment, so the German run really changes the locale.
    void SetUp() override { std::setlocale(LC_ALL, ""); }
};
// The initialiser registers the environment before the tests start, and GoogleTest runs its SetUp
// ahead of the first one. GoogleTest owns the object, so nothing here may delete it.
const auto* const kLocaleEnv = ::testing::AddGlobalTestEnvironment(new LocaleFromEnvironment);

TEST(JsonWriter, RealsAreShortestWithFractionOrExponent) {
    // Plain notation reaches up to 1e20, while 1e21 takes an exponent; at the small end 1e-6 is
    // still plain and 1.5e-7 is not. The ".0" or the exponent keeps a whole value recognisable as
    // a real.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},          {0.0, "0.0"},         {-0.0, "-0.0"},      {0.5, "0.5"},
        {-2.25, "-2.25"},      {0.1, "0.1"},         {100.0, "100.0"},    {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},       {1.5e-7, "1.5e-7"},   {1e-6, "0.000001"},  {123456.789, "123456.789"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},              {5e-324, "5e-324"},
        {0.30000000000000004, "0.30000000000000004"},                     {-1.25e22, "-1.25e+22"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatJsonReal(c.value), c.text) << c.text;
        // Zero is left to the text comparison, because 0.0 == -0.0 would hide a lost sign.
        // from_chars ignores the locale and stops at a comma, so "0,5" would come back as 0.
        if (c.value != 0.0) {
            const std::string text = formatJsonReal(c.value);
            double back = 0;
            std::from_chars(text.data(), text.data() + text.size(), back);
            EXPECT_EQ(back, c.value) << c.text;
        }
    }
    EXPECT_THROW(formatJsonReal(std::numeric_limits<double>::infinity()), ArgumentError);
    EXPECT_THROW(formatJsonReal(std::nan("")), ArgumentError);
}

TEST(JsonWriter, CompactOrderedAndUnescapedUtf8) {
    Json doc = Json::object();
    // "z" goes in first and must come out first: keys keep insertion order.
    doc["z"] = 1;
    doc["a"] = 2.0;
    // The slash and the Chinese text must go out unescaped. In this literal the slash also ends
    // the \x01 escape, which would swallow a following hex digit.
    doc["名字"] = "阵型\"\\\n\x01/";
    doc["list"] = Json::array({true, nullptr, -3, Json::object()});
    EXPECT_EQ(writeJson(doc),
              "{\"z\":1,\"a\":2.0,\"名字\":\"阵型\\\"\\\\\\n\\u0001/\",\"list\":[true,null,-3,{}]}");
    EXPECT_EQ(writeJsonPretty(Json::parse(R"({"a":[1,2],"b":{},"c":[]})")),
              "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {},\n  \"c\": []\n}");
}

TEST(JsonReader, RefusesMalformedOversizedAndDeepInput) {
    const QString msg = QStringLiteral("格式无效");
    EXPECT_EQ(readJson(std::string_view("{\"a\":[1,2.5]}"), msg)["a"][1].get<double>(), 2.5);
    for (const char* bad : {"", "{", "[1,]", "{\"a\":1}x", "NaN"}) {
        EXPECT_THROW(readJson(std::string_view(bad), msg), FormatError) << bad;
    }
    // The third argument caps the size: "[1]" is well formed but 3 long, one over.
    EXPECT_THROW(readJson(std::string_view("[1]"), msg, 2), FormatError);
    const std::string deep63 = std::string(63, '[') + std::string(63, ']');
    const std::string deep65 = std::string(65, '[') + std::string(65, ']');
    EXPECT_NO_THROW(readJson(deep63, msg));
    EXPECT_THROW(readJson(deep65, msg), FormatError);
    // Reals read the same whatever the locale.
    EXPECT_EQ(readJson(std::string_view("[0.25]"), msg)[0].get<double>(), 0.25);
}

// The parser on its own takes a raw NUL for the end of its input; the reader refuses it wherever it
// stands, while the escaped form inside a text stays an ordinary character.
TEST(JsonReader, RawNulIsNeverValidText) {
    using namespace std::string_literals;
    const QString msg = QStringLiteral("格式无效");
    struct Case {
        std::string text;
        bool valid;
    };
    // The s suffix keeps the embedded NULs, which a plain char pointer would cut off. The blank in
    // "\0 2" matters too, since C++ reads \02 as one character.
    const Case cases[] = {
        {"{}\0garbage"s, false},    {"[1]\0"s, false},
        {"\0[1]"s, false},          {"[\"a\0b\"]"s, false},
        {"[1,\0 2]"s, false},       {"[\"\\\0\"]"s, false},
        {"[\"a\\u0000b\"]"s, true}, {"{\"k\\u0000\":\"\\u0000\"}"s, true},
        {"[\"[[[\\\"{{\"]"s, true},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_NO_THROW(readJson(std::string_view(c.text), msg)) << c.text;
        } else {
            EXPECT_THROW(readJson(std::string_view(c.text), msg), FormatError) << c.text;
        }
    }
    EXPECT_EQ(readJson(std::string_view("[\"a\\u0000b\"]"), msg)[0].get<std::string>(), "a\0b"s);
    // The explicit length 4 takes in the NUL; without it fromUtf16 would stop before it.
    EXPECT_THROW(readJson(QString::fromUtf16(u"[1]\u0000", 4), msg), FormatError);
}

// Brackets inside texts are not nesting; 64 levels are the most a document may have.
TEST(JsonReader, DepthCountsOnlyBracketsOutsideTexts) {
    const QString msg = QStringLiteral("格式无效");
    const std::string deep64 = std::string(64, '[') + std::string(64, ']');
    EXPECT_NO_THROW(readJson(deep64, msg));
    const std::string quoted = "[\"" + std::string(100, '[') + "\"]";
    EXPECT_NO_THROW(readJson(quoted, msg));
    // The two objects add two levels to the arrays, so 62 gives 64 and passes while 63 gives 65.
    // The braces in the text value must not count.
    auto mixed = [](int arrays) {
        return std::string(std::size_t(arrays), '[') + "{\"a\":{\"b\":\"}}\"}}" +
               std::string(std::size_t(arrays), ']');
    };
    EXPECT_NO_THROW(readJson(mixed(62), msg));
    EXPECT_THROW(readJson(mixed(63), msg), FormatError);
}

TEST(JsonAccessors, IntegersRefuseRealsAndOverflow) {
    const Json doc = Json::parse(R"({"i":7,"r":1.0,"s":"7","big":18446744073709551615,"neg":-5,"n":null})");
    EXPECT_EQ(jsonInt(doc["i"], "i"), 7);
    EXPECT_EQ(jsonInt(doc["neg"], "neg"), -5);
    EXPECT_THROW(jsonInt(doc["r"], "r"), TypeError);
    EXPECT_THROW(jsonInt(doc["s"], "s"), TypeError);
    EXPECT_THROW(jsonInt(doc["big"], "big"), TypeError);
    EXPECT_EQ(jsonNumber(doc["i"], "i"), 7.0);
    EXPECT_THROW(jsonRequired(doc, "missing"), TypeError);
    // Null and absent both give nullptr, so a caller of jsonOptional cannot tell them apart.
    EXPECT_EQ(jsonOptional(doc, "n"), nullptr);
    EXPECT_EQ(jsonOptional(doc, "missing"), nullptr);
    EXPECT_NE(jsonOptional(doc, "i"), nullptr);
}

TEST(Text, WhiteSpaceSetTrimAndSplit) {
    for (char16_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                       0x3000, 0xFEFF}) {
        EXPECT_TRUE(isWhiteSpace(c)) << int(c);
    }
    for (char16_t c : {u'\x08', u'\x0E', u'\u200B', u'\u180E', u'a', u'阵'}) EXPECT_FALSE(isWhiteSpace(c)) << int(c);
    const QString text = QString::fromUtf16(u"\uFEFF\u3000 a b\u00A0\u00A0c\n");
    EXPECT_EQ(trimWhiteSpace(text), QStringLiteral("a b\u00A0\u00A0c"));
    // The run of two no-break spaces separates once, and the ends yield no empty parts.
    EXPECT_EQ(splitOnWhiteSpace(text), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(isBlank(QString::fromUtf16(u" \uFEFF")));
    EXPECT_FALSE(isBlank(QStringLiteral(" x ")));
}

TEST(Text, StrictUtf8) {
    EXPECT_EQ(decodeUtf8Strict("阵型").value(), QStringLiteral("阵型"));
    EXPECT_FALSE(decodeUtf8Strict("\xff").has_value());
    EXPECT_FALSE(decodeUtf8Strict("\xc0\xaf").has_value());   // overlong
    EXPECT_FALSE(decodeUtf8Strict("\xed\xa0\x80").has_value());  // surrogate
    // The full character 阵 is E9 98 B5, so its last byte is absent here.
    EXPECT_FALSE(decodeUtf8Strict("\xe9\x98").has_value());  // cut short
}

}  // namespace
}  // namespace nuv
