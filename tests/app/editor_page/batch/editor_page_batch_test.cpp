/*
 * Checks the batch tools of the editor page: marking rows and columns, planting or deleting in all
 * marked cells at once, and the controls that start these operations. A test opens a document,
 * marks cells, runs one batch operation and then compares the remaining pieces, the number of undo
 * steps and the messages. The selection lives in the page's state, so it is read there and not
 * from the batch object.
 */
#include "app/editor_page/batch/editor_page_batch.h"
#include "app/editor_page_fixture.h"

#include <QPushButton>
#include <QRadioButton>

namespace nuv {
namespace {

using test::formation;
using test::piece;
using test::typesAt;

class BatchTest : public test::EditorPageFixture {
  protected:
    EditorPageBatch& batch() { return *EditorPageBatch::of(*page); }
    // Selection mode is switched on before the rows and columns are marked, so a test can call
    // this straight after open().
    void select(OrderedSet<int> rows, OrderedSet<int> columns) {
        batch().setSelectionMode(true);
        batch().updateBatchSelection(std::move(rows), std::move(columns));
    }
    // Lists the ids in document order, so comparing with it also checks that the remaining pieces
    // keep their order.
    QStringList ids() const {
        QStringList list;
        for (const Piece& p : document().objects()) list.append(p.id());
        return list;
    }
};

TEST_F(BatchTest, SelectionIsRowsTimesColumnsOnTheMap) {
    open(formation("day"));
    // Marked in this order: the selection keeps it, rows first.
    select({3, 1, 5, -1}, {2, 0, 9});
    const EditorPageState& s = page->state();
    EXPECT_EQ(s.batchRows.values(), (QList<int>{3, 1}));  // the day map has five rows
    // Column 9 is dropped, because the columns run from 0 to 8.
    EXPECT_EQ(s.batchColumns.values(), (QList<int>{2, 0}));
    // Rows {3, 1} times columns {2, 0}: all the columns of row 3 come first, then those of row 1,
    // each in the order of marking.
    EXPECT_EQ(s.cells.values(), (QList<BoardCell>{{3, 2}, {3, 0}, {1, 2}, {1, 0}}));
    select({1, 3}, {0, 2});
    EXPECT_EQ(page->state().cells.values(), (QList<BoardCell>{{1, 0}, {1, 2}, {3, 0}, {3, 2}}));

    // Leaving with the radio button keeps the rows and columns; leaving for good clears them.
    batch().setSelectionMode(false);
    EXPECT_TRUE(page->state().cells.isEmpty());
    batch().setSelectionMode(true);
    EXPECT_EQ(page->state().cells.size(), 4);
    batch().finishBatchOperations();
    batch().setSelectionMode(true);
    EXPECT_TRUE(page->state().cells.isEmpty());
    EXPECT_EQ(page->state().tool, u"选择");
}

TEST_F(BatchTest, QuickSelectionsFollowTheWaterRows) {
    open(formation("pool"));
    batch().quickSelect(QStringLiteral("水路56列"));
    EXPECT_TRUE(page->state().batchSelectionMode);
    EXPECT_EQ(page->state().batchRows.values(), (QList<int>{2, 3}));
    // The label counts columns from one, so 56列 means the indexes 4 and 5.
    EXPECT_EQ(page->state().batchColumns.values(), (QList<int>{4, 5}));
    batch().quickSelect(QStringLiteral("重置批量选择"));
    EXPECT_TRUE(page->state().cells.isEmpty());
    open(formation("day"));
    // The day map has no water rows, so the same kind of choice marks nothing there.
    batch().quickSelect(QStringLiteral("水路"));
    EXPECT_TRUE(page->state().cells.isEmpty());
}

TEST_F(BatchTest, BatchPlacingIsOneUndoStepAndSkipsCoveredCells) {
    open(formation("day"));
    page->rebuild([](EditorPageState& s) { s.selectedType = QStringLiteral("cob"); });
    select({1}, {0, 1, 2, 3, 8});
    batch().batchPlace();
    EXPECT_EQ(undoSteps(), 1);
    QList<int> cobColumns;
    for (const Piece& p : document().objects())
        if (p.type() == u"cob") cobColumns.append(p.col());
    // A cob is two columns wide. The one at 0 covers 1, the one at 2 covers 3, and at 8 the second
    // half would lie off the map, so five marked columns give two pieces.
    EXPECT_EQ(cobColumns, (QList<int>{0, 2}));

    // Planting again over the same cells replaces the earlier pieces.
    batch().batchPlace();
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(document().objects().size(), 2);
}

TEST_F(BatchTest, BatchPlacingRefusesMoreThanTheLimit) {
    QList<Piece> many;
    // All the pieces share one cell, apart from the marked one, and have ids of their own. The
    // document is exactly full, so a single further piece goes over the limit.
    for (int i = 0; i < kMaxPieces; ++i) many.append(piece("grave", 0, 8, QStringLiteral("g%1").arg(i)));
    open(formation("day", many));
    select({1}, {0});
    batch().batchPlace();
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(messages, QStringList{"对象数量不能超过 5000"});
}

TEST_F(BatchTest, DeletingMatchesKindsAndCoveredCells) {
    struct Case {
        const char* name;
        OrderedSet<int> columns;
        QString kind;
        QStringList remaining;
    };
    const std::vector<Case> cases = {
        {"pumpkin takes its ladder", {2}, "南瓜", {"cob", "pea", "far"}},
        {"ladder alone", {2}, "梯子", {"pumpkin", "cob", "pea", "far"}},
        {"a cob is hit through its right cell", {5}, "全部", {"pumpkin", "ladder", "pea", "far"}},
        {"regular plants only", {2, 4, 7}, "普通植物", {"pumpkin", "ladder", "far"}},
    };
    // Only row 1 is marked, so the piece "far" in row 3 remains in each case. The cob stands at
    // column 4 and covers 5 as well, which is why marking column 5 alone removes it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(formation("day",
                       {piece("pumpkin", 1, 2, "pumpkin"), piece("ladder", 1, 2, "ladder"),
                        piece("cob", 1, 4, "cob"), piece("pea", 1, 7, "pea"), piece("pea", 3, 2, "far")}));
        select({1}, c.columns);
        batch().batchDelete(c.kind);
        EXPECT_EQ(ids(), c.remaining);
        EXPECT_EQ(undoSteps(), 1);
    }
}

