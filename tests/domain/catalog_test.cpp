/*
 * Pins the built-in tables of placeable objects and board maps: their sizes, their order, sample
 * rows and the behaviour of the lookups into them. Lookups by id must return the table's own row,
 * which is checked by comparing addresses. An unknown id throws a FormatError ending in the id as
 * given, whereas an index out of range yields null and a map without a scene yields an empty
 * optional. Adding, removing or moving a row means updating the counts and the order list here.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "domain/errors.h"
#include "domain/original_catalog.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

TEST(ObjectCatalog, SizesCategoriesAndUniqueIds) {
    const auto all = ObjectSpec::all();
    ASSERT_EQ(all.size(), 102u);
    EXPECT_EQ(all.front().id, u"lily");
    EXPECT_EQ(all.back().id, u"explosion");
    // The four categories add up to the whole table, 48 + 30 + 14 + 10 = 102, so a row with a
    // mistyped category would make one of these counts fall short.
    EXPECT_EQ(ObjectSpec::inCategory(QStringLiteral("植物")).size(), 48);
    EXPECT_EQ(ObjectSpec::inCategory(QStringLiteral("僵尸")).size(), 30);
    EXPECT_EQ(ObjectSpec::inCategory(QStringLiteral("物品")).size(), 14);
    EXPECT_EQ(ObjectSpec::inCategory(QStringLiteral("特效")).size(), 10);
    QSet<QString> ids;
    for (const ObjectSpec& spec : all) {
        ids.insert(spec.id);
        // The cob is the one object two columns wide.
        EXPECT_EQ(spec.width, spec.id == u"cob" ? 2 : 1) << spec.id.toStdString();
        // The top byte must be set in every colour: 0xFF63AB58 >> 24 gives 0xFF. A colour entered
        // with six digits would give 0.
        EXPECT_EQ(spec.color >> 24, 0xFFu) << spec.id.toStdString();
        // Compares addresses, so byId has to hand out a reference into the table and not a copy; a
        // duplicate id would also fail, as one of its two rows could not be found.
        EXPECT_EQ(&ObjectSpec::byId(spec.id), &spec);
    }
    EXPECT_EQ(ids.size(), 102);
    // Two entries share a display name but not an identifier.
    EXPECT_EQ(ObjectSpec::byId(QStringLiteral("Ice")).name,
              ObjectSpec::byId(QStringLiteral("iceTrail")).name);
}

TEST(ObjectCatalog, Entries) {
    struct Case {
        const char* id;
        const char16_t* name;
        const char16_t* category;
        int layer;
        int width;
        std::uint32_t color;
    };
    // Layers can be negative: crater has -1 and iceTrail -2, below the lily's 0. Several ids
    // differ only slightly, such as ice, Ice, Ice1 and iceTrail, and each has its own row.
    const Case cases[] = {
        {"lily", u"睡莲", u"植物", 0, 1, 0xFF63AB58},
        {"pumpkin", u"南瓜头", u"植物", 20, 1, 0xFFDF8A39},
        {"coffee", u"咖啡豆", u"植物", 30, 1, 0xFF8E6545},
        {"cob", u"玉米加农炮", u"植物", 10, 2, 0xFFD7BC55},
        {"ice", u"寒冰菇", u"植物", 10, 1, 0xFFB1D9E6},
        {"marigold", u"金盏花", u"植物", 10, 1, 0xFF83AF69},
        {"gargantuar", u"巨人僵尸", u"僵尸", 40, 1, 0xFF748169},
        {"ladderZombie", u"扶梯僵尸", u"僵尸", 40, 1, 0xFF8F9C7B},
        {"ladder", u"梯子", u"物品", 25, 1, 0xFFC5AA7E},
        {"crater", u"弹坑", u"物品", -1, 1, 0xFF766D5D},
        {"Spotlight", u"舞台灯光", u"僵尸", 40, 1, 0xFF8F9C7B},
        {"Ice", u"冰道", u"物品", 5, 1, 0xFF8F9C7B},
        {"Ice1", u"冰道边缘", u"特效", 50, 1, 0xFF8F9C7B},
        {"sun", u"阳光", u"特效", 50, 1, 0xFFFFD664},
        {"iceTrail", u"冰道", u"特效", -2, 1, 0xFFB3DFEB},
        {"explosion", u"爆炸标记", u"特效", 50, 1, 0xFFEF9057},
    };
    for (const Case& c : cases) {
        // Adds the id to any failure in this pass of the loop, which the plain comparisons would
        // not show.
        SCOPED_TRACE(c.id);
        const ObjectSpec& spec = ObjectSpec::byId(QString::fromLatin1(c.id));
        EXPECT_EQ(spec.name, QString::fromUtf16(c.name));
        EXPECT_EQ(spec.category, QString::fromUtf16(c.category));
        EXPECT_EQ(spec.layer, c.layer);
        EXPECT_EQ(spec.width, c.width);
        EXPECT_EQ(spec.color, c.color);
    }
}

TEST(ObjectCatalog, LookupIsCaseSensitiveAndExact) {
    // Near misses of real ids: other case, a trailing space, a mere prefix and the empty text.
    // Lookup must neither trim, fold case nor complete them.
    for (const char* id : {"Pea", "PEA", "pea ", "", "lad", "ladderzombie", "ICE", "icetrail"}) {
        const QString text = QString::fromLatin1(id);
        // The message carries the text exactly as asked, so "pea " keeps its space. For the same
        // ids contains answers false instead of throwing.
        EXPECT_EQ(formatErrorOf([&] { ObjectSpec::byId(text); }), QStringLiteral("未知对象：") + text);
        EXPECT_FALSE(ObjectSpec::contains(text));
    }
    // Folding case would merge ice, a plant, with Ice, an item.
    EXPECT_EQ(ObjectSpec::byId(QStringLiteral("ice")).category, u"植物");
    EXPECT_EQ(ObjectSpec::byId(QStringLiteral("Ice")).category, u"物品");
    EXPECT_EQ(ObjectSpec::byId(QStringLiteral("ladder")).category, u"物品");
    EXPECT_EQ(ObjectSpec::byId(QStringLiteral("ladderZombie")).category, u"僵尸");
}

TEST(BoardMaps, Table) {
    const auto all = BoardMap::all();
    ASSERT_EQ(all.size(), 26u);
    // The position in this list must equal websiteIndex, so a map inserted in the middle would
    // shift the index of each one after it. New maps belong at the end if existing indexes are to
    // stay valid.
    const char* order[] = {"pool",
                           "fog",
                           "day",
                           "night",
                           "roof",
                           "moonRoof",
                           "day6",
                           "night6",
                           "roof6",
                           "moonRoof6",
                           "highland",
                           "day3",
                           "night3",
                           "day1",
                           "night1",
                           "barren",
                           "barrenNight",
                           "greenhouse",
                           "mushroomGarden",
                           "aquarium",
                           "allWater",
                           "flood",
                           "reversal",
                           "fogShimmer",
                           "mushroomGardenRestricted",
                           "greenhouseRestricted"};
    QSet<QString> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const BoardMap& map = all[i];
        SCOPED_TRACE(map.id.toStdString());
        EXPECT_EQ(map.id, QString::fromLatin1(order[i]));
        EXPECT_EQ(map.websiteIndex, static_cast<int>(i));
        EXPECT_EQ(BoardMap::atIndex(static_cast<int>(i)), &map);
        EXPECT_EQ(map.columns, 9);
        EXPECT_TRUE(map.rows == 5 || map.rows == 6);
        // The original maps occupy the first six places, pool to moonRoof.
        EXPECT_EQ(map.isOriginal, i < 6);
        EXPECT_EQ(&BoardMap::byId(map.id), &map);
        // Three maps alone list water rows. The others, flood and aquarium included, must have an
        // empty list, so water cannot be inferred from an id.
        const bool poolLanes = map.id == u"pool" || map.id == u"fog" || map.id == u"fogShimmer";
        EXPECT_EQ(map.waterRows, poolLanes ? QList<int>({2, 3}) : QList<int>());
        ids.insert(map.id);
    }
    EXPECT_EQ(ids.size(), 26);
    // Both ends of the range are probed: 26 is the first index past the last map.
    EXPECT_EQ(BoardMap::atIndex(-1), nullptr);
    EXPECT_EQ(BoardMap::atIndex(26), nullptr);
}

TEST(BoardMaps, Entries) {
    const BoardMap& pool = BoardMap::byId(QStringLiteral("pool"));
    EXPECT_EQ(pool.name, u"白天泳池");
    EXPECT_EQ(pool.rows, 6);
    EXPECT_FALSE(pool.isRoof);
    EXPECT_EQ(pool.background, u"background3.png");
    // An unset optional is distinct from a list of rows: pool has no value at all, while night1
    // further down holds just row 2.
    EXPECT_FALSE(pool.soddedRows.has_value());

    const BoardMap& roof = BoardMap::byId(QStringLiteral("roof"));
    EXPECT_EQ(roof.rows, 5);
    EXPECT_TRUE(roof.isRoof);
    EXPECT_EQ(roof.background, u"background5.jpg");

    int roofs = 0;
    for (const BoardMap& map : BoardMap::all()) roofs += map.isRoof ? 1 : 0;
    EXPECT_EQ(roofs, 4);  // roof, moonRoof, roof6, moonRoof6

    EXPECT_EQ(BoardMap::byId(QStringLiteral("day3")).soddedRows, QList<int>({1, 2, 3}));
    EXPECT_EQ(BoardMap::byId(QStringLiteral("night1")).soddedRows, QList<int>({2}));
    EXPECT_EQ(BoardMap::byId(QStringLiteral("moonRoof")).background, u"background6boss.jpg");
    EXPECT_EQ(BoardMap::byId(QStringLiteral("greenhouseRestricted")).name, u"订制温室花园(中间列不能种植)");
    EXPECT_EQ(BoardMap::byId(QStringLiteral("allWater")).rows, 6);
    EXPECT_TRUE(BoardMap::byId(QStringLiteral("allWater")).waterRows.isEmpty());

    // Map ids follow the same exact, case-sensitive matching as object ids.
    for (const char* id : {"moon", "Pool", "", "moonroof"}) {
        const QString text = QString::fromLatin1(id);
        EXPECT_EQ(formatErrorOf([&] { BoardMap::byId(text); }), QStringLiteral("未知地图：") + text);
    }
}

TEST(BoardMaps, Scenes) {
    // Scene numbers follow their own order, not the map table's: day is scene 0 but map index 2,
    // and pool is scene 2 but map index 0. Casting one number to the other would pick the wrong
    // board.
    const char* ids[] = {"day", "night", "pool", "fog", "roof", "moonRoof"};
    for (int n = 0; n < 6; ++n) {
        const auto scene = static_cast<OriginalScene>(n);
        EXPECT_EQ(sceneMapId(scene), QString::fromLatin1(ids[n]));
        EXPECT_EQ(sceneOfMap(QString::fromLatin1(ids[n])), scene);
        EXPECT_TRUE(BoardMap::byId(sceneMapId(scene)).isOriginal);
    }
    // A known map outside the six scenes gives an empty optional, not an error.
    EXPECT_FALSE(sceneOfMap(QStringLiteral("day6")).has_value());
}

}  // namespace
}  // namespace nuv
