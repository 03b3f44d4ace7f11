/*
 * Tests the rules for what may stand in a cell: which pieces a new one pushes out, which bases are
 * added under it, what ground each map has, and how zombies and filter labels sort the object
 * types. Most tests are tables of short piece texts. parsePiece turns a text into a Piece, the
 * code under test edits a list or answers a question, and describe turns the edited list back into
 * text for an ordered comparison.
 */
#include <gtest/gtest.h>
#include <optional>

#include "domain/errors.h"
#include "domain/object_filter.h"
#include "domain/original_terrain.h"
#include "domain/planting_support.h"
#include "domain/zombie_layout.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

// Needed for the char pointers in the case tables, since QStringLiteral accepts nothing but a
// literal.
QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// "type@row,col" with an optional "+imitater", "^layer" and "#id". Without "#id" the identifier is
// the text itself, or `id` when given (the planted piece is "planted", so "…#planted" lists it).
// Without "^layer" the piece has its catalogue layer.
Piece parsePiece(std::string text, std::string id = {}) {
    if (const auto hash = text.find('#'); hash != std::string::npos) {
        id = text.substr(hash + 1);
        text.erase(hash);
    }
    // Runs after "#" is cut off but before "^" is, so "zombie@1,1^41" gets the identifier
    // "zombie@1,1^41" with its layer still in it. An identifier written after "#" has already
    // replaced the argument by now.
    if (id.empty()) id = text;
    std::optional<int> layer;
    if (const auto caret = text.find('^'); caret != std::string::npos) {
        layer = std::stoi(text.substr(caret + 1));
        text.erase(caret);
    }
    const auto at = text.find('@');
    const auto comma = text.find(',', at);
    const bool imitater = text.find("+imitater") != std::string::npos;
    const QString type = QString::fromStdString(text.substr(0, at));
    // For "pea@2,4+imitater" the row text is "2" and the column text is "4+imitater"; stoi stops
    // at the "+", so the mark need not be cut off first. value_or evaluates its argument even when
    // a layer was written, so byId is asked about the type either way.
    return Piece({.id = QString::fromStdString(id),
                  .type = type,
                  .row = std::stoi(text.substr(at + 1, comma - at - 1)),
                  .col = std::stoi(text.substr(comma + 1)),
                  .layer = layer.value_or(ObjectSpec::byId(type).layer),
                  .effects = imitater ? QStringList{t("模仿者")} : QStringList{}});
}

QList<Piece> parsePieces(const std::vector<std::string>& texts) {
    QList<Piece> pieces;
    for (const std::string& text : texts) pieces.append(parsePiece(text));
    return pieces;
}

// "type@row,col" of each piece, with "+imitater" and "/frame" marks for what the test looks at.
std::vector<std::string> describe(const QList<Piece>& pieces) {
    // Identifier and layer are left out of the text, which is why a case can start with
    // "zombie@1,1^41" and expect "zombie@1,1". Order is kept, so the comparisons also check the
    // order of the list.
    std::vector<std::string> out;
    for (const Piece& p : pieces) {
        std::string text =
            p.type().toStdString() + "@" + std::to_string(p.row()) + "," + std::to_string(p.col());
        if (p.hasEffect(u"模仿者")) text += "+imitater";
        if (p.frameRow() != 0) text += "/" + std::to_string(p.frameRow());
        out.push_back(text);
    }
    return out;
}

