/*
 * Exercises FormationFormatter, which rewrites a formation so that a chosen format can hold it.
 * The tables pin its building blocks: originalMap picks the target scene, slot sorts an object
 * into a layer of a cell, and conflicts decides whether two objects can share the board. The later
 * cases run format() as a whole, where objects that do not fit are dropped, later ones displace
 * earlier ones, and sleep and appearance are settled. A seeded random run ends the set by checking
 * the promise that ties this to FormationExchange: formatted output has no export issues and
 * encodes without throwing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "domain/formation_exchange.h"
#include "domain/formation_formatter.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// Gives a piece a short id so that a case can say which one survived. Only type, cell and layer
// are carried over; scale, effects, sleep and the rest go back to their defaults, so it suits the
// overlap cases and not those about appearance.
Piece withId(const char* id, Piece piece) {
    PieceArgs args;
    args.id = QString::fromLatin1(id);
    args.type = piece.type();
    args.row = piece.row();
    args.col = piece.col();
    args.layer = piece.layer();
    return Piece(std::move(args));
}

// Lists ids in document order, so comparing the result checks the order of the kept pieces as well
// as which ones they are. Pieces from makePiece have ids of the form "pea-4-0", that is type, row
// and column.
QStringList idsOf(const Formation& f) {
    QStringList ids;
    for (const Piece& p : f.objects()) ids.append(p.id());
    return ids;
}

constexpr auto kToolkit = FormationFormat::Toolkit;
constexpr auto kWebsite = FormationFormat::Website;

TEST(FormationFormatter, ProjectReturnsTheSameFormation) {
    FormationArgs args;
    args.mapId = QStringLiteral("highland");
    args.sunValue = 5;
    args.pieces = {makePiece("zombie", 5, 8, [](PieceArgs& a) { a.scale = 3; })};
    const Formation f(args);
    // Project asks for no change at all: neither the unusual sun value nor the scale of 3 is
    // reset.
    EXPECT_EQ(FormationFormatter::format(f, FormationFormat::Project), f);
}

TEST(FormationFormatter, OriginalMapOfEveryMap) {
    // Variants fold back to the scene they resemble, for example "aquarium" to "pool" and "night6"
    // to "night". A name that is no known map, such as "moon", ends at "day" and does not throw.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"pool", "pool"},
        {"fog", "fog"},
        {"day", "day"},
        {"night", "night"},
        {"roof", "roof"},
        {"moonRoof", "moonRoof"},
        {"day6", "day"},
        {"night6", "night"},
        {"roof6", "roof"},
        {"moonRoof6", "moonRoof"},
        {"highland", "day"},
        {"day3", "day"},
        {"night3", "night"},
        {"day1", "day"},
        {"night1", "night"},
        {"barren", "day"},
        {"barrenNight", "night"},
        {"greenhouse", "day"},
        {"mushroomGarden", "night"},
        {"aquarium", "pool"},
        {"allWater", "pool"},
        {"flood", "pool"},
        {"reversal", "pool"},
        {"fogShimmer", "fog"},
        {"mushroomGardenRestricted", "night"},
        {"greenhouseRestricted", "day"},
        {"nightmare", "night"},
        {"moon", "day"},
        {"", "day"},
    };
    // Stops the test once there are more maps than rows in the table, so a new map calls for a new
    // row. It is a lower bound because the table also holds names that are no map, such as "moon".
    ASSERT_GE(cases.size(), BoardMap::all().size());
    for (const auto& [map, scene] : cases) {
        EXPECT_EQ(FormationFormatter::originalMap(QLatin1String(map)), QLatin1String(scene)) << map;
    }
}

TEST(FormationFormatter, SlotTable) {
    struct Case {
        const char* type;
        const char* toolkit;
        const char* website;
    };
    // The formats differ in two ways. Toolkit puts a grave in the same "base" slot as lily and
    // pot, and it files zombies, craters and the other scene objects under "main" with the plants,
    // while Website gives them slots of their own. Names are matched whole: "ScaryPot" has its own
    // Website slot, yet "ScaryPot_back" is "main".
    const std::vector<Case> cases = {
        {"lily", "base", "base"},
        {"pot", "base", "base"},
        {"grave", "base", "grave"},
        {"pumpkin", "pumpkin", "pumpkin"},
        {"coffee", "coffee", "coffee"},
        {"ladder", "ladder", "ladder"},
        {"rake", "rake", "rake"},
        {"zombie", "main", "zombie"},
        {"Spotlight", "main", "zombie"},
        {"Stripe", "main", "Stripe"},
        {"crater", "main", "crater"},
        {"ScaryPot", "main", "ScaryPot"},
        {"SnowFlakes", "main", "SnowFlakes"},
        {"BungeeTarget", "main", "BungeeTarget"},
        {"Ice", "main", "Ice"},
        {"pea", "main", "main"},
        {"cob", "main", "main"},
        {"ScaryPot_back", "main", "main"},
        {"Lawnmower", "main", "main"},
        {"sun", "main", "main"},
    };
    for (const Case& c : cases) {
        const Piece p = makePiece(c.type, 0, 0);
        // The second argument selects the rule set: true for Toolkit, false for Website.
        EXPECT_EQ(FormationFormatter::slot(p, true), QLatin1String(c.toolkit)) << c.type;
        EXPECT_EQ(FormationFormatter::slot(p, false), QLatin1String(c.website)) << c.type;
    }
}

TEST(FormationFormatter, ConflictTable) {
    struct Case {
        const char* name;
        Piece existing;
        Piece added;
        bool toolkit;
        bool website;
    };
    // Two objects clash when they share a slot and a cell, with two additions. A cob covers its
    // own column and the next one, and clashes with a pumpkin there despite the different slots:
    // at column 3 it covers 3 and 4, so a pumpkin at 4 clashes and one at 5 does not. In Toolkit,
    // two rakes clash even on different rows. Crater and pea clash only in Toolkit, where both are
    // "main".
    const std::vector<Case> cases = {
        {"two peas on one cell", makePiece("pea", 1, 1), makePiece("pea", 1, 1), true, true},
        {"pea and pumpkin", makePiece("pea", 1, 1), makePiece("pumpkin", 1, 1), false, false},
        {"pea and lily", makePiece("lily", 1, 1), makePiece("pea", 1, 1), false, false},
        {"other row", makePiece("pea", 1, 1), makePiece("pea", 2, 1), false, false},
        {"next column", makePiece("pea", 1, 1), makePiece("pea", 1, 2), false, false},
        {"cob covers the cell to its right", makePiece("cob", 1, 1), makePiece("pea", 1, 2), true, true},
        {"cob left of the piece's column", makePiece("pea", 1, 1), makePiece("cob", 1, 0), true, true},
        {"cob and pumpkin on its right cell", makePiece("cob", 1, 3), makePiece("pumpkin", 1, 4), true, true},
        {"pumpkin then cob", makePiece("pumpkin", 1, 4), makePiece("cob", 1, 3), true, true},
        {"cob and pumpkin beyond it", makePiece("cob", 1, 3), makePiece("pumpkin", 1, 5), false, false},
        {"two rakes anywhere", makePiece("rake", 0, 7), makePiece("rake", 4, 7), true, false},
        {"two rakes on one cell", makePiece("rake", 0, 7), makePiece("rake", 0, 7), true, true},
        {"two zombies", makePiece("zombie", 2, 2), makePiece("cone", 2, 2), true, true},
        {"zombie and grave", makePiece("zombie", 2, 2), makePiece("grave", 2, 2), false, false},
        {"grave and lily", makePiece("grave", 2, 2), makePiece("lily", 2, 2), true, false},
        {"crater and pea", makePiece("crater", 2, 2), makePiece("pea", 2, 2), true, false},
        {"crater and stripe", makePiece("crater", 2, 2), makePiece("Stripe", 2, 2), true, false},
        {"two craters", makePiece("crater", 2, 2), makePiece("crater", 2, 2), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormationFormatter::conflicts(c.existing, c.added, true), c.toolkit)
            << c.name << " (toolkit)";
        EXPECT_EQ(FormationFormatter::conflicts(c.existing, c.added, false), c.website)
            << c.name << " (website)";
    }
}

TEST(FormationFormatter, TargetMapAndRows) {
    // "night" has five rows, so moving to it from the six-row "night6" loses both objects on row
    // 5, which leaves the pea on row 4. Website knows "night6" itself and keeps all three.
    const Formation night6 =
        onMap("night6", {makePiece("pea", 4, 0), makePiece("pea", 5, 0), makePiece("zombie", 5, 3)});
    const Formation toolkit = FormationFormatter::format(night6, kToolkit);
    EXPECT_EQ(toolkit.mapId(), QStringLiteral("night"));
    EXPECT_EQ(idsOf(toolkit), QStringList{QStringLiteral("pea-4-0")});
    const Formation website = FormationFormatter::format(night6, kWebsite);
    EXPECT_EQ(website.mapId(), QStringLiteral("night6"));
    EXPECT_EQ(website.objects().size(), 3);

    // Toolkit replaces a variant with its original scene, while Website keeps the variant. A name
    // unknown to both, such as "nowhere", becomes "day" even for Website.
    EXPECT_EQ(FormationFormatter::format(onMap("greenhouse", {}), kToolkit).mapId(), QStringLiteral("day"));
    EXPECT_EQ(FormationFormatter::format(onMap("flood", {}), kToolkit).mapId(), QStringLiteral("pool"));
    EXPECT_EQ(FormationFormatter::format(onMap("flood", {}), kWebsite).mapId(), QStringLiteral("flood"));
    EXPECT_EQ(FormationFormatter::format(onMap("nowhere", {}), kWebsite).mapId(), QStringLiteral("day"));
}

TEST(FormationFormatter, OutOfBoardAndOutOfVocabularyObjectsAreSkipped) {
    // A cob at column 8 would need column 9, which is off the board, while one at column 7 covers
    // 7 and 8 and stays. The "ducky" and the "Lawnmower" go in both formats; the zombie and the
    // crater go only for Toolkit.
    const Formation f =
        onMap("day", {makePiece("cob", 0, 8), makePiece("cob", 0, 7), makePiece("pea", -1, 0),
                      makePiece("pea", 1, -1), makePiece("pea", 1, 9), makePiece("ducky", 2, 2),
                      makePiece("Lawnmower", 3, 0), makePiece("zombie", 4, 4), makePiece("crater", 3, 3)});
    EXPECT_EQ(idsOf(FormationFormatter::format(f, kToolkit)), QStringList{QStringLiteral("cob-0-7")});
    EXPECT_EQ(
        idsOf(FormationFormatter::format(f, kWebsite)),
        (QStringList{QStringLiteral("cob-0-7"), QStringLiteral("zombie-4-4"), QStringLiteral("crater-3-3")}));
}

TEST(FormationFormatter, LaterObjectsWinOverlaps) {
    struct Case {
        const char* name;
        FormationFormat format;
        QList<Piece> pieces;
        QStringList kept;
    };
    // An object is displaced only by a later one that conflicts with it, and the others keep their
    // order. In the case of three, "snow" at c removes the pea at a because both are "main", while
    // the pot at b is "base" and stays, which leaves b and c. Some Toolkit pieces vanish without
    // any rival: a rake in column 6, and zombies.
    const std::vector<Case> cases = {
        {"two peas",
         kToolkit,
         {withId("a", makePiece("pea", 1, 1)), withId("b", makePiece("pea", 1, 1))},
         {"b"}},
        {"pea and pumpkin",
         kWebsite,
         {withId("a", makePiece("pea", 1, 1)), withId("b", makePiece("pumpkin", 1, 1))},
         {"a", "b"}},
        {"cob then pumpkin",
         kToolkit,
         {withId("a", makePiece("cob", 1, 3)), withId("b", makePiece("pumpkin", 1, 4))},
         {"b"}},
        {"pumpkin then cob",
         kWebsite,
         {withId("a", makePiece("pumpkin", 1, 4)), withId("b", makePiece("cob", 1, 3))},
         {"b"}},
        {"two rakes",
         kToolkit,
         {withId("a", makePiece("rake", 0, 7)), withId("b", makePiece("rake", 3, 7))},
         {"b"}},
        {"rake in column 6", kToolkit, {withId("a", makePiece("rake", 0, 6))}, {}},
        {"two zombies",
         kWebsite,
         {withId("a", makePiece("zombie", 2, 2)), withId("b", makePiece("flag", 2, 2))},
         {"b"}},
        {"zombie and grave",
         kWebsite,
         {withId("a", makePiece("zombie", 2, 2)), withId("b", makePiece("grave", 2, 2))},
         {"a", "b"}},
        {"zombies for toolkit",
         kToolkit,
         {withId("a", makePiece("zombie", 2, 2)), withId("b", makePiece("imp", 3, 2))},
         {}},
        {"the earlier of three survives when not displaced",
         kToolkit,
         {withId("a", makePiece("pea", 1, 1)), withId("b", makePiece("pot", 1, 1)),
          withId("c", makePiece("snow", 1, 1))},
         {"b", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(FormationFormatter::format(onMap("day", c.pieces), c.format)), c.kept) << c.name;
    }
    // Rakes on the water rows of a pool scene have no place in a toolkit code.
    EXPECT_EQ(idsOf(FormationFormatter::format(
                  onMap("pool", {makePiece("rake", 2, 7), makePiece("rake", 4, 7)}), kToolkit)),
              QStringList{QStringLiteral("rake-4-7")});
}

TEST(FormationFormatter, SleepSettlesAsTheGameWould) {
    // The flag is set on a mushroom and on a pea, because the formatter treats them differently.
    const auto asleep = [](PieceArgs& a) { a.asleep = true; };
    const Formation night = onMap("night", {makePiece("puff", 0, 0, asleep), makePiece("pea", 0, 1, asleep)});
    const Formation day = onMap("day", {makePiece("puff", 0, 0, asleep), makePiece("pea", 0, 1, asleep)});

    // Toolkit ignores the sleep stored in the document and derives it from the scene. The same
    // sleeping puff wakes at night, on frame row 1, and sleeps by day, on frame row 0.
    const Formation toolkitNight = FormationFormatter::format(night, kToolkit);
    EXPECT_FALSE(toolkitNight.objects()[0].asleep());
    EXPECT_EQ(toolkitNight.objects()[0].frameRow(), 1);
    const Formation toolkitDay = FormationFormatter::format(day, kToolkit);
    EXPECT_TRUE(toolkitDay.objects()[0].asleep());
    EXPECT_EQ(toolkitDay.objects()[0].frameRow(), 0);
    // A pea is no sleeping mushroom, so its flag is cleared on both scenes and its frame row stays
    // 0.
    for (const Formation& f : {toolkitNight, toolkitDay}) {
        EXPECT_FALSE(f.objects()[1].asleep());
        EXPECT_EQ(f.objects()[1].frameRow(), 0);
    }

    // The web designer code keeps a mushroom's sleep but cannot hold any other object's.
    const Formation website = FormationFormatter::format(night, kWebsite);
    // Website does not consult the scene: a puff put to sleep on a night map stays asleep, where
    // Toolkit has just woken it.
    EXPECT_TRUE(website.objects()[0].asleep());
    EXPECT_FALSE(website.objects()[1].asleep());
    EXPECT_TRUE(FormationExchange::exportIssues(website, kWebsite).isEmpty());
}

TEST(FormationFormatter, AppearanceIsResetToWhatTheFormatHolds) {
    // Sets nearly every appearance field away from its default, so that each check below shows
    // either a value the format holds or a reset.
    const auto fancy = [](PieceArgs& a) {
        a.effects = {QStringLiteral("高亮"), QStringLiteral("模仿者")};
        a.scale = 2;
        a.layer = 3;
        a.flipped = true;
        a.flippedVertical = true;
        a.frameCol = 2;
        a.appearance = QStringLiteral("轮廓");
        a.websiteFields = QStringList{"0", "1", "1", "0", "0", "0", "0", "10", "20"};
    };
    // The last two pieces differ only in how opacity is treated: 0.5 is the value the translucent
    // effect gives, and 0.7 is not.
    const Formation f = onMap("day", {makePiece("pea", 0, 0, fancy), makePiece("grave", 1, 0, fancy),
                                      makePiece("zombie", 2, 0, [](PieceArgs& a) { a.opacity = 0.5; }),
                                      makePiece("cone", 3, 0, [](PieceArgs& a) { a.opacity = 0.7; })});
    const Formation website = FormationFormatter::format(f, kWebsite);
    const Piece& pea = website.objects()[0];
    EXPECT_EQ(pea.effects(), (QStringList{QStringLiteral("高亮"), QStringLiteral("模仿者")}));
    // The effect code is worked out again from the kept effects, here "0001imitater", so the code
    // and the effect list cannot disagree.
    EXPECT_EQ(pea.websiteEffects(), Piece::encodeWebsiteEffects(pea.effects()));
    EXPECT_TRUE(pea.flipped());
    EXPECT_FALSE(pea.flippedVertical());
    // Scale 2 and layer 3 have no place in the code and go back to 1.0 and to 10, the layer of a
    // pea. The flip and frame column 2 are kept because the Website code holds them.
    EXPECT_EQ(pea.scale(), 1.0);
    EXPECT_EQ(pea.layer(), 10);
    EXPECT_EQ(pea.frameCol(), 2);
    EXPECT_EQ(pea.appearance(), QStringLiteral("默认"));
    EXPECT_FALSE(pea.websiteFields().has_value());
    // 0.5 survives as translucency, while 0.7 becomes fully opaque and is not rounded to the
    // nearest value the code can hold.
    EXPECT_EQ(website.objects()[2].opacity(), 0.5);
    EXPECT_EQ(website.objects()[3].opacity(), 1.0);

    const Formation toolkit = FormationFormatter::format(f, kToolkit);
    // Of the two effects only 模仿者 remains for Toolkit; the highlight, the flip and the frame
    // column are dropped.
    EXPECT_EQ(toolkit.objects()[0].effects(), QStringList{QStringLiteral("模仿者")});
    EXPECT_FALSE(toolkit.objects()[0].flipped());
    EXPECT_EQ(toolkit.objects()[0].frameCol(), 0);
    EXPECT_TRUE(toolkit.objects()[1].effects().isEmpty()) << "a grave cannot be an imitater";
    // Four pieces went in; the zombie and the cone are gone because Toolkit takes no zombies.
    EXPECT_EQ(toolkit.objects().size(), 2);
}

TEST(FormationFormatter, EverythingButThePiecesAndMapTakesDefaults) {
    FormationArgs args;
    args.mapId = QStringLiteral("roof");
    args.sunValue = 8000;
    args.fogColumns = 4;
    args.seedSlots = {QStringLiteral("pea")};
    args.imitaterSeedSlots = {0};
    args.display = DisplaySwitches{{QStringLiteral("坐标"), true}};
    args.pieces = {makePiece("pot", 0, 0)};
    const Formation f(args);
    for (FormationFormat format : {kToolkit, kWebsite}) {
        FormationArgs expected;
        expected.mapId = QStringLiteral("roof");
        // The pieces are taken from the result itself, so the comparison below is about the rest:
        // sun, fog, slots and display must equal what a fresh FormationArgs gives.
        expected.pieces = FormationFormatter::format(f, format).objects();
        EXPECT_EQ(FormationFormatter::format(f, format), Formation(expected));
        // Keeps the comparison above from passing on an emptied board: the pot must still be
        // there.
        EXPECT_EQ(expected.pieces.size(), 1);
    }
}

// Whatever the formation, its formatted form can be written in the format it was formatted for.
TEST(FormationFormatter, FormattedFormationsHaveNoExportIssues) {
    // The seed is fixed, so a failing round can be run again. The engine's sequence is set by the
    // C++ standard, and taking a remainder avoids the library distributions, whose results may
    // differ between platforms.
    std::mt19937 random(20261231);
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero, so the lists it indexes
    // must not be empty.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    const auto catalogue = ObjectSpec::all();
    const auto maps = BoardMap::all();
    const QStringList effectNames = {"模仿者", "阴影", "我是僵尸", "灰烬", "魅惑",
                                     "冰冻",   "高亮", "半透明",   "发光"};
    for (int round = 0; round < 400; ++round) {
        FormationArgs args;
        // About one round in twenty uses a map that does not exist, which covers the fallback
        // scene.
        args.mapId = pick(20) == 0 ? QStringLiteral("unknownMap")
                                   : maps[static_cast<std::size_t>(pick(static_cast<int>(maps.size())))].id;
        args.sunValue = pick(3) == 0 ? 9990 : pick(100000);
        args.fogColumns = pick(3);
        if (pick(2) == 0) args.seedSlots = {QStringLiteral("pea")};
        // Up to 79 pieces on a small board make overlaps common, which is what puts the
        // displacement rules to work.
        const int count = pick(80);
        for (int i = 0; i < count; ++i) {
            PieceArgs p;
            p.id = QString::number(i);
            p.type = pick(30) == 0
                         ? QStringLiteral("nonsense")
                         : catalogue[static_cast<std::size_t>(pick(static_cast<int>(catalogue.size())))].id;
            // Rows run from -1 to 6 and, below, columns from -1 to 9, so some pieces lie just
            // outside the board on either side and have to be skipped.
            p.row = pick(8) - 1;
            p.col = pick(11) - 1;
            // contains() is asked before byId() because the type may be "nonsense", which has no
            // entry. One piece in four gets a layer from -50 to 49 in place of its own.
            p.layer = pick(4) == 0 ? pick(100) - 50
                                   : (ObjectSpec::contains(p.type) ? ObjectSpec::byId(p.type).layer : 0);
            if (pick(4) == 0) p.scale = 0.5 + pick(5) * 0.5;
            if (pick(4) == 0) p.opacity = pick(3) * 0.25 + 0.25;
            if (pick(3) == 0) p.frameRow = pick(4);
            if (pick(4) == 0) p.frameCol = pick(3);
            // Leaves the flag unset in about two pieces of three, so the default sleep of a type
            // is covered as well as a forced one.
            if (pick(3) == 0) p.asleep = pick(2) == 0;
            p.flipped = pick(4) == 0;
            p.flippedVertical = pick(8) == 0;
            // pick(4) runs once, as the start value of the countdown, giving zero to three
            // effects. Repeats can occur, and so can 发光, which the JSON reader does not accept.
            for (int e = pick(4); e > 0; --e)
                p.effects.append(effectNames[pick(static_cast<int>(effectNames.size()))]);
            if (pick(6) == 0) p.appearance = QStringLiteral("轮廓");
            if (pick(6) == 0) p.websiteFields = QStringList{"0", "1", "1", "0", "0", "0", "0", "33", "44"};
            args.pieces.append(Piece(std::move(p)));
        }
        const Formation f(args);
        for (FormationFormat format : {kToolkit, kWebsite}) {
            const Formation formatted = FormationFormatter::format(f, format);
            // The check is made on the formatted copy, not on f, whose own issues are expected.
            const QStringList issues = FormationExchange::exportIssues(formatted, format);
            EXPECT_TRUE(issues.isEmpty())
                << "round " << round << " " << formationFormatName(format).toStdString() << ": "
                << issues.join(QStringLiteral(" | ")).toStdString();
            // Ends the run at the first failure, so one broken rule does not print hundreds of
            // messages. Encoding is tried only when the issue list is empty, since encode throws
            // when there are issues.
            if (!issues.isEmpty()) return;
            EXPECT_NO_THROW(FormationExchange::encode(formatted, format));
        }
    }
}

}  // namespace
}  // namespace nuv
