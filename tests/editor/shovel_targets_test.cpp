// What the shovel would remove, over the generated artwork and its hit masks.
#include <gtest/gtest.h>

#include <memory>

#include "editor/artwork_fixture.h"
#include "editor/board_geometry.h"
#include "editor/original_assets.h"
#include "editor/shovel_targets.h"

namespace nuv {
namespace {

using testing::await;

const QString kSmart = QString::fromUtf16(ShovelTargets::kSmart);

Piece piece(const QString& id, const QString& type, int row, int col) {
    return Piece(
        PieceArgs{.id = id, .type = type, .row = row, .col = col, .layer = ObjectSpec::byId(type).layer});
}

struct ShovelTargetsTest : ::testing::Test {
    std::unique_ptr<OriginalAssets> assets =
        std::make_unique<OriginalAssets>(AssetBundle(AssetBundle::buildRoot()));

    Formation board(const QString& mapId, QList<Piece> pieces) {
        await(assets->ensureLoaded());
        auto masks = assets->ensurePieceImages(pieces, true);
        await(masks);
        FormationArgs args;
        args.mapId = mapId;
        args.pieces = std::move(pieces);
        return Formation(std::move(args));
    }
    QStringList at(const Formation& f, QPointF point, const QString& label = kSmart) {
        return ShovelTargets::at(f, point, label, assets.get());
    }
};

// On "pool" row 2 is centred at y 292.5 (rows are 85 high from y 80), so the generated 80 x 90
// sprites of column 4 (anchor (40, 82), see below) cover board x 360..440 and y 248..338.
// A lily pad shows below the pumpkin's front (frame y from about 64 down: board y 312 on); a coffee
// bean sits in the pumpkin's upper middle (board y about 252..290); the pumpkin's inner back fills
// the opening. Through the opening only plants are reached, never a base or a coffee bean: there the
// pumpkin's back is hit instead, and a base or bean is picked only on its own opaque pixels outside
// what is drawn over it.
TEST_F(ShovelTargetsTest, SmartNeverReachesBasesOrCoffeeThroughTheOpening) {
    const Piece pumpkin = piece("pk", "pumpkin", 2, 4);
    const Piece lily = piece("in", "lily", 2, 4);
    const Piece coffee = piece("in", "coffee", 2, 4);
    struct Case {
        const char* what;
        QList<Piece> pieces;
        QPointF point;
        QStringList expected;
    };
    const Case cases[] = {
        {"lily in a pumpkin, opening centre", {lily, pumpkin}, {400, 290.5}, {"pk"}},
        {"lily in a pumpkin, behind the front", {lily, pumpkin}, {400, 317}, {"pk"}},
        {"lily in a pumpkin, below the front", {lily, pumpkin}, {369, 325}, {"in"}},
        {"lily in a pumpkin, above the stem", {lily, pumpkin}, {400, 250.5}, {}},
        {"lily alone, on the pad", {lily}, {400, 325}, {"in"}},
        {"coffee in a pumpkin, on the bean", {coffee, pumpkin}, {400, 269}, {"in"}},
        {"coffee in a pumpkin, opening below the bean", {coffee, pumpkin}, {400, 300}, {"pk"}},
    };
    for (const Case& c : cases) {
        const Formation f = board("pool", c.pieces);
        EXPECT_EQ(at(f, c.point), c.expected) << c.what;
    }
}

// Concrete clicks on row 2, column 4 of "day": the cell's centre is (400, 322.5) (column 4 spans
// 360..440; rows start at 72.5 and are 100 high). The generated plant and shell sprites are 80 x 90
// with their anchor at (40, 82), drawn 37.5 below the cell centre's anchor, so their frames cover
// board x 360..440 and y 278..368 and a frame point (fx, fy) lies at board (360 + fx, 278 + fy).
// The pumpkin's front is its lower rim (frame y from about 56 down); the opening above it shows the
// pumpkin's inner back (frame y 22..67). The opening ellipse is centred at (400, 288.8) with half
// axes 26.4 and 45 (12% of the height below the top; a third of the width, half the height).
// Points used (frame point -> board point):
//   centre (40, 45) -> (400, 323): inside the ellipse, back only; the pea is opaque there, the
//     coffee bean clear;
//   inner back low (40, 60) -> (400, 338): outside the ellipse, back only;
//   rim (40, 78) -> (400, 356): outside the ellipse, front opaque;
//   coffee bean (40, 30) -> (400, 308): the coffee bean opaque;
//   beside the pea (25, 50) -> (385, 328): outside the ellipse, pea clear, back opaque;
//   above the stem (40, 5) -> (400, 283): within the bounds, every sprite clear.
TEST_F(ShovelTargetsTest, SmartClicksOnAPumpkinAndWhatItHolds) {
    const Piece pumpkin = piece("pk", "pumpkin", 2, 4);
    const Piece ladder = piece("ld", "ladder", 2, 4);
    const Piece farLadder = piece("other", "ladder", 2, 5);
    struct Case {
        const char* what;
        QList<Piece> pieces;
        QPointF point;
        QStringList expected;
    };
    const Case cases[] = {
        {"empty pumpkin, centre", {pumpkin}, {400, 323}, {"pk"}},
        {"empty pumpkin, inner back", {pumpkin}, {400, 338}, {"pk"}},
        {"empty pumpkin, rim", {pumpkin}, {400, 356}, {"pk"}},
        {"empty pumpkin, above the stem", {pumpkin}, {400, 283}, {}},
        {"pea alone, above the stem", {piece("pea", "pea", 2, 4)}, {400, 283}, {}},
        {"pea alone, centre", {piece("pea", "pea", 2, 4)}, {400, 323}, {"pea"}},
        {"pea inside, centre", {piece("pea", "pea", 2, 4), pumpkin}, {400, 323}, {"pea"}},
        {"pea inside, rim", {piece("pea", "pea", 2, 4), pumpkin}, {400, 356}, {"pk"}},
        {"pea inside, beside the pea", {piece("pea", "pea", 2, 4), pumpkin}, {385, 328}, {"pk"}},
        // Near the opening's left end (377, 290) and low in it (400, 331): still the pea.
        {"pea inside, left in the opening", {piece("pea", "pea", 2, 4), pumpkin}, {377, 290}, {"pea"}},
        {"pea inside, low in the opening", {piece("pea", "pea", 2, 4), pumpkin}, {400, 331}, {"pea"}},
        {"coffee inside, on the bean", {piece("cf", "coffee", 2, 4), pumpkin}, {400, 308}, {"cf"}},
        {"coffee inside, centre", {piece("cf", "coffee", 2, 4), pumpkin}, {400, 323}, {"pk"}},
        {"cob cannon under the pumpkin", {piece("cob", "cob", 2, 3), pumpkin}, {400, 323}, {"cob"}},
        // The ladder of the pumpkin's cell goes with the pumpkin; the one in the next column stays.
        {"pea and ladder inside, centre",
         {piece("pea", "pea", 2, 4), pumpkin, ladder, farLadder},
         {400, 323},
         {"pea"}},
        {"pea and ladder inside, rim",
         {piece("pea", "pea", 2, 4), pumpkin, ladder, farLadder},
         {400, 356},
         {"pk", "ld"}},
    };
    for (const Case& c : cases) {
        const Formation f = board("day", c.pieces);
        EXPECT_EQ(at(f, c.point), c.expected) << c.what;
    }
}

TEST_F(ShovelTargetsTest, LabelsTakeTheirKindInTheCell) {
    const Formation f =
        board("day", {piece("pk", "pumpkin", 2, 4), piece("pea", "pea", 2, 4), piece("ld", "ladder", 2, 4),
                      piece("cob", "cob", 1, 3), piece("far", "pumpkin", 2, 5)});
    const BoardGeometry geometry(f);
    struct Case {
        QPointF point;
        const char* label;
        QStringList expected;
    };
    const Case cases[] = {
        {geometry.cellCenter(2, 4), "南瓜", {"pk", "ld"}},
        {geometry.cellCenter(2, 4), "全部", {"pk", "pea", "ld"}},
        {geometry.cellCenter(1, 3), "全部", {"cob"}},
        {geometry.cellCenter(1, 4), "全部", {"cob"}},
        {geometry.cellCenter(1, 5), "全部", {}},
        {QPointF(5, 5), "全部", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(f, c.point, QString::fromUtf8(c.label)), c.expected) << c.label << " " << c.point.x();
    }
}

}  // namespace
}  // namespace nuv