TEST_F(BatchTest, TheDeleteActionAndClearingTheFormation) {
    open(formation("day", {piece("pumpkin", 1, 2, "pumpkin"), piece("ladder", 1, 2, "ladder"),
                           piece("pea", 0, 0, "pea")}));
    batch().deleteSelection();  // nothing selected: nothing happens
    EXPECT_EQ(undoSteps(), 0);
    // No cells are marked, so the delete action falls back on the single selected piece. The
    // ladder on the pumpkin goes with it, in the same undo step.
    page->rebuild([](EditorPageState& s) { s.selectedId = QStringLiteral("pumpkin"); });
    batch().deleteSelection();
    EXPECT_EQ(ids(), QStringList{"pea"});
    EXPECT_FALSE(page->state().selectedId);
    EXPECT_EQ(undoSteps(), 1);

    // Marks a cell so that the test can see the selection being emptied along with the document.
    select({0}, {0});
    nuv::testing::await(batch().clearFormation());
    EXPECT_TRUE(document().objects().isEmpty());
    EXPECT_TRUE(page->state().cells.isEmpty());
    EXPECT_EQ(undoSteps(), 2);
    nuv::testing::await(batch().clearFormation());  // already empty: no step
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(BatchTest, ClearByKindDeletesOnlyForTheStateItWasChosenFor) {
    for (bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile);
        messages.clear();
        open(formation("day", {piece("pumpkin", 1, 2, "pumpkin"), piece("pea", 1, 3, "pea")}));
        select({1}, {2, 3});
        batch().setKindPicker([this, changedMeanwhile]() -> QCoro::Task<std::optional<QString>> {
            EXPECT_TRUE(page->state().batchClearOpen);
            // Edits the document while the picker is open. A changed sun value is enough to make
            // the choice stale, although the pieces and the marked cells are the same.
            if (changedMeanwhile) session->execute(document().copy({.sunValue = 50}));
            co_return QStringLiteral("南瓜");
        });
        nuv::testing::await(batch().chooseBatchClear());
        EXPECT_FALSE(page->state().batchClearOpen);
        if (changedMeanwhile) {
            EXPECT_EQ(ids(), (QStringList{"pumpkin", "pea"}));
            EXPECT_EQ(messages, QStringList{"主画面或选区已更新，请重新选择清除范围"});
            // A refused choice is not taken over as the shovel's filter either.
            EXPECT_EQ(page->state().batchShovelFilter, u"普通植物");
        } else {
            EXPECT_EQ(ids(), QStringList{"pea"});
            EXPECT_EQ(page->state().batchShovelFilter, u"南瓜");
        }
    }
}

TEST_F(BatchTest, ReadOnlySessionsRefuseBatchEdits) {
    open(formation("day", {piece("pea", 1, 1, "pea")}), true);
    select({1}, {1, 2});
    batch().batchPlace();
    batch().batchDelete(QStringLiteral("全部"));
    // Selects the piece directly, so that removeSelected() has a target and only the read-only
    // session can hold it back.
    page->rebuild([](EditorPageState& s) { s.selectedId = QStringLiteral("pea"); });
    batch().removeSelected();
    nuv::testing::await(batch().clearFormation());
    EXPECT_EQ(ids(), QStringList{"pea"});
    EXPECT_EQ(undoSteps(), 0);

    // Built without a parent, so the test has to own the widget.
    std::unique_ptr<QWidget> controls(batch().batchControls(nullptr));
    ASSERT_TRUE(controls);
    for (const char* key : {"batch-clear-type", "batch-clear-selection", "batch-clear-map"})
        EXPECT_FALSE(controls->findChild<QPushButton*>(key)->isEnabled()) << key;
}

TEST_F(BatchTest, ViewsDriveTheSelection) {
    open(formation("day", {piece("pea", 2, 4, "pea")}));
    std::unique_ptr<QWidget> mode(batch().batchModeControls(nullptr));
    mode->findChild<QRadioButton*>("original-rHowGrow1")->click();
    EXPECT_TRUE(page->state().batchSelectionMode);

    EXPECT_TRUE(page->boardModel().showBatchOverlay);
    std::unique_ptr<QWidget> controls(batch().batchControls(nullptr));
    ASSERT_TRUE(controls && controls->objectName() == u"web-batch-controls");
    controls->findChild<QPushButton*>("batch-quick-陆路")->click();
    // The whole day map is land: 5 rows times 9 columns are 45 cells.
    EXPECT_EQ(page->state().cells.size(), 45);
    // The controls are made anew after the selection has changed, and the button is then taken
    // from the new widget.
    controls.reset(batch().batchControls(nullptr));
    controls->findChild<QPushButton*>("batch-clear-selection")->click();
    EXPECT_TRUE(document().objects().isEmpty());

    mode.reset(batch().batchModeControls(nullptr));
    mode->findChild<QPushButton*>("batch-toggle-selectors")->click();
    EXPECT_FALSE(page->boardModel().showBatchOverlay);
}

}  // namespace
}  // namespace nuv
