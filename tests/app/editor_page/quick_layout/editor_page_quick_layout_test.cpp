/*
 * Checks the quick layout actions, first as plain functions from formation to formation, then
 * through the buttons on an editor page. The direct tests compare the pieces of the returned
 * formation, and the page test follows a click into the document, the undo steps and the messages.
 * OriginalActions reports failures by throwing, while runQuickLayout turns them into a message for
 * the user.
 */
#include "app/editor_page/quick_layout/editor_page_quick_layout.h"
#include "app/editor_page/quick_layout/original_actions.h"
#include "domain/errors.h"
#include "app/editor_page_fixture.h"

#include <QPushButton>

namespace nuv {
namespace {

using test::formation;
using test::piece;
using test::typesAt;

// Keeps list order and repeats a cell for each piece in it, so a ladder left over twice in one
// cell would show up as two entries.
QStringList cellsOf(const Formation& document, const QString& type) {
    QStringList cells;
    for (const Piece& p : document.objects())
        if (p.type() == type) cells.append(QStringLiteral("%1,%2").arg(p.row()).arg(p.col()));
    return cells;
}

TEST(OriginalActionsTest, LayoutActionsGiveTheirCells) {
    struct Case {
        const char* name;
        QString mapId;
        QList<Piece> pieces;
        QString action;
        QString type;
        QStringList cells;  // cells of `type` afterwards, in list order
    };
    const Piece imitaterPumpkin = piece("pumpkin", 1, 3, "p1", {"模仿者"});
    // A cob covers two columns, so one at column 7 needs pots at 7 and 8. Smart laddering removes
    // the ladder from a plain pumpkin but leaves exactly one on an imitater pumpkin, even if there
    // were two. Two pumpkins in one cell get one ladder. The crushing cob at (1, 2) keeps its own
    // pot and destroys the one at (1, 3).
    const std::vector<Case> cases = {
        {"pots under both halves of a cob", "day", {piece("cob", 1, 7)}, "花盆", "pot", {"1,7", "1,8"}},
        {"no pots on water rows", "pool", {piece("pea", 2, 1)}, "花盆", "pot", {}},
        {"lily pads skip aquatic plants",
         "pool",
         {piece("pea", 2, 1), piece("cattail", 3, 1), piece("pea", 0, 1)},
         "荷叶",
         "lily",
         {"2,1"}},
        {"no lily pads without water", "day", {piece("pea", 2, 1)}, "荷叶", "lily", {}},
        {"smart ladders drop the others",
         "day",
         {piece("pumpkin", 1, 2), piece("ladder", 1, 2), piece("ladder", 0, 0)},
         "智能搭梯",
         "ladder",
         {}},
        {"smart ladders on imitater pumpkins",
         "day",
         {imitaterPumpkin, piece("ladder", 1, 3), piece("ladder", 1, 3)},
         "智能搭梯",
         "ladder",
         {"1,3"}},
        {"ladders for columns 1 to 5 only",
         "day",
         {piece("pumpkin", 0, 0), piece("pumpkin", 0, 6), piece("pumpkin", 1, 2), piece("pumpkin", 1, 2)},
         "搭梯",
         "ladder",
         {"1,2"}},
        {"crushing pots right of a land cob",
         "day",
         {piece("pot", 1, 2), piece("cob", 1, 2), piece("lily", 1, 3), piece("pot", 1, 3)},
         "碾花盆",
         "pot",
         {"1,2"}},
        {"blasting lily pads right of a water cob",
         "pool",
         {piece("lily", 2, 2), piece("lily", 2, 3), piece("cob", 2, 2), piece("lily", 1, 3)},
         "炸荷叶",
         "lily",
         {"2,2", "1,3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Formation result = OriginalActions::apply(formation(c.mapId, c.pieces), c.action);
        EXPECT_EQ(cellsOf(result, c.type), c.cells);
        EXPECT_EQ(result.mapId(), c.mapId);
    }
}

TEST(OriginalActionsTest, BasesAreReusedAndPumpkinsDamagedOnce) {
    const Formation before =
        formation("day", {piece("pea", 1, 1), piece("pot", 1, 1, "base"), piece("pumpkin", 2, 2, "pk")});
    const Formation potted = OriginalActions::apply(before, "花盆");
    ASSERT_EQ(potted.objects().size(), 4);  // the pumpkin's cell gets the only new pot
    // The pot under the pea is kept with its id and only its frame changes. Three pieces plus one
    // pot for the pumpkin make four.
    EXPECT_EQ(potted.objects()[1].id(), u"base");
    EXPECT_EQ(potted.objects()[1].frameRow(), 1);
    EXPECT_LE(potted.objects()[1].frameCol(), 1);

    const Formation once = OriginalActions::apply(before, "破南瓜");
    EXPECT_EQ(once.objects()[2].frameRow(), 2);
    // Damaging pumpkins that are already damaged must give an equal formation, so repeating the
    // action changes nothing.
    EXPECT_EQ(OriginalActions::apply(once, "破南瓜"), once);
}

TEST(OriginalActionsTest, FailuresAndImitaterKinds) {
    EXPECT_THROW(OriginalActions::apply(formation("day"), "未知"), ArgumentError);
    QList<Piece> many;
    // Fills the formation exactly to the limit, with a single pea at (1, 1) and graves in the next
    // cell. The pot for the pea is enough to go beyond it.
    for (int i = 0; i < kMaxObjects; ++i)
        many.append(piece(i == 0 ? "pea" : "grave", 1, 1 + (i == 0 ? 0 : 1)));
    try {
        OriginalActions::apply(formation("roof", many), "花盆");
        ADD_FAILURE() << "5,001 pieces were accepted";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), u"对象超过5000个");
    }

    const Formation plants =
        formation("day", {piece("pot", 0, 0), piece("cob", 0, 1), piece("pea", 1, 1), piece("grave", 2, 2)});
    // Gives one flag per piece in list order: pot, cob, pea, grave.
    const auto marked = [](const Formation& f) {
        QList<bool> list;
        for (const Piece& p : f.objects()) list.append(p.hasEffect(kEffectImitater));
        return list;
    };
    // The pot counts as a plant here and the grave does not. "非紫卡植物" also leaves out the cob.
    EXPECT_EQ(marked(OriginalActions::imitate(plants, "全部植物")), (QList<bool>{true, true, true, false}));
    EXPECT_EQ(marked(OriginalActions::imitate(plants, "非紫卡植物")),
              (QList<bool>{true, false, true, false}));
    EXPECT_EQ(marked(OriginalActions::imitate(plants, "花盆")), (QList<bool>{true, false, false, false}));
    // An unknown kind returns the formation as it was, unlike apply, which throws ArgumentError
    // for an unknown action.
    EXPECT_EQ(OriginalActions::imitate(plants, "其他"), plants);
}

class QuickLayoutTest : public test::EditorPageFixture {};

TEST_F(QuickLayoutTest, ButtonsLoadTheResultAndShowFailures) {
    open(formation("day", {piece("pumpkin", 1, 2, "pk")}));
    std::unique_ptr<QWidget> view(quickLayoutActions(*page, nullptr));
    // The click only starts the action, so the events are drained before the document is read.
    view->findChild<QPushButton*>("lazy-action-搭梯")->click();
    test::drainEvents();
    EXPECT_EQ(typesAt(document(), 1, 2), (QStringList{"pumpkin", "ladder"}));
    EXPECT_EQ(undoSteps(), 1);
    view->findChild<QPushButton*>("lazy-imitate-南瓜")->click();
    test::drainEvents();
    EXPECT_TRUE(document().objects()[0].hasEffect(kEffectImitater));

    nuv::testing::await(runQuickLayout(*page, "未知"));
    EXPECT_EQ(messages, QStringList{"未知快捷操作"});
    // The two clicks made one undo step each. The failed action adds a message but no step.
    EXPECT_EQ(undoSteps(), 2);
}

}  // namespace
}  // namespace nuv