// removeConflicts takes out the pieces that cannot share a cell with the new one. A cob covers its
// own column and the next, and both cells count: cob@0,3 covers columns 3 and 4, so it removes
// cob@0,4 and cob@0,2 and leaves cob@0,6.
TEST(PlantingSupport, RemoveConflicts) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::string planted;
        std::vector<std::string> remaining;
    };
    // The rules are not symmetric, so the order of planting matters. A planted zombie removes a
    // cob, but a planted cob leaves a zombie; a pumpkin removes a cob, but a lily does not.
    // Between zombies, and between items, the layer decides: zombie@1,1^41 outlasts a bucket while
    // cone@1,1 goes, and a planted grave takes the rake but not the ladder.
    const Case cases[] = {
        {"plant keeps base, pumpkin and coffee",
         {"pumpkin@1,2", "coffee@1,2", "lily@1,2", "wallnut@1,2"},
         "pea@1,2",
         {"pumpkin@1,2", "coffee@1,2", "lily@1,2"}},
        {"other rows and columns stay",
         {"wallnut@0,2", "wallnut@1,3", "wallnut@1,1"},
         "pea@1,2",
         {"wallnut@0,2", "wallnut@1,3", "wallnut@1,1"}},
        {"the planted piece itself stays", {"pea@1,2#planted", "wallnut@1,2"}, "pea@1,2", {"pea@1,2"}},
        {"cob clears both cells but bases",
         {"pea@2,3", "pumpkin@2,4", "coffee@2,3", "ladder@2,4", "pot@2,3", "lily@2,4", "pea@2,5", "rake@2,3",
          "zombie@2,3"},
         "cob@2,3",
         {"pot@2,3", "lily@2,4", "pea@2,5", "rake@2,3", "zombie@2,3"}},
        {"cob replaces an overlapping cob", {"cob@0,4", "cob@0,2", "cob@0,6"}, "cob@0,3", {"cob@0,6"}},
        {"zombie removes a cob", {"cob@1,0"}, "zombie@1,1", {}},
        {"zombie replaces a zombie of its layer",
         {"zombie@1,1", "cone@1,1", "pea@1,1", "grave@1,1"},
         "bucket@1,1",
         {"pea@1,1", "grave@1,1"}},
        {"item replaces an item of the same layer only",
         {"grave@0,0", "rake@0,0", "ladder@0,0", "crater@0,0"},
         "grave@0,0",
         {"ladder@0,0", "crater@0,0"}},
        {"effect stays under an item", {"sun@0,0"}, "grave@0,0", {"sun@0,0"}},
        {"zombie on another drawing layer stays",
         {"zombie@1,1^41", "cone@1,1"},
         "bucket@1,1",
         {"zombie@1,1"}},
        {"base never removes a cob", {"cob@0,0", "pea@0,0"}, "lily@0,0", {"cob@0,0", "pea@0,0"}},
        {"base replaces a base only",
         {"lily@0,0", "pot@0,0", "pea@0,0", "pumpkin@0,0"},
         "pot@0,0",
         {"pea@0,0", "pumpkin@0,0"}},
        {"plant keeps zombies and items",
         {"zombie@0,0", "grave@0,0", "ladder@0,0"},
         "pea@0,0",
         {"zombie@0,0", "grave@0,0", "ladder@0,0"}},
        {"coffee replaces coffee only",
         {"coffee@0,0", "puff@0,0", "pumpkin@0,0"},
         "coffee@0,0",
         {"puff@0,0", "pumpkin@0,0"}},
        {"existing coffee gives way only to a cob", {"coffee@0,0"}, "pumpkin@0,0", {"coffee@0,0"}},
        {"pumpkin replaces a pumpkin", {"pumpkin@0,0", "pea@0,0"}, "pumpkin@0,0", {"pea@0,0"}},
        {"pumpkin replaces a cob", {"cob@0,0"}, "pumpkin@0,1", {}},
        {"wide existing piece overlaps from the left", {"cob@3,4"}, "pea@3,5", {}},
    };
    for (const Case& c : cases) {
        QList<Piece> pieces = parsePieces(c.existing);
        // The new piece has the identifier "planted". The case that lists "pea@1,2#planted" relies
        // on this: the piece may already be in the list and must not remove itself, while the
        // wallnut in the same cell goes.
        PlantingSupport::removeConflicts(pieces, parsePiece(c.planted, "planted"));
        EXPECT_EQ(describe(pieces), c.remaining) << c.name;
    }
}

