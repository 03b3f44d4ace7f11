#include <gtest/gtest.h>

#include "domain/formation.h"
#include "editor/artwork_fixture.h"
#include "editor/board_geometry.h"

namespace nuv {
namespace {

using testing::await;

Piece piece(const QString& id, const QString& type, int row, int col, std::optional<int> layer = std::nullopt) {
    PieceArgs args;
    args.id = id;
    args.type = type;
    args.row = row;
    args.col = col;
    args.layer = layer.value_or(ObjectSpec::byId(type).layer);
    return Piece(args);
}

Formation formation(const QString& mapId, QList<Piece> pieces = {}, int fog = 0) {
    FormationArgs args;
    args.mapId = mapId;
    args.pieces = std::move(pieces);
    args.fogColumns = fog;
    return Formation(args);
}

TEST(BoardGeometry, CellCentresFollowRowsRoofAndHighland) {
    const struct {
        const char* map;
        int row, col;
        QPointF centre;
    } cases[] = {
        {"day", 0, 0, {80, 122.5}},   {"pool", 0, 0, {80, 122.5}},  {"roof", 0, 0, {80, 212.5}},
        {"roof", 0, 5, {480, 112.5}}, {"roof", 0, 8, {720, 112.5}}, {"highland", 0, 3, {320, 122.5}},
        {"highland", 0, 4, {400, 102.5}}, {"roof6", 5, 6, {560, 477.5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoardGeometry(formation(c.map)).cellCenter(c.row, c.col), c.centre) << c.map << c.row << c.col;
    }
    const QPolygonF ramp = BoardGeometry(formation("highland")).cellPolygon(0, 3);
    EXPECT_EQ(ramp[0], QPointF(280, 80));
    EXPECT_EQ(ramp[1], QPointF(360, 60));
    EXPECT_EQ(ramp[3], QPointF(280, 165));
}

TEST(BoardGeometry, HitFindsTheSlantedCellOrNothing) {
    const BoardGeometry day(formation("day"));
    EXPECT_FALSE(day.hit(QPointF(100, 10)));
    EXPECT_FALSE(day.hit(QPointF(20, 200)));
    EXPECT_EQ(day.hit(QPointF(100, 200)), (BoardCell{1, 0}));
    // On the roof the top edge of column 0 runs from y 180 to 160: (45, 175) is above the slanted
    // cell (0, 0) although the unslanted grid would put it in row 1.
    const BoardGeometry roof(formation("roof"));
    EXPECT_FALSE(roof.hit(QPointF(45, 175)));
    EXPECT_EQ(roof.hit(QPointF(45, 185)), (BoardCell{0, 0}));
    EXPECT_EQ(roof.hit(QPointF(45, 260)), (BoardCell{0, 0}));
    EXPECT_EQ(roof.hit(QPointF(45, 280)), (BoardCell{1, 0}));
}

TEST(BoardGeometry, PiecesWithoutArtworkAreTokensAndHitTopMostFirst) {
    const QList<Piece> pieces = {piece("plant", "pea", 1, 2), piece("pumpkin", "pumpkin", 1, 2),
                                 piece("left", "pea", 1, 2), piece("later", "pea", 1, 2)};
    const BoardGeometry g(formation("day", pieces));
    // Row 1, column 2 of "day" is centred at (240, 222.5); a token is 57.6 wide per cell of width,
    // 68 high above ground and 24 high, 25 lower, on the ground.
    const QPointF centre(240, 222.5);
    EXPECT_EQ(g.pieceCenter(pieces[0]), centre);
    EXPECT_EQ(g.pieceBounds(pieces[0]), QRectF(211.2, 188.5, 57.6, 68));
    const Piece lily = piece("lily", "lily", 1, 2);
    EXPECT_EQ(g.pieceBounds(lily), QRectF(211.2, 235.5, 57.6, 24));
    QStringList ids;
    for (const Piece& p : g.hitPieces(centre)) ids.append(p.id());
    EXPECT_EQ(ids, (QStringList{"pumpkin", "later", "left", "plant"}));
    EXPECT_TRUE(g.hitPieces(QPointF(5, 5)).isEmpty());
    // A two-cell object without artwork is centred between its cells.
    const BoardGeometry wide(formation("day", {piece("cob", "cob", 0, 3)}));
    EXPECT_EQ(wide.pieceCenter(piece("cob", "cob", 0, 3)).x(), 360);
}

TEST(FogGeometry, TilesStartAtTheFogEdgeAndTorchesAndPlanternsClear) {
    EXPECT_TRUE(FogGeometry(formation("fog", {}, 0)).tiles().isEmpty());
    const QList<FogTile> three = FogGeometry(formation("fog", {}, 3)).tiles();
    ASSERT_EQ(three.size(), 4 * 7);
    // {row, col, mask frame, image frame, alpha}: the frames vary from tile to tile, the leftmost
    // fog column is lighter.
    EXPECT_EQ(three[0], (FogTile{0, 6, 6, 5, 0.6084}));
    EXPECT_EQ(three[1], (FogTile{1, 6, 5, 2, 0.6084}));
    EXPECT_EQ(three[7], (FogTile{0, 7, 7, 4, 1.0}));
    EXPECT_EQ(three[27], (FogTile{6, 9, 3, 0, 1.0}));
    const QList<FogTile> ten = FogGeometry(formation("fog", {}, 10)).tiles();
    EXPECT_EQ(ten.first().col, -1);
    for (const FogTile& tile : ten) {
        EXPECT_GE(tile.maskFrame, 0);
        EXPECT_GE(tile.imageFrame, 0);
    }

    const QSet<BoardCell> plantern = FogGeometry(formation("fog", {piece("p", "plantern", 0, 5)}, 9)).cleared();
    for (int col = 2; col <= 8; ++col) EXPECT_TRUE(plantern.contains({0, col})) << col;  // row 0 is not an edge row
    EXPECT_TRUE(plantern.contains({0, 9}));  // column 8 brings the tile right of the board
    EXPECT_TRUE(plantern.contains({2, 3}));
    EXPECT_FALSE(plantern.contains({2, 2}));  // row 2 is an edge row: col - 2 .. col + 2
    EXPECT_FALSE(plantern.contains({3, 5}));

    const QSet<BoardCell> torch = FogGeometry(formation("fog", {piece("t", "torch", 2, 4)}, 9)).cleared();
    EXPECT_EQ(torch, (QSet<BoardCell>{{2, 3}, {2, 4}, {2, 5}, {1, 4}, {3, 4}}));
}

// A sprite whose single 8 x 8 frame is opaque only in its left half, anchored at its bottom middle.
struct SpriteBoard : ::testing::Test {
    testing::ArtworkFixture fixture;
    std::unique_ptr<OriginalAssets> assets;
    void SetUp() override {
        QImage half(8, 8, QImage::Format_ARGB32);
        half.fill(Qt::transparent);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 4; ++x) half.setPixel(x, y, qRgba(0, 200, 0, 255));
        }
        fixture.writeImage("sprites/pea.png", half);
        const Json part = {{"path", "sprites/pea.png"}, {"x", 0}, {"y", 0}, {"w", 80}, {"h", 80}, {"rw", 8}, {"rh", 8}};
        const Json shadow = {{"path", "image/shadow.png"}, {"x", 0}, {"y", 0}, {"w", 400}, {"h", 400}, {"rw", 1}, {"rh", 1}};
        fixture.writeImage("image/shadow.png", QImage(1, 1, QImage::Format_ARGB32));
        fixture.writeManifests(Json{{"Peashooter", {{"px", 40}, {"py", 80}, {"images", {shadow, part}}}},
                                    {"Ice", {{"px", 40}, {"py", 40}, {"images", {part}}}}},
                               Json::object(), Json{{"Peashooter", {{"light", 1.9}, {"kind", "Plant"}}}});
        assets = fixture.open();
        await(assets->ensureLoaded());
    }
};

TEST_F(SpriteBoard, BoundsIgnoreShadowsAndSpriteHitsReadTheMask) {
    Piece pea = piece("p", "pea", 1, 2);
    const BoardGeometry g(formation("day", {pea}), assets.get());
    // Anchored at the cell centre (240, 222.5); the 80 x 80 part hangs from 42.5 above it (its anchor
    // is at the bottom, and parts are drawn 37.5 below the anchor).
    EXPECT_EQ(g.pieceCenter(pea), QPointF(240, 222.5));
    EXPECT_EQ(g.pieceBounds(pea), QRectF(200, 180, 80, 80));
    const QPointF leftHalf(220, 222.5);
    const QPointF rightHalf(260, 222.5);
    EXPECT_FALSE(g.spriteContains(pea, leftHalf));  // the mask is not loaded yet
    await(assets->ensurePieceImages(QList<SpriteAppearance>{{"pea", 0, 0, false}}, true));
    EXPECT_TRUE(g.spriteContains(pea, leftHalf));
    EXPECT_FALSE(g.spriteContains(pea, rightHalf));  // transparent part of the rectangle

    PieceChanges flip;
    flip.flipped = true;
    const Piece flipped = pea.copy(flip);
    EXPECT_TRUE(g.spriteContains(flipped, rightHalf));
    EXPECT_FALSE(g.spriteContains(flipped, leftHalf));

    PieceChanges invisible;
    invisible.opacity = 0.0;
    EXPECT_FALSE(g.spriteContains(pea.copy(invisible), leftHalf));
}

TEST_F(SpriteBoard, PotsLiftPlantsAndTypesWithoutATableEntryUseTheirOwnName) {
    const Piece pea = piece("p", "pea", 1, 2);
    const BoardGeometry g(formation("day", {piece("pot", "pot", 1, 2), pea}), assets.get());
    EXPECT_EQ(g.pieceCenter(pea), QPointF(240, 217.5)) << "lifted by 5 from the cell centre";
    // "Ice" has no entry in the type-to-sprite table: its sprite is found under its own name, and
    // its anchor halfway down the sprite puts it 2.5 units above the cell centre (80, 122.5).
    const Piece ice = piece("i", "Ice", 0, 0);
    EXPECT_EQ(g.pieceBounds(ice), QRectF(40, 120, 80, 80));
    // "crater" maps to "Crater", which this fixture lacks: a token.
    EXPECT_EQ(g.pieceBounds(piece("c", "crater", 0, 0)).width(), 57.6);
}

}  // namespace
}  // namespace nuv
