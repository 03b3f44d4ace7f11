/*
 * Checks the project text form from both directions: a sample formation must come back equal after
 * encode and decode, and damaged input must be refused with a fixed message. The envelope cases
 * start from valid text of that sample and change one thing, so the message can be tied to that
 * change. The same project is read as text, as raw bytes and as a prefixed Base64url string.
 */
#include <gtest/gtest.h>

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/project_codec.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// Shared input of the tests below. The Chinese effect and display names take non-ASCII text
// through each round trip, and the map id has to stay "night", because the UTF-8 test looks for
// that word to place its bad bytes.
Formation sample() {
    FormationArgs args;
    args.mapId = QStringLiteral("night");
    args.sunValue = 1234;
    args.fogColumns = 2;
    args.seedSlots = {QStringLiteral("pea"), QStringLiteral("puff")};
    args.imitaterSeedSlots = {1};
    PieceArgs pea;
    pea.id = QStringLiteral("a");
    pea.type = QStringLiteral("pea");
    pea.row = 1;
    pea.col = 2;
    pea.layer = 10;
    pea.effects = {QStringLiteral("高亮")};
    PieceArgs puff;
    puff.id = QStringLiteral("b");
    puff.type = QStringLiteral("puff");
    puff.row = 0;
    puff.col = 0;
    puff.layer = 10;
    puff.asleep = false;
    args.pieces = {Piece(pea), Piece(puff)};
    args.display = DisplaySwitches{{QStringLiteral("阳光"), false}, {QStringLiteral("坐标"), true}};
    return Formation(args);
}

Json envelope(const Formation& f) {
    return readJson(ProjectCodec::encode(f), QStringLiteral("x"));
}

TEST(ProjectCodec, RoundTripKeepsEverythingAndWritesTheEnvelopeInOrder) {
    const Formation f = sample();
    const QString text = ProjectCodec::encode(f);
    EXPECT_EQ(ProjectCodec::decode(text), f);

    // Json iterates its members in the order of the text, so the key list checks their order and
    // not just their presence.
    const Json root = envelope(f);
    std::vector<std::string> keys;
    for (auto it = root.begin(); it != root.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "resources", "document"}));
    EXPECT_EQ(writeJson(root["resources"]), R"({"kind":"builtin-vector","catalogVersion":1})");
    EXPECT_EQ(writeJson(root["document"]), writeJson(f.toJson()));
}

TEST(ProjectCodec, WritesTwoSpacePrettyPrint) {
    const QString text = ProjectCodec::encode(Formation());
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("{\n  \"format\": \"nuv-formation-project\",\n  \"version\": 1,\n"
                                       "  \"resources\": {\n    \"kind\": \"builtin-vector\",")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"seedSlots\": [],"))) << "empty arrays stay on one line";
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n  }\n}")));
}

TEST(ProjectCodec, ReadsAnyJsonLayout) {
    const Formation f = sample();
    // writeJson gives compact text, so the reader cannot depend on the spacing that encode
    // produces.
    EXPECT_EQ(ProjectCodec::decode(QString::fromStdString(writeJson(envelope(f)))), f);
}

TEST(ProjectCodec, RefusesEnvelopesWithTheirMessages) {
    const QString unsupported = QStringLiteral("项目格式或资源清单不受支持");
    const QString fields = QStringLiteral("项目字段缺失或类型不正确");
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        QString message;
    };
    // Two messages divide the cases: a wrong identifying value means another kind of project, a
    // wrong structure means missing or mistyped fields. The real 1.0 equals 1 as a number and is
    // refused all the same, so the comparison also covers the JSON number type.
    const std::vector<Case> cases = {
        {"version 2", [](Json& j) { j["version"] = 2; }, unsupported},
        {"other format", [](Json& j) { j["format"] = "nuv-formation"; }, unsupported},
        {"other kind", [](Json& j) { j["resources"]["kind"] = "bitmap"; }, unsupported},
        {"catalog 2", [](Json& j) { j["resources"]["catalogVersion"] = 2; }, unsupported},
        // The identifying members are compared by value: missing or of another kind is another format.
        {"version as text", [](Json& j) { j["version"] = "1"; }, unsupported},
        {"version as a real", [](Json& j) { j["version"] = 1.0; }, unsupported},
        {"no format", [](Json& j) { j.erase("format"); }, unsupported},
        {"format a number", [](Json& j) { j["format"] = 1; }, unsupported},
        {"no kind", [](Json& j) { j["resources"].erase("kind"); }, unsupported},
        {"catalog version null", [](Json& j) { j["resources"]["catalogVersion"] = nullptr; }, unsupported},
        {"a formation document, not a project",
         [](Json& j) {
             // The copy comes first because the document lives inside j, whose content the
             // assignment replaces.
             const Json document = j["document"];
             j = document;
         },
         unsupported},
        {"no resources", [](Json& j) { j.erase("resources"); }, fields},
        {"resources a list", [](Json& j) { j["resources"] = Json::array(); }, fields},
        {"no document", [](Json& j) { j.erase("document"); }, fields},
        {"document a list", [](Json& j) { j["document"] = Json::array(); }, fields},
        {"document field of wrong type", [](Json& j) { j["document"]["map"] = 3; }, fields},
        {"root an array", [](Json& j) { j = Json::array({1}); }, fields},
        // The formation reader's own format error passes through unchanged.
        {"bad sun", [](Json& j) { j["document"]["sunValue"] = 100000000; }, QStringLiteral("阳光数值越界")},
    };
    for (const Case& c : cases) {
        Json j = envelope(sample());
        c.change(j);
        const QString text = QString::fromStdString(writeJson(j));
        EXPECT_EQ(formatErrorOf([&] { ProjectCodec::decode(text); }), c.message) << c.name;
    }
    EXPECT_EQ(formatErrorOf([] { ProjectCodec::decode(QStringLiteral("{nope")); }),
              QStringLiteral("项目 JSON 无效"));
}