// The two settings act on different ground. On water autoLily alone decides whether a lily is
// added. On land potMode decides about pots: "roof" adds them on roofs only, "ground" everywhere
// but on roofs, "land" on both and "off" on neither. Cells without lawn, such as row 0 of day3,
// get no base under any of the settings tried here.
TEST(PlantingSupport, AddMissingBases) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::string planted;
        const char* map;
        bool autoLily;
        const char* potMode;
        std::vector<std::string> after;  // the existing pieces left, then those added
    };
    // Bases are worked out per cell: cob@0,3 with a pot in column 3 gains only pot@0,4, and
    // cob@0,8 gets a single pot because column 9 is off the board. An aquatic plant such as tangle
    // works the other way and removes the lily in its cell. The "/1" is frame row 1, which new
    // pots carry and new lilies do not.
    const Case cases[] = {
        {"lily under a plant on water, imitater mark copied",
         {},
         "pea@2,4+imitater",
         "pool",
         true,
         "off",
         {"lily@2,4+imitater"}},
        {"no lily without autoLily", {}, "pea@2,4", "pool", false, "land", {}},
        {"aquatic plant gets no lily and removes one",
         {"lily@2,4", "lily@2,5"},
         "tangle@2,4",
         "pool",
         true,
         "off",
         {"lily@2,5"}},
        {"an aquatic plant already in the cell needs no lily",
         {"cattail@3,1"},
         "pumpkin@3,1",
         "pool",
         true,
         "off",
         {"cattail@3,1"}},
        {"roof mode on a roof", {}, "pea@0,0", "roof", false, "roof", {"pot@0,0/1"}},
        {"roof mode on the lawn", {}, "pea@0,0", "day", false, "roof", {}},
        {"ground mode on the lawn", {}, "pea@0,0", "day", false, "ground", {"pot@0,0/1"}},
        {"ground mode on a roof", {}, "pea@0,0", "roof", false, "ground", {}},
        {"land mode on a roof", {}, "pea@0,0", "moonRoof", false, "land", {"pot@0,0/1"}},
        {"land mode on the lawn", {}, "pea@0,0", "day", false, "land", {"pot@0,0/1"}},
        {"off", {}, "pea@0,0", "roof", true, "off", {}},
        {"land mode on pool land rows", {}, "pea@1,0", "pool", true, "land", {"pot@1,0/1"}},
        {"existing base is kept", {"pot@0,0"}, "pea@0,0", "roof", false, "roof", {"pot@0,0"}},
        {"a lily counts as a base on land", {"lily@0,0"}, "pea@0,0", "roof", false, "roof", {"lily@0,0"}},
        {"cob gets a base per cell", {"pot@0,3"}, "cob@0,3", "roof", false, "roof", {"pot@0,3", "pot@0,4/1"}},
        {"cob on the last column", {}, "cob@0,8", "roof", false, "roof", {"pot@0,8/1"}},
        {"cob on water", {}, "cob@3,2", "pool", true, "off", {"lily@3,2", "lily@3,3"}},
        {"coffee never gets a base", {}, "coffee@0,0", "roof", true, "land", {}},
        {"a base gets no base", {}, "lily@2,0", "pool", true, "land", {}},
        {"zombies get no base", {}, "zombie@0,0", "roof", true, "land", {}},
        {"no lawn, no base", {}, "pea@0,0", "day3", true, "land", {}},
        {"restricted middle column", {}, "pea@2,4", "greenhouseRestricted", true, "land", {}},
    };
    for (const Case& c : cases) {
        QList<Piece> pieces = parsePieces(c.existing);
        // The planted piece is only read, not added, so the list ends up holding the surviving
        // pieces followed by the new bases. countingIds(1) supplies predictable identifiers,
        // "1-0", "1-1" and so on.
        PlantingSupport::addMissing(pieces, parsePiece(c.planted, "planted"), BoardMap::byId(t(c.map)),
                                    c.autoLily, t(c.potMode), countingIds(1));
        EXPECT_EQ(describe(pieces), c.after) << c.name;
    }
}

TEST(PlantingSupport, NewBasesAreFreshPieces) {
    QList<Piece> pieces;
    PlantingSupport::addMissing(pieces, parsePiece("cob@0,3"), BoardMap::byId(t("roof")), false, t("roof"),
                                countingIds(1));
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].id(), u"1-0");
    EXPECT_EQ(pieces[1].id(), u"1-1");
    EXPECT_EQ(pieces[0].layer(), 0);
    EXPECT_EQ(pieces[0].opacity(), 1.0);
    EXPECT_EQ(pieces[0].websiteEffects(), u"0");

    // The real identifier source gives distinct identifiers.
    QList<Piece> water;
    // Without the last argument the default identifier source is used. Both lilies come from one
    // call, so it must give a new identifier per base, not per call.
    PlantingSupport::addMissing(water, parsePiece("cob@2,0"), BoardMap::byId(t("pool")), true, t("off"));
    ASSERT_EQ(water.size(), 2);
    EXPECT_NE(water[0].id(), water[1].id());
}

