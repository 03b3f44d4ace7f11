/*
 * Exercises the value types of a formation: Piece with its effect, sleep and frame rules,
 * DisplaySwitches, Formation, their JSON form and newId. Pieces and formations settle their
 * derived values when constructed, copy() applies the same rules again, toJson writes a fixed key
 * order and fromJson checks limits in a fixed order. Many cases therefore pin exact text or the
 * exact first message, and reordering keys or checks breaks them. Random formations at the end tie
 * writing and reading together by requiring that a document read back writes the same text.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <random>

#include "domain/errors.h"
#include "domain/formation.h"

namespace nuv {
namespace {

QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// Lets a case list non-ASCII text in braces. Each item goes through t(), so the literals are
// decoded as UTF-8.
QStringList tl(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) out.append(t(item));
    return out;
}
// Joins the keys in the order the object iterates them. The expected strings are not alphabetical,
// so this relies on Json keeping insertion order and catches a key written in another place.
std::string keysOf(const Json& object) {
    std::string out;
    for (auto it = object.begin(); it != object.end(); ++it) out += (out.empty() ? "" : ",") + it.key();
    return out;
}

// Layer 10 is the layer that the catalogue gives a pea, and the default cell 0,0 lies on the
// board, so a plain pea() passes the reader.
Piece pea(const QString& id = QStringLiteral("p1"), int row = 0, int col = 0) {
    return Piece({.id = id, .type = QStringLiteral("pea"), .row = row, .col = col, .layer = 10});
}

// Outcome of a decode: "ok", "type error" or the FormatError's message.
std::string decodeOutcome(const Json& json) {
    // Only the two expected kinds of failure become text. Another exception escapes and fails the
    // test, so it cannot be mistaken for a refusal.
    try {
        Formation::fromJson(json);
        return "ok";
    } catch (const FormatError& e) {
        return e.message().toStdString();
    } catch (const TypeError&) {
        return "type error";
    }
}

Json validDocument() {
    // The starting point for the decode cases: the five-row map "day", one seed slot and one pea.
    // The single slot matters, since it makes imitater index 0 valid and index 1 out of range.
    return Formation(
               {.mapId = QStringLiteral("day"), .seedSlots = {QStringLiteral("pea")}, .pieces = {pea()}})
        .toJson();
}

TEST(Formation, DefaultsAndJsonShape) {
    const Formation f;
    EXPECT_EQ(f.mapId(), u"pool");
    EXPECT_EQ(f.sunValue(), 9990);
    EXPECT_EQ(f.fogColumns(), 0);
    EXPECT_TRUE(f.seedSlots().isEmpty());
    EXPECT_TRUE(f.objects().isEmpty());
    // Compares the whole text so that key order, defaults and number forms are all fixed. The
    // board size is derived from the map, 6 rows for "pool", and is not stored in Formation
    // separately.
    EXPECT_EQ(writeJson(f.toJson()),
              R"({"schemaVersion":1,"map":"pool","sunValue":9990,"fogColumns":0,"seedSlots":[],)"
              R"("board":{"rows":6,"columns":9},"objects":[],"display":{"坐标":false,"阳光":true,)"
              R"("卡槽":true,"小推车":true,"脑子":false,"迷雾":false,"继续标识":false,"泥土":false}})");

    const Formation withImitater(
        {.seedSlots = {QStringLiteral("pea"), QStringLiteral("ice")}, .imitaterSeedSlots = {1}});
    // The key "imitaterSeedSlots" appears only when an index is set; the default formation above
    // is written without it.
    EXPECT_EQ(keysOf(withImitater.toJson()),
              "schemaVersion,map,sunValue,fogColumns,seedSlots,imitaterSeedSlots,board,objects,display");
    EXPECT_EQ(writeJson(withImitater.toJson()["imitaterSeedSlots"]), "[1]");
}

TEST(Piece, JsonShape) {
    const Piece plain = pea();
    // "asleep" and "websiteFields" are missing here because they are written only when there is
    // something to say. Scale and opacity are written as 1.0, as real numbers, even when whole.
    EXPECT_EQ(writeJson(plain.toJson()),
              R"({"id":"p1","type":"pea","row":0,"col":0,"layer":10,"width":1,"height":1,"scale":1.0,)"
              R"("opacity":1.0,"frameRow":0,"frameCol":0,"websiteEffects":"0","flipped":false,)"
              R"("flippedVertical":false,"effects":[],"appearance":"默认"})");

    const Piece full({.id = QStringLiteral("c"),
                      .type = QStringLiteral("cob"),
                      .row = 1,
                      .col = 2,
                      .layer = 10,
                      .websiteFields = tl({"2F", "2", "3", "0", "0", "0"}),
                      .asleep = true,
                      .effects = tl({"高亮", "魅惑", "半透明"})});
    const Json json = full.toJson();
    EXPECT_EQ(
        keysOf(json),
        "id,type,row,col,layer,width,height,scale,opacity,frameRow,frameCol,websiteEffects,websiteFields,"
        "asleep,flipped,flippedVertical,effects,appearance");
    // Neither of these was given: width 2 follows from the type "cob", and opacity 0.5 from the
    // effect 半透明.
    EXPECT_EQ(json["width"], 2);
    EXPECT_EQ(json["opacity"].get<double>(), 0.5);
    // Sorted by UTF-16 code unit: U+534A < U+9AD8 < U+9B45.
    EXPECT_EQ(writeJson(json["effects"]), "[\"半透明\",\"高亮\",\"魅惑\"]");
}

TEST(Piece, SleepStates) {
    struct Case {
        const char* type;
        std::optional<int> frameRow;
        std::optional<bool> asleep;
        int wantFrameRow;
        bool wantAsleep;
    };
    // For a mushroom the frame row decides, with 0 asleep and anything else shown here awake, and
    // the flag only helps to choose a row when none is given. That is why "puff" with row 0 and
    // asleep false still sleeps, and "gloom" with row 2 and asleep true is awake. For a pea the
    // flag alone counts and the frame row is left as it is.
    const Case cases[] = {
        {"puff", std::nullopt, std::nullopt, 0, true},  // mushrooms sleep by default
        {"puff", std::nullopt, false, 1, false},        // awake puts them on frame row 1
        {"puff", std::nullopt, true, 0, true},
        {"puff", 0, false, 0, true},  // frame row 0 decides over the flag
        {"gloom", 2, true, 2, false},
        {"pea", std::nullopt, true, 0, true},  // other types: the flag itself
        {"pea", std::nullopt, false, 0, false},
        {"pea", 1, std::nullopt, 1, false},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message and shows "-" for a value that was not given,
        // which is distinct from false or 0 here.
        SCOPED_TRACE(std::string(c.type) + " frameRow=" + (c.frameRow ? std::to_string(*c.frameRow) : "-") +
                     " asleep=" + (c.asleep ? (*c.asleep ? "true" : "false") : "-"));
        const Piece p({.id = QStringLiteral("x"),
                       .type = t(c.type),
                       .layer = 10,
                       .frameRow = c.frameRow,
                       .asleep = c.asleep});
        EXPECT_EQ(p.frameRow(), c.wantFrameRow);
        EXPECT_EQ(p.asleep(), c.wantAsleep);
        const Json json = p.toJson();
        // The key is written only for a sleeping piece; an awake one has no key at all, not a
        // false one.
        EXPECT_EQ(json.contains("asleep"), c.wantAsleep);
        if (c.wantAsleep) {
            EXPECT_EQ(json["asleep"], true);
        }
        // An awake puff is saved with frame row 1 and no sleep key, and on reading the row alone
        // must keep it awake, though a mushroom with neither would sleep.
        EXPECT_EQ(Piece::fromJson(json).asleep(), c.wantAsleep);
    }
    for (const char* type :
         {"puff", "sunshroom", "fume", "hypno", "scaredy", "ice", "doom", "seashroom", "magnet", "gloom"})
        EXPECT_TRUE(Piece::isSleepingMushroom(t(type))) << type;
    // Names are case sensitive: "ice" above is a mushroom and "Ice" is a different object.
    EXPECT_FALSE(Piece::isSleepingMushroom(QStringLiteral("Ice")));
    EXPECT_FALSE(Piece::isSleepingMushroom(QStringLiteral("coffee")));
}

TEST(Piece, EffectsNormaliseAndSetOpacity) {
    struct Case {
        QStringList given;
        QStringList want;
    };
    // 阴影, 模仿者, 灰烬 and 我是僵尸 exclude one another: the last one given wins and moves to the end, and
    // 我是僵尸 is stored as 阴影. So 灰烬, 魅惑, 我是僵尸, 高亮 becomes 魅惑, 高亮, 阴影. The other effects keep their
    // order and lose repeats.
    const Case cases[] = {
        {tl({"阴影", "模仿者"}), tl({"模仿者"})},
        {tl({"模仿者", "阴影"}), tl({"阴影"})},
        {tl({"我是僵尸"}), tl({"阴影"})},
        {tl({"灰烬", "魅惑", "我是僵尸", "高亮"}), tl({"魅惑", "高亮", "阴影"})},
        {tl({"冰冻", "冰冻", "半透明"}), tl({"冰冻", "半透明"})},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Piece::normalizeEffects(c.given), c.want) << c.given.join(',').toStdString();
        // The constructor normalises by itself, so callers may pass a raw list.
        const Piece p(
            {.id = QStringLiteral("x"), .type = QStringLiteral("pea"), .layer = 10, .effects = c.given});
        EXPECT_EQ(p.effects(), c.want);
    }
    const Piece translucent(
        {.id = QStringLiteral("x"), .type = QStringLiteral("pea"), .layer = 10, .effects = tl({"半透明"})});
    EXPECT_EQ(translucent.opacity(), 0.5);
    // An opacity given outright wins over the 0.5 that 半透明 would set.
    const Piece given({.id = QStringLiteral("x"),
                       .type = QStringLiteral("pea"),
                       .layer = 10,
                       .opacity = 0.8,
                       .effects = tl({"半透明"})});
    EXPECT_EQ(given.opacity(), 0.8);
}

TEST(Piece, WebsiteEffectsCodec) {
    struct Case {
        QStringList effects;
        const char* code;
    };
    // A code has four digits, of which the first stands for 魅惑, the third for 冰冻 and the fourth
    // for 高亮, with a word after them for the exclusive effect. No effect shortens to "0" and 模仿者
    // alone to "1". 半透明 has no place in the code, so by itself it also gives "0".
    const Case cases[] = {
        {{}, "0"},
        {tl({"模仿者"}), "1"},
        {tl({"魅惑"}), "1000"},
        {tl({"冰冻"}), "0010"},
        {tl({"高亮"}), "0001"},
        {tl({"灰烬"}), "0000black"},
        {tl({"阴影"}), "0000dropshadow"},
        {tl({"我是僵尸"}), "0000dropshadow"},
        {tl({"魅惑", "模仿者"}), "1000imitater"},
        {tl({"魅惑", "冰冻", "高亮", "阴影"}), "1011dropshadow"},
        {tl({"半透明"}), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Piece::encodeWebsiteEffects(c.effects), t(c.code));
        EXPECT_TRUE(Piece::validWebsiteEffects(t(c.code)));
        // Decoding returns the normalised list, not the given one: 我是僵尸 comes back as 阴影.
        // Translucency is taken out because the code never held it.
        QStringList want = Piece::normalizeEffects(c.effects);
        want.removeAll(t("半透明"));
        EXPECT_EQ(Piece::decodeWebsiteEffects(t(c.code)), want);
    }
    EXPECT_TRUE(Piece::decodeWebsiteEffects(QStringLiteral("0000000")).isEmpty());
    EXPECT_EQ(Piece::decodeWebsiteEffects(QStringLiteral("0100111")),
              QStringList());  // positions 2, 5-7 ignored
    // A lone "1" is the short form for 模仿者. It must not be read as the first of the four digits,
    // which would give 魅惑.
    EXPECT_EQ(Piece::decodeWebsiteEffects(QStringLiteral("1")), tl({"模仿者"}));

    // A word must follow exactly four digits: "000black" and "00000black" are both refused in the
    // next list. Digits without a word may number up to seven, so the eight in "01010101" fail.
    // Case, spaces and full-width digits are not forgiven.
    for (const char* valid : {"0", "1", "0101010", "0000imitater", "1111black", "0011dropshadow"})
        EXPECT_TRUE(Piece::validWebsiteEffects(t(valid))) << valid;
    for (const char* invalid : {"", "2", "01010101", "000black", "00000black", "0000Black", "0000 black",
                                "imitater", "0000imitaterx", "０"})
        EXPECT_FALSE(Piece::validWebsiteEffects(t(invalid))) << invalid;
}

TEST(Piece, CopyRules) {
    // The effect code "0100" does not match the effect list, which would encode to "0". The
    // mismatch is deliberate, as it shows below when copy() keeps the stored code and when it
    // works out a new one.
    const Piece base({.id = QStringLiteral("x"),
                      .type = QStringLiteral("pea"),
                      .row = 2,
                      .col = 3,
                      .layer = 7,
                      .scale = 1.5,
                      .websiteEffects = QStringLiteral("0100"),
                      .websiteFields = tl({"0", "3", "4", "0", "0", "0100"}),
                      .asleep = true,
                      .effects = tl({"半透明"}),
                      .appearance = t("轮廓")});
    ASSERT_EQ(base.opacity(), 0.5);

    // Passing effects, even an empty list, makes copy() encode them again and look at the opacity:
    // the old list had 半透明 and the new one has not, so 0.5 returns to 1.0. Fields that are not
    // passed keep their values.
    const Piece cleared = base.copy({.effects = QStringList()});
    EXPECT_EQ(cleared.opacity(), 1.0);  // translucency removed
    EXPECT_EQ(cleared.websiteEffects(), u"0");
    EXPECT_EQ(cleared.id(), base.id());
    EXPECT_EQ(cleared.layer(), 7);
    EXPECT_EQ(cleared.scale(), 1.5);
    EXPECT_EQ(cleared.websiteFields(), base.websiteFields());
    EXPECT_TRUE(cleared.asleep());
    EXPECT_EQ(cleared.appearance(), t("轮廓"));

    // Dropping translucency resets the opacity even when it was set by hand.
    EXPECT_EQ(base.copy({.opacity = 0.3}).copy({.effects = tl({"高亮"})}).opacity(), 1.0);
    const Piece faded = cleared.copy({.opacity = 0.3}).copy({.effects = tl({"高亮"})});
    EXPECT_EQ(faded.opacity(), 0.3);  // neither old nor new effects translucent: kept
    EXPECT_EQ(faded.websiteEffects(), u"0001");
    // An opacity passed in the same call beats the one that follows from the effects.
    EXPECT_EQ(base.copy({.effects = tl({"半透明"}), .opacity = 0.9}).opacity(), 0.9);
    EXPECT_EQ(base.copy({.frameRow = 3}).websiteEffects(), u"0100");  // no effects given: kept

    // Several fields change in one call while the effects are left out, so the effect list must
    // come through untouched.
    const Piece moved = base.copy({.flipped = true, .flippedVertical = true, .frameRow = 4, .frameCol = 5});
    EXPECT_TRUE(moved.flipped());
    EXPECT_TRUE(moved.flippedVertical());
    EXPECT_EQ(moved.frameRow(), 4);
    EXPECT_EQ(moved.frameCol(), 5);
    EXPECT_EQ(moved.effects(), base.effects());
}

TEST(Piece, DefaultPlantFrame) {
    // This is not the list of sleeping mushrooms: "puff" sleeps as well, yet it starts from the
    // same frame as a pea.
    for (const char* type : {"fume", "gloom", "magnet"})
        EXPECT_EQ(Piece::defaultPlantFrame(t(type)), std::pair(1, 0));
    for (const char* type : {"puff", "pea", "cob"})
        EXPECT_EQ(Piece::defaultPlantFrame(t(type)), std::pair(0, 0));
}

TEST(Piece, WebsitePixelPosition) {
    struct Case {
        const char* type;
        std::optional<QStringList> fields;
        int index;
        std::optional<double> x, y;
    };
    // The index says where x stands in the fields, and y is the entry after it. Entry 6 being "0"
    // puts x at 7, as with the ladder: 160 and 75. Otherwise x is at 8, so "1.0", "0", "720.0"
    // gives 720. A zombie may leave out entry 7: with eight fields ending in "95.5" the last one
    // is x, but ending in "1" it is not. A pea gets no such reading, and text that is no number
    // gives no value.
    const Case cases[] = {
        {"pea", std::nullopt, 8, std::nullopt, std::nullopt},
        {"ladder", tl({"30", "1", "2", "0", "0", "0", "0", "160", "75"}), 7, 160, 75},    // zero form
        {"zombie", tl({"51", "4", "1", "1", "2", "0", "0", "84"}), 7, 84, std::nullopt},  // short zombie form
        {"zombie", tl({"50", "3", "9", "0", "0", "0", "1.0", "0", "720.0"}), 8, 720, std::nullopt},
        {"zombie", tl({"50", "3", "9", "0", "0", "0", "1", "1"}), 8, std::nullopt, std::nullopt},
        {"zombie", tl({"50", "3", "9", "0", "0", "0", "1", "95.5"}), 7, 95.5, std::nullopt},  // short form
        {"pea", tl({"0", "3", "9", "0", "0", "0", "1", "95.5"}), 8, std::nullopt, std::nullopt},
        {"pea", tl({"0", "1", "1", "0", "0", "0", "0.5", "0", "x", "7"}), 8, std::nullopt, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields ? c.fields->join(' ').toStdString() : "no fields");
        const Piece p({.id = QStringLiteral("x"), .type = t(c.type), .layer = 10, .websiteFields = c.fields});
        // The index is defined even when there are no fields or too few of them, as in the first
        // case; only the coordinates are optional.
        EXPECT_EQ(p.websitePositionIndex(), c.index);
        EXPECT_EQ(p.websitePixelX(), c.x);
        EXPECT_EQ(p.websitePixelY(), c.y);
    }
}

TEST(DisplaySwitches, KeysKeepTheirPlace) {
    const DisplaySwitches d = DisplaySwitches::defaults();
    EXPECT_EQ(d.size(), 8);
    EXPECT_TRUE(d.isOn(t("阳光")));
    EXPECT_FALSE(d.isOn(t("坐标")));
    EXPECT_FALSE(d.isOn(t("草地")));
    // with() returns a changed copy, and a known key keeps its place, so 坐标 is still the first of
    // eight entries.
    const DisplaySwitches changed = d.with(t("坐标"), true);
    EXPECT_EQ(changed.entries().front(), DisplaySwitches::Entry(t("坐标"), true));
    EXPECT_EQ(changed.size(), 8);
    EXPECT_FALSE(d.isOn(t("坐标")));  // the original is unchanged
    EXPECT_NE(changed, d);
    // Order is part of the value: the same switches in another order differ.
    EXPECT_NE(DisplaySwitches({{t("阳光"), true}, {t("卡槽"), true}}),
              DisplaySwitches({{t("卡槽"), true}, {t("阳光"), true}}));
    // A key given twice is one entry, at its first place, with its last value.
    const DisplaySwitches twice({{t("阳光"), true}, {t("卡槽"), true}, {t("阳光"), false}});
    EXPECT_EQ(twice.size(), 2);
    EXPECT_EQ(twice.entries().front(), DisplaySwitches::Entry(t("阳光"), false));
    // JSON takes over the order of the entries, which is why order has to count in the comparison
    // above.
    EXPECT_EQ(writeJson(Formation({.display = twice}).toJson()["display"]), R"({"阳光":false,"卡槽":true})");
}

TEST(Formation, ImitaterSlotsCheckedOnEveryConstruction) {
    // Gives an empty string when nothing is thrown, so a missing refusal shows up as a difference
    // from the expected text.
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const FormatError& e) {
            return e.message();
        }
        return QString();
    };
    const QString bad = t("模仿者卡槽索引无效或超过一个");
    // The index points at slot 0 of an empty list. The next case is refused for the other reason:
    // both indexes exist, but only one imitater is allowed.
    EXPECT_EQ(message([] { Formation({.imitaterSeedSlots = {0}}); }), bad);
    EXPECT_EQ(message([] {
                  Formation({.seedSlots = tl({"pea", "ice"}), .imitaterSeedSlots = {0, 1}});
              }),
              bad);
    const Formation f({.seedSlots = tl({"pea", "ice"}), .imitaterSeedSlots = {1}});
    // copy() builds a new Formation and so checks again. Shortening the slots to one leaves the
    // kept index 1 past the end, and both fields have to be changed together, as in the next call.
    EXPECT_EQ(message([&] { f.copy({.seedSlots = tl({"pea"})}); }), bad);
    // An empty set passed outright clears the index, whereas a field that is left out keeps its
    // old value, as the copy after this one shows.
    EXPECT_EQ(
        f.copy({.seedSlots = tl({"pea"}), .imitaterSeedSlots = std::set<int>{}}).imitaterSeedSlots().size(),
        0u);
    const Formation moved = f.copy({.mapId = QStringLiteral("roof"), .sunValue = 50});
    EXPECT_EQ(moved.mapId(), u"roof");
    EXPECT_EQ(moved.sunValue(), 50);
    EXPECT_EQ(moved.seedSlots(), f.seedSlots());
    EXPECT_EQ(moved.imitaterSeedSlots(), f.imitaterSeedSlots());
}

TEST(Formation, Fits) {
    // A cob is two columns wide. At column 7 it takes 7 and 8, the last two of the nine columns,
    // and at column 8 it would run off the board.
    const Piece cob7(
        {.id = QStringLiteral("c"), .type = QStringLiteral("cob"), .row = 0, .col = 7, .layer = 10});
    const Piece cob8(
        {.id = QStringLiteral("c"), .type = QStringLiteral("cob"), .row = 0, .col = 8, .layer = 10});
    const BoardMap& day = BoardMap::byId(QStringLiteral("day"));
    const BoardMap& pool = BoardMap::byId(QStringLiteral("pool"));
    EXPECT_TRUE(Formation::fits(cob7, day));
    EXPECT_FALSE(Formation::fits(cob8, day));
    // The same piece on row 5 is judged by the map it is put on: "pool" has rows 0 to 5 and "day"
    // only 0 to 4.
    EXPECT_TRUE(Formation::fits(pea("a", 5, 8), pool));
    EXPECT_FALSE(Formation::fits(pea("a", 5, 8), day));
    EXPECT_FALSE(Formation::fits(pea("a", -1, 0), day));
    EXPECT_FALSE(Formation::fits(pea("a", 0, -1), day));
    EXPECT_FALSE(Formation::fits(pea("a", 0, 9), day));
}

// A document edit and what decoding the edited document gives.
struct DecodeCase {
    const char* name;
    std::function<void(Json&)> edit;
    // Compared with the text of decodeOutcome: "ok", "type error" or the exact message.
    std::string outcome;
};

void runDecodeCases(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        // Built anew for each case, so an edit cannot leak into the next one.
        Json json = validDocument();
        c.edit(json);
        EXPECT_EQ(decodeOutcome(json), c.outcome) << c.name;
    }
}

// Returns a reference into the document, so assigning through it edits the document itself, and
// assigning to a key that is absent adds it.
Json& piece0(Json& doc) {
    return doc["objects"][0];
}

TEST(FormationJson, DocumentLimits) {
    // The reader has two messages for a faulty piece: this one for ranges, size, effects and
    // appearance, the next for frames and the kept website fields. The cases below show on which
    // side a value falls.
    const std::string bad = "对象属性或占格无效";
    const std::string badFields = "原站外表或保留字段无效";
    // Each limit is tried on both sides where that matters, such as sun 99999999 and 100000000. A
    // wrong JSON type is a "type error", while a value of the right type that breaks a rule gives
    // a message. Ids are measured in UTF-16 units: the emoji takes two, so with 126 letters it
    // makes 128 and passes, and with 127 it is refused.
    runDecodeCases({
        {"valid", [](Json&) {}, "ok"},
        {"version 2", [](Json& d) { d["schemaVersion"] = 2; }, "不支持的文档版本"},
        {"version missing", [](Json& d) { d.erase("schemaVersion"); }, "不支持的文档版本"},
        {"version text", [](Json& d) { d["schemaVersion"] = "1"; }, "不支持的文档版本"},
        {"sun max", [](Json& d) { d["sunValue"] = 99999999; }, "ok"},
        {"sun over", [](Json& d) { d["sunValue"] = 100000000; }, "阳光数值越界"},
        {"sun negative", [](Json& d) { d["sunValue"] = -1; }, "阳光数值越界"},
        {"sun null", [](Json& d) { d["sunValue"] = nullptr; }, "ok"},
        {"sun real", [](Json& d) { d["sunValue"] = 50.0; }, "type error"},
        {"sun above int64", [](Json& d) { d["sunValue"] = std::uint64_t{18446744073709551615u}; },
         "type error"},
        {"fog 10", [](Json& d) { d["fogColumns"] = 10; }, "ok"},
        {"fog 11", [](Json& d) { d["fogColumns"] = 11; }, "雾列数应在0到10之间"},
        {"fog before sun",
         [](Json& d) {
             // Both values are wrong, and the message about fog shows that fog is checked before
             // sun.
             d["fogColumns"] = 11;
             d["sunValue"] = -1;
         },
         "雾列数应在0到10之间"},
        {"10 slots", [](Json& d) { d["seedSlots"] = Json(std::vector<std::string>(10, "pea")); }, "ok"},
        {"11 slots", [](Json& d) { d["seedSlots"] = Json(std::vector<std::string>(11, "pea")); },
         "卡槽不能超过10个"},
        {"unknown slot",
         [](Json& d) {
             // The first name is valid, so the message has to name the entry that failed; object
             // names are case sensitive.
             d["seedSlots"] = Json::array({"pea", "Pea"});
         },
         "未知对象：Pea"},
        {"slot number", [](Json& d) { d["seedSlots"] = Json::array({1}); }, "type error"},
        {"imitater ok", [](Json& d) { d["imitaterSeedSlots"] = Json::array({0}); }, "ok"},
        {"imitater out of range", [](Json& d) { d["imitaterSeedSlots"] = Json::array({1}); },
         "模仿者卡槽索引无效或超过一个"},
        {"imitater without slots",
         [](Json& d) {
             // With no slots at all even index 0 is out of range.
             d["seedSlots"] = Json::array();
             d["imitaterSeedSlots"] = Json::array({0});
         },
         "模仿者卡槽索引无效或超过一个"},
        {"imitater two",
         [](Json& d) {
             // The count is refused while the array is being read, with a different message from
             // the one the Formation constructor gives for a bad index.
             d["imitaterSeedSlots"] = Json::array({0, 1});
         },
         "模仿者卡槽必须是至多一个整数索引"},
        {"imitater real", [](Json& d) { d["imitaterSeedSlots"] = Json::array({0.0}); },
         "模仿者卡槽必须是至多一个整数索引"},
        {"imitater object", [](Json& d) { d["imitaterSeedSlots"] = Json::object(); },
         "模仿者卡槽必须是至多一个整数索引"},
        {"imitater huge", [](Json& d) { d["imitaterSeedSlots"] = Json::array({std::uint64_t{1} << 63}); },
         "模仿者卡槽索引无效或超过一个"},
        {"unknown map", [](Json& d) { d["map"] = "moon"; }, "未知地图：moon"},
        {"map missing", [](Json& d) { d.erase("map"); }, "type error"},
        {"rows differ", [](Json& d) { d["board"]["rows"] = 6; }, "棋盘参数不一致"},
        {"columns differ", [](Json& d) { d["board"]["columns"] = 10; }, "棋盘参数不一致"},
        {"board missing", [](Json& d) { d.erase("board"); }, "type error"},
        {"duplicate id", [](Json& d) { d["objects"].push_back(d["objects"][0]); }, "对象 ID 重复"},
        {"empty display", [](Json& d) { d["display"] = Json::object(); }, "ok"},
        {"unknown display", [](Json& d) { d["display"]["草地"] = true; }, "未知显示设置"},
        {"display not bool", [](Json& d) { d["display"]["坐标"] = 1; }, "type error"},
        {"out of board", [](Json& d) { piece0(d)["row"] = 5; }, "对象越界"},
        {"cob col 7",
         [](Json& d) {
             // The width has to change along with the type. A cob that still had width 1 would
             // fail the size comparison before its place on the board was looked at.
             piece0(d)["type"] = "cob";
             piece0(d)["width"] = 2;
             piece0(d)["col"] = 7;
         },
         "ok"},
        {"cob col 8",
         [](Json& d) {
             piece0(d)["type"] = "cob";
             piece0(d)["width"] = 2;
             // Column 8 is acceptable for a piece on its own, so this fails only in the later
             // check against the board, which accounts for the width of 2.
             piece0(d)["col"] = 8;
         },
         "对象越界"},
        // Piece fields.
        {"unknown type", [](Json& d) { piece0(d)["type"] = "Pea"; }, "未知对象：Pea"},
        {"scale 0.25", [](Json& d) { piece0(d)["scale"] = 0.25; }, "ok"},
        {"scale 3 (integer)", [](Json& d) { piece0(d)["scale"] = 3; }, "ok"},
        {"scale 0.2", [](Json& d) { piece0(d)["scale"] = 0.2; }, bad},
        {"scale missing", [](Json& d) { piece0(d).erase("scale"); }, "type error"},
        {"opacity 1.5", [](Json& d) { piece0(d)["opacity"] = 1.5; }, bad},
        {"opacity null", [](Json& d) { piece0(d)["opacity"] = nullptr; }, "ok"},
        {"layer -1000", [](Json& d) { piece0(d)["layer"] = -1000; }, "ok"},
        {"layer 1000", [](Json& d) { piece0(d)["layer"] = 1000; }, "ok"},
        {"layer 1001", [](Json& d) { piece0(d)["layer"] = 1001; }, bad},
        {"layer real", [](Json& d) { piece0(d)["layer"] = 10.0; }, "type error"},
        {"row 100", [](Json& d) { piece0(d)["row"] = 100; }, bad},
        {"col -1", [](Json& d) { piece0(d)["col"] = -1; }, bad},
        {"row text", [](Json& d) { piece0(d)["row"] = "0"; }, "type error"},
        {"unknown effect", [](Json& d) { piece0(d)["effects"] = Json::array({"发光"}); }, bad},
        {"I am zombie", [](Json& d) { piece0(d)["effects"] = Json::array({"我是僵尸"}); }, "ok"},
        {"width wrong", [](Json& d) { piece0(d)["width"] = 2; }, bad},
        {"height wrong", [](Json& d) { piece0(d)["height"] = 2; }, bad},
        // These three are compared, not read: absent or null fails the check itself.
        {"width missing", [](Json& d) { piece0(d).erase("width"); }, bad},
        {"height null", [](Json& d) { piece0(d)["height"] = nullptr; }, bad},
        {"appearance missing", [](Json& d) { piece0(d).erase("appearance"); }, bad},
        {"width text", [](Json& d) { piece0(d)["width"] = "1"; }, "type error"},
        {"appearance", [](Json& d) { piece0(d)["appearance"] = "透明"; }, bad},
        {"outline", [](Json& d) { piece0(d)["appearance"] = "轮廓"; }, "ok"},
        {"asleep text", [](Json& d) { piece0(d)["asleep"] = "yes"; }, bad},
        {"asleep null", [](Json& d) { piece0(d)["asleep"] = nullptr; }, "ok"},
        {"frame row 32", [](Json& d) { piece0(d)["frameRow"] = 32; }, "ok"},
        {"frame row 33", [](Json& d) { piece0(d)["frameRow"] = 33; }, badFields},
        {"frame col -1", [](Json& d) { piece0(d)["frameCol"] = -1; }, badFields},
        {"frames absent",
         [](Json& d) {
             // These three keys may be missing and then take their defaults, unlike "scale" or
             // "width", whose absence is refused above.
             piece0(d).erase("frameRow");
             piece0(d).erase("frameCol");
             piece0(d).erase("websiteEffects");
         },
         "ok"},
        {"bad website effects", [](Json& d) { piece0(d)["websiteEffects"] = "2"; }, badFields},
        {"fields ok",
         [](Json& d) {
             // The first field is hexadecimal and may be lower case, the sixth may be text such as
             // "x", and a field after it may be a negative decimal.
             piece0(d)["websiteFields"] = Json::array({"2f", "1", "1", "0", "0", "x", "-0.5"});
         },
         "ok"},
        {"fields short",
         [](Json& d) {
             // Five fields are one too few. Six is the smallest accepted count, and the next case
             // shows twelve to be too many.
             piece0(d)["websiteFields"] = Json::array({"0", "1", "1", "0", "0"});
         },
         badFields},
        {"fields long", [](Json& d) { piece0(d)["websiteFields"] = Json(std::vector<std::string>(12, "0")); },
         badFields},
        {"fields bad hex",
         [](Json& d) {
             piece0(d)["websiteFields"] = Json::array({"2G", "1", "1", "0", "0", "0"});
         },
         badFields},
        {"fields exponent",
         [](Json& d) {
             // The numeric fields take plain decimal notation only, so a form that a general
             // number parser would accept is refused, and so is the leading plus sign further
             // down.
             piece0(d)["websiteFields"] = Json::array({"0", "1e2", "1", "0", "0", "0"});
         },
         badFields},
        {"fields unicode digit",
         [](Json& d) {
             // This is a digit in Unicode but not in ASCII, so a check built on the general
             // Unicode digit class would let it through wrongly.
             piece0(d)["websiteFields"] = Json::array({"0", "١", "1", "0", "0", "0"});
         },
         badFields},
        {"fields plus",
         [](Json& d) {
             piece0(d)["websiteFields"] = Json::array({"0", "+1", "1", "0", "0", "0"});
         },
         badFields},
        {"fields number",
         [](Json& d) {
             // The entries are read as strings, so a JSON number fails by its type before the
             // field rules are applied.
             piece0(d)["websiteFields"] = Json::array({0, "1", "1", "0", "0", "0"});
         },
         "type error"},
        {"id empty", [](Json& d) { piece0(d)["id"] = ""; }, "对象 ID 无效"},
        {"id 128", [](Json& d) { piece0(d)["id"] = std::string(128, 'a'); }, "ok"},
        {"id 129", [](Json& d) { piece0(d)["id"] = std::string(129, 'a'); }, "对象 ID 无效"},
        {"id 128 wide", [](Json& d) { piece0(d)["id"] = "😀" + std::string(126, 'a'); }, "ok"},
        {"id 129 wide", [](Json& d) { piece0(d)["id"] = "😀" + std::string(127, 'a'); }, "对象 ID 无效"},
        {"flipped missing", [](Json& d) { piece0(d).erase("flipped"); }, "type error"},
        {"flippedVertical null", [](Json& d) { piece0(d)["flippedVertical"] = nullptr; }, "ok"},
        {"object not an object", [](Json& d) { d["objects"][0] = 5; }, "type error"},
        // Range failures come before frame failures, and those before the identifier.
        {"order",
         [](Json& d) {
             // Three faults in one piece: an empty id, frame row 99 and scale 9. The expected text
             // is the range message, so moving the checks around changes what a user sees.
             piece0(d)["id"] = "";
             piece0(d)["frameRow"] = 99;
             piece0(d)["scale"] = 9;
         },
         bad},
    });
}

TEST(FormationJson, ObjectCountLimit) {
    auto many = [](int count) {
        QList<Piece> pieces;
        // The remainders keep the pieces on the 5 by 9 board of "day", and the running number
        // keeps the ids distinct, so only the count can be refused. Many pieces share a cell,
        // which the reader allows.
        for (int i = 0; i < count; ++i) pieces.append(pea(QString::number(i), i % 5, i % 9));
        return Formation({.mapId = QStringLiteral("day"), .pieces = pieces}).toJson();
    };
    // The limit is inclusive: 5000 objects pass and 5001 do not.
    EXPECT_EQ(decodeOutcome(many(5000)), "ok");
    EXPECT_EQ(decodeOutcome(many(5001)), "对象超过 5000 个");
}

TEST(FormationJson, WritingUnknownTypeOrMapFails) {
    // Constructing with an unknown map or type is allowed, and the failure comes when it is
    // written, where the board size and the piece width have to be stated.
    EXPECT_THROW(Formation({.mapId = QStringLiteral("moon")}).toJson(), FormatError);
    EXPECT_THROW(
        Formation({.pieces = {Piece({.id = QStringLiteral("x"), .type = QStringLiteral("Pea")})}}).toJson(),
        FormatError);
}

TEST(FormationJson, ReadingKeepsWhatWasWritten) {
    const Formation f({.mapId = QStringLiteral("fog"),
                       .sunValue = 1234,
                       .fogColumns = 3,
                       .seedSlots = tl({"puff", "pea"}),
                       .imitaterSeedSlots = {0},
                       .pieces = {Piece({.id = QStringLiteral("a"),
                                         .type = QStringLiteral("puff"),
                                         .row = 5,
                                         .col = 1,
                                         .layer = 10}),
                                  Piece({.id = QStringLiteral("b"),
                                         .type = QStringLiteral("pea"),
                                         .row = 0,
                                         .col = 0,
                                         .layer = 12,
                                         .websiteEffects = QStringLiteral("0100"),
                                         .websiteFields = tl({"0", "1", "1", "0", "0", "0100", "1"}),
                                         .asleep = true,
                                         .effects = tl({"高亮", "魅惑"})})},
                       .display = {{t("泥土"), true}, {t("坐标"), false}}});
    const Formation back = Formation::fromJson(f.toJson());
    // Compares the written text, which settles key order and effect order for both sides.
    EXPECT_EQ(writeJson(back.toJson()), writeJson(f.toJson()));
    // This puff was given no sleep flag: it sleeps by default, and that state was written out and
    // read back. The pea after it sleeps only because of its flag.
    EXPECT_TRUE(back.objects()[0].asleep());
    EXPECT_TRUE(back.objects()[1].asleep());
    EXPECT_EQ(back.objects()[1].effects(), tl({"高亮", "魅惑"}));  // come back sorted by code unit
    EXPECT_EQ(back.display().entries().front().first, t("泥土"));
    EXPECT_FALSE(back.display().isOn(t("阳光")));  // missing keys count as off
}

// Random formations built from the value space the reader accepts.
Formation randomFormation(std::mt19937& rng) {
    // Both ends are included, so an index into a list must stop at its size minus one.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto maps = BoardMap::all();
    const BoardMap& map = maps[static_cast<std::size_t>(pick(0, static_cast<int>(maps.size()) - 1))];
    const auto specs = ObjectSpec::all();
    const QStringList effectNames =
        tl({"模仿者", "阴影", "我是僵尸", "灰烬", "魅惑", "冰冻", "高亮", "半透明"});
    const QStringList websiteCodes = tl({"0", "1", "1000", "0011dropshadow", "0000black", "0101010"});

    QStringList seedList;
    // The index runs from 0 to 101, so the catalogue must have at least 102 entries. Repeats are
    // allowed in the slots, and zero to ten of them stay within the reader's limit.
    for (int i = pick(0, 10); i > 0; --i) seedList.append(specs[static_cast<std::size_t>(pick(0, 101))].id);
    std::set<int> imitater;
    // The check for an empty list comes first because pick(0, -1) would break the precondition of
    // the distribution, and because an index without a slot makes the Formation constructor throw.
    if (!seedList.isEmpty() && pick(0, 1)) imitater.insert(pick(0, static_cast<int>(seedList.size()) - 1));

    QList<Piece> pieces;
    for (int i = pick(0, 40); i > 0; --i) {
        const ObjectSpec& spec = specs[static_cast<std::size_t>(pick(0, 101))];
        QStringList effects;
        for (int e = pick(0, 3); e > 0; --e) effects.append(effectNames[pick(0, 7)]);
        std::optional<QStringList> fields;
        // One piece in three gets website fields: six fixed ones and up to five decimals such as
        // "-12.5", so between the shortest and the longest list that the reader takes.
        if (pick(0, 2) == 0) {
            fields = tl({"1e", "2", "3", "0", "0", "0"});
            for (int extra = pick(0, 5); extra > 0; --extra)
                fields->append(QString::number(pick(-500, 500)) + ".5");
        }
        std::optional<bool> asleep;
        // Unset, true and false all occur, so both the default sleep of a type and a forced state
        // go through the round trip.
        if (pick(0, 2) > 0) asleep = pick(0, 1) == 1;
        std::optional<double> opacity;
        if (pick(0, 1)) opacity = pick(0, 20) / 20.0;
        std::optional<int> frameRow;
        if (pick(0, 1)) frameRow = pick(0, 32);
        // The running number makes ids unique, which the reader insists on, and the added
        // character covers ids outside ASCII. The column stops at 9 minus the width, 7 for a cob,
        // so no piece leaves the board. Evaluation in braces goes from left to right, so the order
        // of the random draws is fixed.
        pieces.append(Piece({.id = QStringLiteral("id-%1-").arg(i) + QString(QChar(0x4E00 + pick(0, 50))),
                             .type = spec.id,
                             .row = pick(0, map.rows - 1),
                             .col = pick(0, 9 - spec.width),
                             .layer = pick(-1000, 1000),
                             .scale = pick(25, 300) / 100.0,
                             .opacity = opacity,
                             .frameRow = frameRow,
                             .frameCol = pick(0, 32),
                             .websiteEffects = websiteCodes[pick(0, 5)],
                             .websiteFields = fields,
                             .asleep = asleep,
                             .flipped = pick(0, 1) == 1,
                             .flippedVertical = pick(0, 1) == 1,
                             .effects = effects,
                             .appearance = pick(0, 1) ? t("默认") : t("轮廓")}));
    }
    DisplaySwitches display;
    for (const QString& key : DisplaySwitches::knownKeys()) {
        // A known key is passed over about one time in four, so the round trip also sees switches
        // that were never set here.
        if (pick(0, 3)) display = display.with(key, pick(0, 1) == 1);
    }
    return Formation({.mapId = map.id,
                      .sunValue = pick(0, 99999999),
                      .fogColumns = pick(0, 10),
                      .seedSlots = seedList,
                      .imitaterSeedSlots = imitater,
                      .pieces = pieces,
                      .display = display});
}

TEST(FormationJson, RoundTripProperty) {
    // The fixed seed makes a failure repeatable with the same standard library; the round number
    // in the message tells which formation it was.
    std::mt19937 rng(20261231);
    for (int round = 0; round < 300; ++round) {
        const Formation f = randomFormation(rng);
        // Text is compared first, since a writer and reader that agree must give the same bytes
        // again. The checks after it look at the values themselves, which equal text alone would
        // not explain.
        const std::string text = writeJson(f.toJson());
        const Formation back = Formation::fromJson(readJson(text, QStringLiteral("x")));
        ASSERT_EQ(writeJson(back.toJson()), text) << "round " << round;
        ASSERT_EQ(back.objects().size(), f.objects().size());
        for (qsizetype i = 0; i < f.objects().size(); ++i) {
            const Piece& a = f.objects()[i];
            const Piece& b = back.objects()[i];
            ASSERT_EQ(b.asleep(), a.asleep());
            ASSERT_EQ(b.websiteFields(), a.websiteFields());
            ASSERT_EQ(b.opacity(), a.opacity());
            // Writing sorts the effects and reading normalises them, so the order may differ from
            // the original. For 高亮, 模仿者 the file holds 模仿者, 高亮, and reading moves the exclusive
            // 模仿者 back to the end.
            QStringList sorted = a.effects();
            std::sort(sorted.begin(), sorted.end());
            // Sorted, then normalised again: the one exclusive effect goes last.
            ASSERT_EQ(b.effects(), Piece::normalizeEffects(sorted));
        }
        ASSERT_EQ(back.display(), f.display());
    }
}

TEST(NewId, FormFromInjectedSources) {
    // The clock and the random source are passed in, so the id is predictable: the microseconds in
    // base 36, a dash, then the random number in base 36. 2147483646 becomes "zik0zi".
    const IdSource fixed{.nowMicros = [] { return std::int64_t{1767139200000000}; },
                         .random = [] { return std::uint32_t{2147483646}; }};
    EXPECT_EQ(newId(fixed), u"heecjhhxc0-zik0zi");
    // Zero still gives one digit on either side, and neither part is padded to a fixed length.
    const IdSource zero{.nowMicros = [] { return std::int64_t{0}; },
                        .random = [] { return std::uint32_t{0}; }};
    EXPECT_EQ(newId(zero), u"0-0");

    // Ten base-36 digits cover values from 36^9, about 1.0e14, to just under 36^10, about 3.7e15;
    // the clock value 1767139200000000 above lies inside. Six digits reach 2176782335, which is
    // enough for the random value used above.
    const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-z]{10}-[0-9a-z]{1,6}")));
    const QString a = newId();
    const QString b = newId();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    // Two calls in a row may fall within the same microsecond, in which case the random part has
    // to tell the ids apart.
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace nuv
