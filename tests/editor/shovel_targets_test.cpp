// What the shovel would remove, over the generated artwork and its hit masks.
#include <gtest/gtest.h>

#include <functional>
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
    QRectF bounds(const Formation& f, const Piece& p) {
        return BoardGeometry(f, assets.get()).pieceBounds(p);
    }
    bool onSprite(const Formation& f, const Piece& p, QPointF point) {
        return BoardGeometry(f, assets.get()).spriteContains(p, point);
    }
    // Whether the point lies in the opening of the pumpkin's bounds.
    bool inOpening(const Formation& f, const Piece& pumpkin, QPointF point) {
        const QRectF b = bounds(f, pumpkin);
        const double dx = (point.x() - (b.left() + b.width() / 2)) / (0.33 * b.width());
        const double dy = (point.y() - (b.top() + 0.12 * b.height())) / (0.5 * b.height());
        return dx * dx + dy * dy < 1;
    }
    // The first point of the area, scanned row by row, that satisfies `wanted`.
    std::optional<QPointF> find(QRectF area, const std::function<bool(QPointF)>& wanted) {
        for (double y = area.top() + 0.5; y < area.bottom(); y += 1) {
            for (double x = area.left() + 0.5; x < area.right(); x += 1) {
                if (wanted(QPointF(x, y))) return QPointF(x, y);
            }
        }
        return std::nullopt;
    }
};

TEST_F(ShovelTargetsTest, SmartReachesThroughThePumpkinOpening) {
    const Piece pea = piece("pea", "pea", 2, 4);
    const Piece pumpkin = piece("pk", "pumpkin", 2, 4);
    const Piece ladder = piece("ld", "ladder", 2, 4);
    const Formation f = board("day", {pea, pumpkin, ladder, piece("other", "ladder", 2, 5)});
    const QRectF b = bounds(f, pumpkin);
    const std::optional<QPointF> opening = find(b, [&](QPointF p) {
        return inOpening(f, pumpkin, p) && bounds(f, pea).contains(p) && p.y() > b.top() + 0.2 * b.height();
    });
    ASSERT_TRUE(opening);
    EXPECT_EQ(at(f, *opening), QStringList{"pea"});
    // On the rim: the pumpkin, and the ladder of its cell with it.
    const std::optional<QPointF> rim = find(b, [&](QPointF p) {
        return !inOpening(f, pumpkin, p) && onSprite(f, pumpkin, p) && !bounds(f, ladder).contains(p);
    });
    ASSERT_TRUE(rim);
    EXPECT_EQ(at(f, *rim), (QStringList{"pk", "ld"}));
}

TEST_F(ShovelTargetsTest, SmartNeverReachesBasesOrCoffeeThroughTheOpening) {
    int checked = 0;
    for (const char* inside : {"lily", "coffee"}) {
        const Piece base = piece("in", inside, 2, 4);
        const Piece pumpkin = piece("pk", "pumpkin", 2, 4);
        const Formation f = board("pool", {base, pumpkin});
        const std::optional<QPointF> point = find(bounds(f, pumpkin), [&](QPointF p) {
            return inOpening(f, pumpkin, p) && bounds(f, base).contains(p) && !onSprite(f, base, p);
        });
        if (!point) continue;  // the base's picture fills the whole opening
        ++checked;
        const QStringList result = at(f, *point);
        EXPECT_FALSE(result.contains("in")) << inside;
        EXPECT_EQ(result.isEmpty(), !onSprite(f, pumpkin, *point)) << inside;
    }
    EXPECT_GT(checked, 0);
    // Directly on its own picture, a lily pad is picked.
    const Piece lily = piece("lily", "lily", 2, 1);
    const Formation f = board("pool", {lily});
    const std::optional<QPointF> on = find(bounds(f, lily), [&](QPointF p) { return onSprite(f, lily, p); });
    ASSERT_TRUE(on);
    EXPECT_EQ(at(f, *on), QStringList{"lily"});
}

TEST_F(ShovelTargetsTest, SmartMissesTransparentParts) {
    const Piece pea = piece("pea", "pea", 1, 1);
    const Formation f = board("day", {pea});
    const std::optional<QPointF> clear =
        find(bounds(f, pea), [&](QPointF p) { return !onSprite(f, pea, p); });
    ASSERT_TRUE(clear);
    EXPECT_TRUE(at(f, *clear).isEmpty());
}

TEST_F(ShovelTargetsTest, SmartFindsATwoCellCannonThroughAPumpkinOnItsSecondColumn) {
    const Piece cob = piece("cob", "cob", 2, 3);
    const Piece pumpkin = piece("pk", "pumpkin", 2, 4);
    const Formation f = board("day", {cob, pumpkin});
    const std::optional<QPointF> point = find(bounds(f, pumpkin), [&](QPointF p) {
        return inOpening(f, pumpkin, p) && bounds(f, cob).contains(p);
    });
    ASSERT_TRUE(point);
    EXPECT_EQ(at(f, *point), QStringList{"cob"});
}

// Concrete clicks on row 2, column 4 of "day": the cell's centre is (400, 322.5) (column 4 spans
// 360..440; rows start at 72.5 and are 100 high). The generated plant and shell sprites are 80 x 90
// with their anchor at (40, 82), drawn 37.5 below the cell centre's anchor, so their frames cover
// board x 360..440 and y 278..368 and a frame point (fx, fy) lies at board (360 + fx, 278 + fy).
// The pumpkin's front is its lower rim (frame y from about 56 down); the opening above it shows the
// pumpkin's inner back (frame y 22..67). The opening ellipse is centred at (400, 288.8) with half
// axes 26.4 and 45. Points used (frame point -> board point):
//   centre (40, 45) -> (400, 323): inside the ellipse, back only; the pea is opaque there, the
//     coffee bean clear;
//   inner back low (40, 60) -> (400, 338): outside the ellipse, back only;
//   rim (40, 78) -> (400, 356): outside the ellipse, front opaque;
//   coffee bean (40, 30) -> (400, 308): the coffee bean opaque;
//   beside the pea (25, 50) -> (385, 328): outside the ellipse, pea clear, back opaque;
//   above the stem (40, 5) -> (400, 283): within the bounds, every sprite clear.
TEST_F(ShovelTargetsTest, SmartClicksOnAPumpkinAndWhatItHolds) {
    const Piece pumpkin = piece("pk", "pumpkin", 2, 4);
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
        {"pea inside, centre", {piece("pea", "pea", 2, 4), pumpkin}, {400, 323}, {"pea"}},
        {"pea inside, rim", {piece("pea", "pea", 2, 4), pumpkin}, {400, 356}, {"pk"}},
        {"pea inside, beside the pea", {piece("pea", "pea", 2, 4), pumpkin}, {385, 328}, {"pk"}},
        {"coffee inside, on the bean", {piece("cf", "coffee", 2, 4), pumpkin}, {400, 308}, {"cf"}},
        {"coffee inside, centre", {piece("cf", "coffee", 2, 4), pumpkin}, {400, 323}, {"pk"}},
        {"cob cannon under the pumpkin", {piece("cob", "cob", 2, 3), pumpkin}, {400, 323}, {"cob"}},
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