TEST(PlantingSupport, RemoveIncompatibleBasesOnlyOnWater) {
    // Lily pads on land (pool row 1) are not the aquatic plant's concern.
    QList<Piece> pieces = parsePieces({"lily@1,0", "lily@2,0", "lily@2,1", "pot@2,0"});
    // Only lily@2,0 goes. The pot in the same cell stays although it is a base too, and lily@2,1
    // stays because it is one column further.
    PlantingSupport::removeIncompatibleBases(pieces, parsePiece("seashroom@2,0"), BoardMap::byId(t("pool")));
    EXPECT_EQ(describe(pieces), (std::vector<std::string>{"lily@1,0", "lily@2,1", "pot@2,0"}));
    // A pea is not aquatic, so the lily in its own cell stays and the list keeps its three pieces.
    PlantingSupport::removeIncompatibleBases(pieces, parsePiece("pea@2,1"), BoardMap::byId(t("pool")));
    EXPECT_EQ(pieces.size(), 3);
    EXPECT_TRUE(PlantingSupport::isBase(parsePiece("pot@0,0")));
    EXPECT_FALSE(PlantingSupport::isBase(parsePiece("pumpkin@0,0")));
}

TEST(OriginalTerrain, Cells) {
    struct Case {
        const char* map;
        int row, col, want;
    };
    // The answer is 0 for no lawn, 1 for land and 2 for water. Positions count from zero, and
    // those off the board give 0 as well: pool has rows 0 to 5, so rows 6 and -1 give 0, as do
    // columns 9 and -1, while day already ends at row 4.
    const Case cases[] = {
        {"pool", 0, 0, 1},
        {"pool", 2, 8, 2},
        {"pool", 3, 0, 2},
        {"pool", 5, 4, 1},
        {"pool", 6, 0, 0},
        {"pool", -1, 0, 0},
        {"pool", 0, 9, 0},
        {"pool", 0, -1, 0},
        {"day", 4, 8, 1},
        {"day", 5, 0, 0},
        {"day3", 0, 3, 0},
        {"day3", 1, 3, 1},
        {"day1", 2, 0, 1},
        {"night1", 3, 0, 0},
        {"barren", 2, 2, 0},
        {"allWater", 5, 8, 2},
        {"flood", 4, 0, 2},
        {"flood", 5, 0, 1},
        {"reversal", 2, 0, 1},
        {"reversal", 0, 0, 2},
        {"aquarium", 2, 0, 2},
        {"mushroomGardenRestricted", 0, 4, 0},
        {"mushroomGardenRestricted", 1, 4, 1},
        {"mushroomGardenRestricted", 2, 8, 0},
        {"mushroomGardenRestricted", 4, 6, 1},
        {"mushroomGardenRestricted", 4, 7, 0},
        {"greenhouseRestricted", 3, 4, 0},
        {"greenhouseRestricted", 3, 5, 1},
        {"highland", 5, 8, 1},
        {"moonRoof6", 5, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginalTerrain::at(BoardMap::byId(t(c.map)), c.row, c.col), c.want)
            << c.map << " " << c.row << "," << c.col;
    }
    // A map without a terrain entry has no lawn.
    const BoardMap unknown{.id = QStringLiteral("elsewhere"), .rows = 6};
    EXPECT_EQ(OriginalTerrain::at(unknown, 0, 0), 0);
    EXPECT_EQ(OriginalTerrain::rowType(unknown, 0), 0);
    // Every map of the table has a terrain entry for each row.
    for (const BoardMap& map : BoardMap::all()) {
        // The barren maps have no lawn to find, so the check below would fail on them.
        if (map.id.startsWith(u"barren")) continue;
        int lawn = 0;
        for (int row = 0; row < map.rows; ++row)
            for (int col = 0; col < 9; ++col) lawn += OriginalTerrain::at(map, row, col) != 0 ? 1 : 0;
        // The count covers the whole board, so one cell of lawn is enough and a bare row, such as
        // row 0 of day3, does not matter.
        EXPECT_GT(lawn, 0) << map.id.toStdString();
    }
}