TEST(ProjectCodec, SizeLimitIsCheckedBeforeParsing) {
    // A valid project padded with spaces to exactly the limit, then one byte more.
    const QString text = ProjectCodec::encode(sample());
    const qsizetype utf8 = text.toUtf8().size();
    // A space is one byte in UTF-8, so filling up with limit minus current size lands exactly on
    // the limit; decode must accept trailing spaces for this to work.
    const QString atLimit = text + QString(ProjectCodec::kMaxProjectBytes - utf8, QLatin1Char(' '));
    ASSERT_EQ(atLimit.toUtf8().size(), ProjectCodec::kMaxProjectBytes);
    EXPECT_EQ(ProjectCodec::decode(atLimit), sample());
    EXPECT_EQ(formatErrorOf([&] { ProjectCodec::decode(atLimit + QLatin1Char(' ')); }),
              QStringLiteral("项目超过 8 MiB"));
    // Multi-byte text: fewer UTF-16 units than the limit, more UTF-8 bytes.
    const QString wide = QString(ProjectCodec::kMaxProjectBytes / 3 + 1, QChar(0x4E00));
    // U+4E00 takes three bytes. With 8 MiB, 8388608 / 3 + 1 = 2796203 characters make 8388609
    // bytes, one too many. The text is no JSON either, so getting the size message shows that the
    // size is checked first.
    EXPECT_EQ(formatErrorOf([&] { ProjectCodec::decode(wide); }), QStringLiteral("项目超过 8 MiB"));
}

TEST(ProjectCodec, DecodeBytesIsStrictUtf8) {
    const QByteArray good = ProjectCodec::encode(sample()).toUtf8();
    EXPECT_EQ(ProjectCodec::decodeBytes(good), sample());
    QByteArray bad = good;
    // C3 opens a two-byte sequence and "(" cannot continue it. A lenient conversion would put a
    // replacement character there, and the JSON would still parse.
    bad.insert(bad.indexOf("night"), "\xC3(");
    EXPECT_EQ(formatErrorOf([&] { ProjectCodec::decodeBytes(bad); }),
              QStringLiteral("项目不是有效的 UTF-8 文本"));
}

// Padding is optional on input. The body "_w" used further down is 63 and 48 in six-bit values,
// which give the byte FF, never valid in UTF-8.
TEST(ProjectCodec, AppString) {
    const QByteArray bytes = ProjectCodec::encode(sample()).toUtf8();
    const QString padded =
        QStringLiteral("NUVF1:") + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
    const QString bare =
        QStringLiteral("NUVF1:") +
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(ProjectCodec::fromAppString(padded), sample());
    EXPECT_EQ(ProjectCodec::fromAppString(bare), sample());

    const QString prefix = QStringLiteral("此入口只接受 NUVF1；原站字符串请使用专用入口");
    // mid(6) cuts off "NUVF1:". The prefix is required and its case counts.
    EXPECT_EQ(formatErrorOf([&] { ProjectCodec::fromAppString(bare.mid(6)); }), prefix);
    EXPECT_EQ(formatErrorOf([&] { ProjectCodec::fromAppString(QStringLiteral("nuvf1:") + bare.mid(6)); }),
              prefix);

    const QString base64 = QStringLiteral("NUVF1 字符串不是有效的 Base64url");
    // In order: characters of the standard alphabet instead of the URL one, a single character
    // that cannot fill a byte, a space inside, and a letter outside ASCII.
    for (const char* body : {"ab+/", "a", "ab c", "abc\xC3\xA9"}) {
        EXPECT_EQ(formatErrorOf([&] {
                      ProjectCodec::fromAppString(QStringLiteral("NUVF1:") + QString::fromUtf8(body));
                  }),
                  base64)
            << body;
    }
    // Valid base64url of bytes that are not UTF-8.
    EXPECT_EQ(formatErrorOf([] { ProjectCodec::fromAppString(QStringLiteral("NUVF1:_w")); }),
              QStringLiteral("项目不是有效的 UTF-8 文本"));

    // The body alone is as long as the limit, so the six characters of the prefix take the string
    // over it.
    const QString huge =
        QStringLiteral("NUVF1:") + QString(ProjectCodec::kMaxAppStringUnits, QLatin1Char('A'));
    EXPECT_EQ(formatErrorOf([&] { ProjectCodec::fromAppString(huge); }), QStringLiteral("字符串过大"));
}

}  // namespace
}  // namespace nuv
