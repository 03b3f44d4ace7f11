/*
 * Checks how a formation is made ready for copying as a Toolkit code. PlacementLayout::prepare
 * drops zombies and decoration, puts the look of the remaining pieces back to its defaults and
 * counts both kinds of change; notice() words those counts and completion() adds them to the
 * success message. The tests compare the resulting pieces field by field and confirm that
 * FormationExchange still reports what the layout leaves alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "domain/formation_exchange.h"
#include "domain/placement_layout.h"
#include "domain_test_support.h"

namespace nuv {
namespace {

Formation onDay(QList<Piece> pieces) {
    return onMap(QStringLiteral("day"), std::move(pieces));
}

const QString kImitater = QStringLiteral("模仿者");

TEST(PlacementLayout, DropsZombiesAndDecorationAndResetsEffects) {
    const Piece pea = makePiece("pea", 0, 0);
    const Piece ducky = makePiece("ducky", 1, 1);
    const Piece highlighted = makePiece("snow", 2, 3, [](PieceArgs& a) {
        a.effects = {QStringLiteral("高亮"), QStringLiteral("模仿者")};
    });
    // Five go: zombie, cone, imp, Stripe and crater. Three stay in their order: pea, ducky and the
    // highlighted snow, the only one that counts as stripped.
    const Formation f =
        onDay({pea, makePiece("zombie", 0, 5), makePiece("cone", 1, 5), makePiece("imp", 2, 5),
               makePiece("Stripe", 3, 0), makePiece("crater", 3, 1), ducky, highlighted});
    const PlacementLayout layout = PlacementLayout::prepare(f);
    EXPECT_EQ(layout.ignoredObjects(), 5);
    EXPECT_EQ(layout.strippedEffects(), 1);
    EXPECT_EQ(layout.notice(),
              QStringLiteral("已忽略 5 个僵尸或装饰对象；已忽略 1 个对象的图像特效或外观变换"));
    // completion() starts from the raw formation and puts the same notice in brackets.
    EXPECT_EQ(PlacementLayout::completion(f),
              QStringLiteral(
                  "已复制 Toolkit 阵型码（已忽略 5 个僵尸或装饰对象；已忽略 1 个对象的图像特效或外观变换）"));

    const QList<Piece>& kept = layout.formation().objects();
    // Ends the test on a wrong size, since the lines below index the list.
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0], pea);
    EXPECT_EQ(kept[1], ducky) << "an object without a type number is left for the toolkit issues to name";
    EXPECT_EQ(kept[2].id(), highlighted.id());
    EXPECT_EQ(kept[2].row(), 2);
    EXPECT_EQ(kept[2].col(), 3);
    // The highlight goes and the imitater mark stays, so stripping filters the list instead of
    // clearing it.
    EXPECT_EQ(kept[2].effects(), QStringList{kImitater});
    EXPECT_EQ(kept[2].websiteEffects(), QStringLiteral("0")) << "back to its default";
    EXPECT_EQ(layout.formation().mapId(), QStringLiteral("day"));

    EXPECT_TRUE(FormationExchange::exportIssues(f).contains(QStringLiteral("ducky: Toolkit 不支持此对象")));
}

TEST(PlacementLayout, EachDepartureIsResetAndCountedOnce) {
    struct Case {
        const char* name;
        // Changes the piece away from the makePiece defaults; whatever it changes, the checks
        // below expect the same plain pea.
        std::function<void(PieceArgs&)> tweak;
    };
    const std::vector<Case> cases = {
        {"scale", [](PieceArgs& a) { a.scale = 1.5; }},
        {"opacity", [](PieceArgs& a) { a.opacity = 0.5; }},
        {"translucent", [](PieceArgs& a) { a.effects = {QStringLiteral("半透明")}; }},
        {"flipped", [](PieceArgs& a) { a.flipped = true; }},
        {"flipped vertically", [](PieceArgs& a) { a.flippedVertical = true; }},
        {"layer", [](PieceArgs& a) { a.layer = 11; }},
        {"pixel position",
         [](PieceArgs& a) { a.websiteFields = QStringList{"0", "1", "1", "0", "0", "0", "0", "160", "75"}; }},
        {"frozen", [](PieceArgs& a) { a.effects = {QStringLiteral("冰冻")}; }},
        {"everything at once",
         [](PieceArgs& a) {
             // Four departures on one piece still count as 1, because the count is of pieces, not
             // of changes.
             a.scale = 2;
             a.flipped = true;
             a.layer = -3;
             a.effects = {QStringLiteral("魅惑"), QStringLiteral("阴影")};
         }},
    };
    for (const Case& c : cases) {
        const PlacementLayout layout = PlacementLayout::prepare(onDay({makePiece("pea", 1, 2, c.tweak)}));
        EXPECT_EQ(layout.ignoredObjects(), 0) << c.name;
        EXPECT_EQ(layout.strippedEffects(), 1) << c.name;
        EXPECT_EQ(layout.notice(), QStringLiteral("已忽略 1 个对象的图像特效或外观变换")) << c.name;
        const Piece& p = layout.formation().objects().at(0);
        EXPECT_EQ(p.scale(), 1.0) << c.name;
        EXPECT_EQ(p.opacity(), 1.0) << c.name;
        EXPECT_FALSE(p.flipped() || p.flippedVertical()) << c.name;
        // A pea belongs on layer 10, whether the case moved it up to 11 or down to -3.
        EXPECT_EQ(p.layer(), 10) << c.name;
        EXPECT_FALSE(p.websiteFields().has_value()) << c.name;
        EXPECT_TRUE(p.effects().isEmpty()) << c.name;
        EXPECT_EQ(p.websiteEffects(), QStringLiteral("0")) << c.name;
    }
}

TEST(PlacementLayout, NothingToDoKeepsTheFormationItself) {
    // Frames, sleep and appearance are not this layout's business.
    const Formation f =
        onDay({makePiece("pea", 0, 0,
                         [](PieceArgs& a) {
                             a.frameRow = 3;
                             a.asleep = true;
                         }),
               makePiece("puff", 0, 1, [](PieceArgs& a) { a.effects = {QStringLiteral("模仿者")}; }),
               makePiece("grave", 1, 1), makePiece("rake", 2, 7), makePiece("ladder", 1, 2)});
    const PlacementLayout layout = PlacementLayout::prepare(f);
    // This compares the whole formation: frame, sleep, the imitater mark and items such as the
    // grave must pass through unchanged. With nothing dropped or reset, the notice is empty and
    // completion() shows no brackets.
    EXPECT_EQ(layout.formation(), f);
    EXPECT_EQ(layout.notice(), QString());
    EXPECT_EQ(PlacementLayout::completion(f), QStringLiteral("已复制 Toolkit 阵型码"));
}

TEST(PlacementLayout, PiecesOutsideTheReadersLimitsDoNotMakeItFail) {
    // The editor keeps its own limits; a piece the JSON reader would refuse must still be laid out.
    const Formation f = onDay({makePiece("pea", 200, -5, [](PieceArgs& a) {
        a.scale = 100;
        a.layer = 5000;
        a.frameRow = 99;
        a.id = QString(300, QLatin1Char('x'));
        a.websiteFields = QStringList{"zz"};
        a.effects = {QStringLiteral("高亮")};
    })});
    const PlacementLayout layout = PlacementLayout::prepare(f);
    // Scale, layer, website fields and effects all depart here, yet it is one piece, so the count
    // is 1.
    EXPECT_EQ(layout.strippedEffects(), 1);
    // Row 200 is far off the board and is passed on without clamping.
    EXPECT_EQ(layout.formation().objects().at(0).row(), 200);
    // Declared outside the macro, because EXPECT_NO_THROW runs its statement in an inner scope.
    QStringList issues;
    EXPECT_NO_THROW(issues = FormationExchange::exportIssues(f));
    EXPECT_FALSE(issues.isEmpty());
    EXPECT_NO_THROW(FormationExchange::layoutDocument(f, FormationFormat::Website));
}

}  // namespace
}  // namespace nuv