TEST(OriginalTerrain, Rows) {
    struct Case {
        const char* map;
        int row, want;
    };
    // A row's type cannot be read off a single cell. Row 2 of aquarium has type 1 although the
    // Cells test expects 2 in its column 0, and row 0 of mushroomGardenRestricted has type 1
    // although its column 4 has no lawn. Rows off the board give 0.
    const Case cases[] = {
        {"aquarium", 2, 1},
        {"aquarium", 5, 0},
        {"mushroomGardenRestricted", 0, 1},
        {"greenhouseRestricted", 4, 1},
        {"pool", 2, 2},
        {"pool", 1, 1},
        {"day3", 0, 0},
        {"day3", 1, 1},
        {"reversal", 0, 2},
        {"pool", 6, 0},
        {"day", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OriginalTerrain::rowType(BoardMap::byId(t(c.map)), c.row), c.want) << c.map << " " << c.row;
}

TEST(ZombieLayout, GameTypes) {
    EXPECT_EQ(ZombieLayout::gameType(t("zombie")), 0);
    EXPECT_EQ(ZombieLayout::gameType(t("imp")), 24);
    EXPECT_EQ(ZombieLayout::gameType(t("gargantuar")), 23);
    // An empty optional stands for plants, items and an unknown name alike, and also for types
    // such as zomboni and boss that have no number here.
    for (const char* none :
         {"pea", "cob", "grave", "ladder", "ducky", "zomboni", "bobsled", "bungee", "boss", "nothing"})
        EXPECT_FALSE(ZombieLayout::gameType(t(none)).has_value()) << none;
    int withType = 0;
    for (const ObjectSpec& spec : ObjectSpec::all()) {
        // This tests whether a number is present, not whether it differs from zero; the plain
        // zombie has type 0 and must be counted.
        if (const auto type = ZombieLayout::gameType(spec.id)) {
            ++withType;
            EXPECT_TRUE(spec.isZombie()) << spec.id.toStdString();
            EXPECT_GE(*type, 0);
            EXPECT_LE(*type, 24);
        }
    }
    // The total is exact, so giving a number to one more object in the catalogue, or taking one
    // away, means changing it here.
    EXPECT_EQ(withType, 21);

    const Formation plants({.pieces = {parsePiece("pea@0,0"), parsePiece("ducky@2,3")}});
    EXPECT_FALSE(ZombieLayout::contains(plants));
    // One cone is enough to make the answer true, whereas the ducky above was not.
    EXPECT_TRUE(ZombieLayout::contains(plants.copy({.pieces = QList<Piece>{parsePiece("cone@1,1")}})));
}

TEST(ObjectFilter, Labels) {
    struct Case {
        const char* label;
        std::vector<std::string> matching;
    };
    // The expected lists below must follow this order, because matches are gathered by walking
    // through it.
    const std::vector<std::string> all = {"pea@0,0",    "lily@0,0",   "pot@0,0",   "pumpkin@0,0",
                                          "coffee@0,0", "ladder@0,0", "grave@0,0", "rake@0,0",
                                          "zombie@0,0", "sun@0,0",    "Stripe@0,0"};
    // Labels overlap, so one piece can match several. The ladder matches its own label, 物品及特效 and
    // 全部; sun matches 特效 as well as 物品及特效, but Stripe only the wider one. 植物 takes in bases,
    // pumpkin and coffee, while 普通植物 leaves just the pea. No sample falls under 其他.
    const Case cases[] = {
        {"全部", all},
        {"普通植物", {"pea@0,0"}},
        {"容器", {"lily@0,0", "pot@0,0"}},
        {"南瓜", {"pumpkin@0,0"}},
        {"咖啡豆", {"coffee@0,0"}},
        {"梯子", {"ladder@0,0"}},
        {"墓碑", {"grave@0,0"}},
        {"钉耙", {"rake@0,0"}},
        {"物品及特效", {"ladder@0,0", "grave@0,0", "rake@0,0", "sun@0,0", "Stripe@0,0"}},
        {"植物", {"pea@0,0", "lily@0,0", "pot@0,0", "pumpkin@0,0", "coffee@0,0"}},
        {"僵尸", {"zombie@0,0"}},
        {"特效", {"sun@0,0"}},
        {"其他", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const std::string& text : all) {
            if (ObjectFilter::matches(parsePiece(text), t(c.label))) got.push_back(text);
        }
        EXPECT_EQ(got, c.matching) << c.label;
    }
}

}  // namespace
}  // namespace nuv
