/*
 * Exercises the text form in which several saved formations travel together: writing it, telling
 * it from other formats, reading it back and refusing bad input. The helpers build records, encode
 * turns them into text, and that text is inspected both as raw JSON and through decode. Refusals
 * are compared by exact message, so a changed wording in the codec has to be changed here too.
 * Formations are mostly compared by their written JSON or by the import fingerprint, which is that
 * JSON without piece ids. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/project_codec.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// The identifier is derived from the name, so records with equal names also share an id. The
// timestamp is a constant, which keeps the clock from making two encodes of the same records
// differ.
ArchiveRecord record(const QString& name, Formation document, const QString& note = QString(),
                     const QStringList& tags = {}, bool favorite = false) {
    return ArchiveRecord(QStringLiteral("id-") + name, name, note, tags, favorite, std::move(document),
                         QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC));
}

// The zombie sits between the two plants in list order, so dropping it must close the gap: the
// toolkit code read back below holds pea, then puff.
Formation dayWithZombies() {
    return onMap("day",
                 {makePiece("a", "pea", 0, 0), makePiece("b", "zombie", 1, 8), makePiece("c", "puff", 2, 3)});
}

TEST(ArchiveBundle, WritesIndentedCollectionThatReadsBackEqual) {
    const Formation day = dayWithZombies();
    const Formation day6 = onMap("day6", {makePiece("d", "pea", 5, 0)});
    // The first record sets every optional field and pads both name and note with spaces: the name
    // comes back trimmed, the note unchanged. The second leaves note, tags and favorite at their
    // defaults.
    const QList<ArchiveRecord> records = {
        record(QStringLiteral("  晨光 "), day, QStringLiteral(" 备注 "),
               {QStringLiteral("速攻"), QStringLiteral("a")}, true),
        record(QStringLiteral("Six"), day6),
    };
    const QString text = ArchiveBundle::encode(records);
    // Matched against the raw text because parsing would discard the two-space indentation, which
    // is part of what is pinned here.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("{\n  \"type\": \"nuvstudio.archive-collection\",\n  \"version\": "
                                       "1,\n  \"archives\": [\n    {\n      \"name\": ")))
        << text.left(200).toStdString();
    EXPECT_TRUE(ArchiveBundle::recognizes(text));

    const Json root = readJson(text, QStringLiteral("x"));
    const Json& first = root["archives"][0];
    // Walking the parsed object shows the keys in written order, which holds only while Json keeps
    // insertion order; a type that sorts its keys would put "document" first.
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "note", "tags", "favorite", "document", "toolkit"}));
    EXPECT_FALSE(root["archives"][1].contains("toolkit")) << "day6 is not one of the toolkit's scenes";
    // The toolkit code of the first leaves its zombie out.
    const Formation fromCode =
        FormationExchange::decode(QString::fromStdString(first["toolkit"].get<std::string>()));
    // Stops the test on a wrong size, since the indexing below would otherwise run past the end of
    // the list.
    ASSERT_EQ(fromCode.objects().size(), 2);
    EXPECT_EQ(fromCode.objects()[0].type(), QStringLiteral("pea"));
    EXPECT_EQ(fromCode.objects()[1].type(), QStringLiteral("puff"));

    const QList<ArchiveBundleEntry> entries = ArchiveBundle::decode(text);
    ASSERT_EQ(entries.size(), 2);
    // Documents compare by their JSON, the form every reader and writer agrees on.
    EXPECT_EQ(entries[0].name(), QStringLiteral("晨光"));
    EXPECT_EQ(entries[0].note(), QStringLiteral(" 备注 "));
    EXPECT_EQ(entries[0].tags(), (QStringList{QStringLiteral("速攻"), QStringLiteral("a")}));
    EXPECT_TRUE(entries[0].favorite());
    EXPECT_EQ(writeJson(entries[0].document().toJson()), writeJson(day.toJson()));
    EXPECT_EQ(entries[1].name(), QStringLiteral("Six"));
    EXPECT_EQ(entries[1].note(), QString());
    EXPECT_TRUE(entries[1].tags().isEmpty());
    EXPECT_FALSE(entries[1].favorite());
    EXPECT_EQ(entries[1].document(), day6);
    // The fingerprint survives the round trip, so an entry that was read matches the formation it
    // was written from.
    EXPECT_EQ(ArchiveBundle::importFingerprint(entries[0].document()), ArchiveBundle::importFingerprint(day));
    EXPECT_EQ(ArchiveBundle::encode(records), text) << "writing is deterministic";
}

TEST(ArchiveBundle, EncodeRefusals) {
    const QString choose = QStringLiteral("请选择需要导出的存档");
    EXPECT_EQ(messageOf([] { ArchiveBundle::encode({}); }), choose);
    // The count constructor repeats one record, giving exactly one entry more than allowed. Too
    // many records and none at all share the same message.
    const QList<ArchiveRecord> tooMany(ArchiveBundle::kMaxEntries + 1,
                                       record(QStringLiteral("x"), Formation()));
    EXPECT_EQ(messageOf([&] { ArchiveBundle::encode(tooMany); }), choose);

    // The Formation is built inside the lambda, so the message is caught whether its constructor
    // or encode raises it.
    FormationArgs badSun;
    badSun.sunValue = 100'000'000;
    EXPECT_EQ(messageOf([&] { ArchiveBundle::encode({record(QStringLiteral("x"), Formation(badSun))}); }),
              QStringLiteral("阳光数值越界"));
}

TEST(ArchiveBundle, EncodeRefusesATextOverTheLimitButStillChecksEveryRecord) {
    // About 4 MB of compact JSON a document, in long web designer fields.
    const QString digits(2000, QLatin1Char('7'));
    QList<Piece> pieces;
    for (int i = 0; i < 400; ++i) {
        // Rows repeat every 6 and columns every 9, so the 400 pieces cycle through 18 cells and
        // stack up there. The loop index as id keeps them distinct.
        PieceArgs args = pieceArgsOf(makePiece(QString::number(i), "pea", i % 6, i % 9));
        args.websiteFields =
            QStringList{"0", "1", "1", "0", "0", "0", digits, digits, digits, digits, digits};
        pieces.append(Piece(args));
    }
    // 400 pieces with five fields of 2000 digits make 4,000,000 characters a document. One stays
    // below 8 MiB (8,388,608 bytes), while the three used further down need at least 12,000,000.
    const ArchiveRecord big = record(QStringLiteral("big"), onMap("pool", pieces));
    const QString tooLarge = QStringLiteral("批量存档文件超过 8 MiB，请分批导出");
    QList<ArchiveRecord> records{big};
    EXPECT_EQ(ArchiveBundle::decode(ArchiveBundle::encode(records)).size(), 1) << "under the limit";
    records.append({big, big});
    EXPECT_EQ(messageOf([&] { ArchiveBundle::encode(records); }), tooLarge);
    // A bad record after the limit was passed still gets its own message.
    records.append(record(QStringLiteral("bad"), onMap("moon", {})));
    // The size error has to wait until all records are checked; throwing as soon as the limit was
    // passed would give tooLarge here. The unknown map is reported by encode, as onMap built that
    // formation outside the lambda without complaint.
    EXPECT_EQ(messageOf([&] { ArchiveBundle::encode(records); }), QStringLiteral("未知地图：moon"));
}

TEST(ArchiveBundle, Recognizes) {
    const Formation f = dayWithZombies();
    // Only the "type" of the root object decides, and the whole text must parse: surrounding
    // spaces are fine, a trailing x is not. Version 2 is still recognised, so such a file reaches
    // decode and gets its version message there.
    const std::vector<std::pair<QString, bool>> cases = {
        {QString::fromStdString(writeJson(f.toJson())), false},
        {ProjectCodec::encode(f), false},
        {FormationExchange::encode(f), false},
        {QStringLiteral("not json"), false},
        {QStringLiteral("[{\"type\":\"nuvstudio.archive-collection\"}]"), false},
        {QStringLiteral("{\"type\":1}"), false},
        {QStringLiteral("{\"type\":\"nuvstudio.archive-collection\",\"version\":2}"), true},
        {QStringLiteral(" {\"type\":\"nuvstudio.archive-collection\"} "), true},
        {QStringLiteral("{\"type\":\"nuvstudio.archive-collection\"} x"), false},
        {QStringLiteral("{\"a\":{\"type\":\"nuvstudio.archive-collection\"}}"), false},
        {QStringLiteral("{\"type\":{\"type\":\"nuvstudio.archive-collection\"}}"), false},
        // A repeated key reads as its last value.
        {QStringLiteral("{\"type\":\"nuvstudio.archive-collection\",\"type\":1}"), false},
        {QStringLiteral("{\"type\":[],\"type\":\"nuvstudio.archive-collection\"}"), true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ArchiveBundle::recognizes(text), expected) << text.toStdString();
}

// Three messages divide the faults: format for the root's shape, type or version, count for the
// archives list, and entry for a malformed member of it.
TEST(ArchiveBundle, DecodeRefusals) {
    const QString format = QStringLiteral("不支持的批量存档格式或版本");
    const QString count = QStringLiteral("批量存档数量无效");
    const QString entry = QStringLiteral("批量存档条目无效");
    const Json goodEntry = {{"name", "n"},
                            {"note", ""},
                            {"tags", Json::array()},
                            {"favorite", false},
                            {"document", Formation().toJson()}};
    const auto collection = [&](const Json& archives) {
        return Json{{"type", "nuvstudio.archive-collection"}, {"version", 1}, {"archives", archives}};
    };
    // The change is made on a copy and placed after an intact entry, so a decoder that checked
    // just the first entry would fail these cases.
    const auto withEntry = [&](const std::function<void(Json&)>& change) {
        Json e = goodEntry;
        change(e);
        return collection(Json::array({goodEntry, e}));
    };
    struct Case {
        const char* name;
        Json root;
        QString message;
    };
    // The blank name mixes ordinary spaces with U+3000, the ideographic space, so trimming ASCII
    // blanks alone would let it through. An unknown map keeps its own message instead of turning
    // into the general entry one.
    const std::vector<Case> cases = {
        {"version 2",
         [&] {
             Json j = collection(Json::array({goodEntry}));
             j["version"] = 2;
             return j;
         }(),
         format},
        {"version as text",
         [&] {
             Json j = collection(Json::array({goodEntry}));
             // A numeric string must not be converted: "1" is refused although the number 1 is the
             // accepted version.
             j["version"] = "1";
             return j;
         }(),
         format},
        {"other type",
         [&] {
             Json j = collection(Json::array({goodEntry}));
             j["type"] = "x";
             return j;
         }(),
         format},
        {"root a list", Json::array({goodEntry}), format},
        {"no archives",
         [&] {
             Json j = collection(Json::array());
             j.erase("archives");
             return j;
         }(),
         count},
        {"archives empty", collection(Json::array()), count},
        {"archives an object", collection(Json::object()), count},
        {"entry not an object", collection(Json::array({1})), entry},
        {"blank name", withEntry([](Json& e) { e["name"] = " \u3000 "; }), entry},
        {"name missing", withEntry([](Json& e) { e.erase("name"); }), entry},
        {"note missing", withEntry([](Json& e) { e.erase("note"); }), entry},
        {"tag a number", withEntry([](Json& e) {
             e["tags"] = Json::array({"a", 3});
         }),
         entry},
        {"favorite as text", withEntry([](Json& e) { e["favorite"] = "true"; }), entry},
        {"document a list", withEntry([](Json& e) { e["document"] = Json::array(); }), entry},
        {"document of an unknown map", withEntry([](Json& e) { e["document"]["map"] = "moon"; }),
         QStringLiteral("未知地图：moon")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { ArchiveBundle::decode(QString::fromStdString(writeJson(c.root))); }),
                  c.message)
            << c.name;
    }
    EXPECT_EQ(messageOf([] { ArchiveBundle::decode(QStringLiteral("{oops")); }),
              QStringLiteral("批量存档文件不是有效的 JSON"));

    Json tooMany = collection(Json::array());
    // The loop runs to kMaxEntries inclusive, one too many. The empty objects are invalid entries
    // themselves, so getting the count message shows that the count is checked before any entry is
    // read.
    for (int i = 0; i <= ArchiveBundle::kMaxEntries; ++i) tooMany["archives"].push_back(Json::object());
    EXPECT_EQ(messageOf([&] { ArchiveBundle::decode(QString::fromStdString(writeJson(tooMany))); }), count);

    // Trailing blanks are legal JSON, so nothing but the size can cause this refusal. The padding
    // alone fills the limit and the collection in front pushes the text over it.
    const QString big = QString::fromStdString(writeJson(collection(Json::array({goodEntry})))) +
                        QString(ArchiveBundle::kMaxBytes, QLatin1Char(' '));
    EXPECT_EQ(messageOf([&] { ArchiveBundle::decode(big); }), QStringLiteral("批量存档文件超过 8 MiB"));
}

// The document is the sole source of the formation. Its zombie proves it, because a toolkit code
// would have left that piece out, and the unreadable code here must not cause a refusal.
TEST(ArchiveBundle, ToolkitCodeIsIgnoredOnReading) {
    Json e = {{"name", "n"},
              {"note", "x"},
              {"tags", Json::array()},
              {"favorite", true},
              {"document", dayWithZombies().toJson()},
              {"toolkit", "not a code"}};
    const Json root = {
        {"type", "nuvstudio.archive-collection"}, {"version", 1}, {"archives", Json::array({e})}};
    const QList<ArchiveBundleEntry> entries = ArchiveBundle::decode(QString::fromStdString(writeJson(root)));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(writeJson(entries[0].document().toJson()), writeJson(dayWithZombies().toJson()));
}

TEST(ArchiveBundle, ImportFingerprintIgnoresPieceIdsOnly) {
    const Formation a = onMap("day", {makePiece("1", "pea", 0, 0), makePiece("2", "snow", 1, 1)});
    const Formation renamed = onMap("day", {makePiece("x", "pea", 0, 0), makePiece("y", "snow", 1, 1)});
    // Same pieces and ids as in a, listed the other way round; list order is part of the
    // fingerprint.
    const Formation reordered = onMap("day", {makePiece("2", "snow", 1, 1), makePiece("1", "pea", 0, 0)});
    EXPECT_EQ(ArchiveBundle::importFingerprint(a), ArchiveBundle::importFingerprint(renamed));
    EXPECT_NE(ArchiveBundle::importFingerprint(a), ArchiveBundle::importFingerprint(reordered));

    // Rebuilds the fingerprint by hand: the document's JSON with "id" erased from each object,
    // then written by writeJson. Any change to toJson or writeJson output therefore changes
    // fingerprints as well.
    Json expected = a.toJson();
    for (Json& object : expected["objects"]) object.erase("id");
    EXPECT_EQ(ArchiveBundle::importFingerprint(a), QString::fromStdString(writeJson(expected)));
    EXPECT_FALSE(ArchiveBundle::importFingerprint(a).contains(QStringLiteral("\"id\"")));
}

}  // namespace
}  // namespace nuv
