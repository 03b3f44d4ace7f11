/*
 * Exercises planting in the editor: the piece built from the page state, the rules for replacing
 * plants and adding bases, growth effects over time, seed cards and the support options. A test
 * opens a formation, sets the page state through rebuild, calls the planting object and then reads
 * the returned value, the state or the document. The state has to be set first, because
 * plantingPiece takes the chosen type, look and frame from it. Time comes from a clock that the
 * tests move by hand, so effect ages are exact.
 */
#include "app/editor_page/planting/editor_page_planting.h"
#include "app/editor_page_fixture.h"
#include "platform/planting_preferences.h"

#include <QCheckBox>
#include <QPushButton>

namespace nuv {
namespace {

using test::formation;
using test::piece;
using test::typesAt;

// Growth effects are drawn only with the display switch "泥土", which new formations have off.
Formation withSoil(const Formation& document) {
    // Returns a changed copy and leaves the given formation alone. Without this switch
    // plantingFeedback records no growth start, as the end of GrowthEffectsAgeRestartAndStop
    // checks.
    return document.copy({.display = document.display().with(QStringLiteral("泥土"), true)});
}

// Gives the tests an editor page whose planting code reads a clock held by the fixture.
class PlantingTest : public test::EditorPageFixture {
  protected:
    // Looked up through the current page on each call instead of being stored, because some tests
    // open several formations one after another.
    EditorPagePlanting& planting() { return *EditorPagePlanting::of(*page); }
    // Stands still until a test assigns it. Opening another formation does not set it back to 0.
    qint64 clock = 0;

    // The page must be open before its planting object can take the clock. The lambda reads the
    // field at each call, so a later assignment to clock counts at once.
    void openWithClock(Formation document, bool readOnly = false) {
        open(std::move(document), readOnly);
        planting().setClock([this] { return clock; });
    }
};

TEST_F(PlantingTest, FrameOfTheNewPlantFollowsTheGrowMode) {
    struct Case {
        QString type;
        int growMode;
        std::optional<std::pair<int, int>> grid;  // rows, columns of the sheet
        bool preview;
        int frameRow;
        std::optional<int> frameCol;  // none: any column of the sheet
    };
    // The state below holds the hand-picked frame (2, 3), so a result of (2, 3) means that the
    // grow mode left the choice alone. Mode 1 depends on the type: fume starts in row 1, pea in
    // row 0. In mode 6 the sheet has two rows, so row 2 becomes row 1, the last one.
    const std::vector<Case> cases = {
        {"fume", 1, std::pair{3, 4}, false, 1, 0},
        {"pea", 1, std::pair{3, 4}, false, 0, 0},
        {"pea", 6, std::pair{2, 4}, false, 1, std::nullopt},  // row 2 clamped into two rows
        {"pea", 7, std::pair{1, 4}, false, 0, 0},
        {"pea", 2, std::pair{3, 4}, true, 0, 0},  // previews never take a random column
        {"pea", 3, std::nullopt, false, 2, 3},    // no sheet: the hand-picked frame
        {"pea", 0, std::pair{3, 4}, false, 2, 3},
        {"pea", 4, std::pair{0, 0}, false, 0, 0},  // an empty grid falls back to the first frame
    };
    openWithClock(formation("day"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString() + " mode " + std::to_string(c.growMode));
        // The grid is replaced for each case. The lambda refers to the case itself, which stays
        // valid because the vector outlives the loop.
        planting().setSheetGrid([&c](const QString&) { return c.grid; });
        page->rebuild([&c](EditorPageState& s) {
            s.selectedType = c.type;
            s.growMode = c.growMode;
            s.frameRow = 2;
            s.frameCol = 3;
        });
        const Piece planted = planting().plantingPiece(1, 4, c.preview);
        EXPECT_EQ(planted.frameRow(), c.frameRow);
        // A random column can only be checked against its range, here 0 to 3 for the sheet with
        // four columns.
        if (c.frameCol)
            EXPECT_EQ(planted.frameCol(), *c.frameCol);
        else
            EXPECT_TRUE(planted.frameCol() >= 0 && planted.frameCol() < 4);
        // Previews share one fixed id, which a piece that is really planted must not carry.
        EXPECT_EQ(planted.id() == u"planting-preview", c.preview);
    }
}

TEST_F(PlantingTest, PlantedPieceCarriesTheChosenLook) {
    openWithClock(formation("day"));
    page->rebuild([](EditorPageState& s) {
        s.selectedType = QStringLiteral("pea");
        s.effects = {QStringLiteral("半透明")};
        s.flip = true;
    });
    const Piece planted = planting().plantingPiece(2, 3);
    EXPECT_EQ(planted.type(), u"pea");
    EXPECT_EQ(planted.layer(), 10);
    EXPECT_TRUE(planted.flipped());
    EXPECT_FALSE(planted.flippedVertical());
    EXPECT_EQ(planted.opacity(), 0.5);
    // Each call makes a new id, even for the same cell and look. Code that wants to find the
    // planted piece again must keep the piece it got.
    EXPECT_NE(planted.id(), planting().plantingPiece(2, 3).id());
}

TEST_F(PlantingTest, PlantingRulesReplaceConflictsAndAddBases) {
    struct Case {
        const char* name;
        QString mapId;
        QList<Piece> before;
        QString type;
        int row, col;
        bool autoLily;
        QString potMode;
        QStringList cellAfter;  // types in the planted cell afterwards, in list order
    };
    // The order in cellAfter matters. An added base comes after the plant, as in pea, lily, while
    // a pot that was already there keeps its earlier place, as in pot, pea. Pot mode "roof" adds
    // nothing on the day map, but "land" does.
    const std::vector<Case> cases = {
        {"replaces a plant", "day", {piece("pea", 1, 1, "old")}, "fume", 1, 1, true, "off", {"fume"}},
        {"lily pad on water", "pool", {}, "pea", 2, 4, true, "off", {"pea", "lily"}},
        {"no lily pad when off", "pool", {}, "pea", 2, 4, false, "off", {"pea"}},
        {"aquatic plants need no lily pad", "pool", {}, "cattail", 3, 4, true, "off", {"cattail"}},
        {"pot on the roof", "roof", {}, "pea", 0, 4, true, "roof", {"pea", "pot"}},
        {"no pot on the ground in roof mode", "day", {}, "pea", 0, 4, true, "roof", {"pea"}},
        {"pot on the ground in land mode", "day", {}, "pea", 0, 4, true, "land", {"pea", "pot"}},
        {"existing pot is kept",
         "roof",
         {piece("pot", 0, 4, "base")},
         "pea",
         0,
         4,
         true,
         "roof",
         {"pot", "pea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWithClock(formation(c.mapId, c.before));
        page->rebuild([&c](EditorPageState& s) {
            s.selectedType = c.type;
            s.autoLily = c.autoLily;
            s.autoPotMode = c.potMode;
        });
        // Takes the type from the state set just above; only the cell is passed in.
        const Piece planted = planting().plantingPiece(c.row, c.col);
        // The result is a plain list of pieces, so it is wrapped in a formation on the same map
        // before the cell is read.
        const QList<Piece> after = planting().replacePlanting(document().objects(), planted);
        EXPECT_EQ(typesAt(formation(c.mapId, after), c.row, c.col), c.cellAfter);
        // The piece must keep its id through the replacement, so that the caller can still refer
        // to it.
        EXPECT_TRUE(
            std::any_of(after.begin(), after.end(), [&](const Piece& p) { return p.id() == planted.id(); }));
    }
}

TEST_F(PlantingTest, GrowthEffectsAgeRestartAndStop) {
    openWithClock(withSoil(formation("day")));
    // Starts at clock 0. Without the restart at 300 this effect would be 949 old at the first
    // check and already gone, since effects end at 650.
    planting().plantingFeedback(piece("pea", 0, 1));
    clock = 300;
    planting().plantingFeedback(piece("pea", 0, 2));
    planting().plantingFeedback(piece("pea", 0, 1));  // restarts, keeps its place
    clock = 300 + 649;
    QList<GrowthEffect> effects = planting().growthEffects();
    ASSERT_EQ(effects.size(), 2);
    // Both effects are 649 old and show frame 5. The restarted one still comes first, because a
    // restart keeps its place in the list.
    EXPECT_EQ(effects[0], (GrowthEffect{0, 1, 5, false}));
    EXPECT_EQ(effects[1], (GrowthEffect{0, 2, 5, false}));
    ASSERT_TRUE(page->state().growthTimer);

    // One step past the last visible age of 649 the list is empty. The timer and the map id are
    // checked after growthTick, the call that ends the run.
    clock = 300 + 650;
    EXPECT_TRUE(planting().growthEffects().isEmpty());
    planting().growthTick();
    EXPECT_FALSE(page->state().growthTimer);
    EXPECT_FALSE(page->state().growthMapId);

    // Outside the lawn no effect starts; with growth effects switched off neither.
    planting().plantingFeedback(piece("pea", 5, 1));  // row 5 is outside the day map
    EXPECT_TRUE(page->state().growthStarts.isEmpty());
    // The new formation lacks the soil switch, so the same cell that worked before now starts
    // nothing.
    openWithClock(formation("day"));
    planting().plantingFeedback(piece("pea", 0, 1));
    EXPECT_TRUE(page->state().growthStarts.isEmpty());
}

TEST_F(PlantingTest, WaterEffectsAreMarked) {
    openWithClock(withSoil(formation("pool")));
    // Row 2 of the pool map is a water row, which is what sets onWater.
    planting().plantingFeedback(piece("pea", 2, 0));
    ASSERT_EQ(planting().growthEffects().size(), 1);
    EXPECT_TRUE(planting().growthEffects()[0].onWater);
}

TEST_F(PlantingTest, CancellingReturnsToSelectAndDropsTheImitaterOnlyForImitate) {
    for (const QString& tool : {QStringLiteral("模仿"), QStringLiteral("放置")}) {
        SCOPED_TRACE(tool.toStdString());
        openWithClock(formation("day"));
        // Fills each kind of selection, so that the checks below can tell a cleared field from one
        // that was empty from the start.
        page->rebuild([&tool](EditorPageState& s) {
            s.tool = tool;
            s.effects = {QStringLiteral("模仿者"), QStringLiteral("高亮")};
            s.selectedId = QStringLiteral("x");
            s.cells = {{1, 1}};
            s.batchRows = {1};
            s.batchColumns = {1};
        });
        planting().cancelPlanting();
        const EditorPageState& s = page->state();
        EXPECT_EQ(s.tool, u"选择");
        // The imitater effect must be gone after the tool "模仿" and still present after "放置". The
        // highlight effect stays in both cases.
        EXPECT_EQ(s.effects.contains(QStringLiteral("模仿者")), tool != u"模仿");
        EXPECT_TRUE(s.effects.contains(QStringLiteral("高亮")));
        EXPECT_FALSE(s.selectedId);
        EXPECT_TRUE(s.cells.isEmpty() && s.batchRows.isEmpty() && s.batchColumns.isEmpty());
    }
}

TEST_F(PlantingTest, RemovingASeedSlotRenumbersTheImitaterSlot) {
    struct Case {
        int removed;
        QStringList remaining;
        std::set<int> imitater;
    };
    // The slots start as pea 0, fume 1, pumpkin 2, with slot 2 marked. Removing slot 1 or slot 0
    // moves the pumpkin to slot 1, and the mark must follow it. Removing slot 2 takes the mark
    // away with the card.
    for (const Case& c : {Case{1, {"pea", "pumpkin"}, {1}}, Case{2, {"pea", "fume"}, {}},
                          Case{0, {"fume", "pumpkin"}, {1}}}) {
        SCOPED_TRACE(c.removed);
        openWithClock(Formation(FormationArgs{
            .mapId = "day", .seedSlots = {"pea", "fume", "pumpkin"}, .imitaterSeedSlots = {2}}));
        page->rebuild([](EditorPageState& s) {
            s.selectedType = QStringLiteral("fume");
            s.tool = QStringLiteral("放置");
        });
        planting().removeSeedSlot(c.removed);
        EXPECT_EQ(document().seedSlots(), c.remaining);
        EXPECT_EQ(document().imitaterSeedSlots(), c.imitater);
        // The shorter card list and the renumbered mark form a single undo step, so one undo
        // brings back both.
        EXPECT_EQ(undoSteps(), 1);
        // Removing the card being planted ends planting.
        EXPECT_EQ(page->state().tool == u"选择", c.removed == 1);
    }
}

TEST_F(PlantingTest, PlantStatesResetAsOneEdit) {
    // The frames differ from the reset state on purpose: fume goes back to row 1, column 0, and
    // pea to row 0. The ladder's row 1 must survive because it is no plant.
    Piece fume = piece("fume", 1, 1, "fume").copy({.frameRow = 0, .frameCol = 2});
    Piece pea = piece("pea", 1, 2, "pea").copy({.frameRow = 2});
    Piece ladder = piece("ladder", 1, 3, "ladder").copy({.frameRow = 1});
    openWithClock(formation("day", {fume, pea, ladder}));
    planting().resetAllPlantStates();
    // Two plants change, yet there is one step to undo.
    EXPECT_EQ(undoSteps(), 1);
    const QList<Piece>& after = document().objects();
    EXPECT_EQ(std::pair(after[0].frameRow(), after[0].frameCol()), std::pair(1, 0));
    EXPECT_EQ(after[1].frameRow(), 0);
    EXPECT_EQ(after[2].frameRow(), 1);  // not a plant
}

TEST_F(PlantingTest, ReadOnlySessionsRefusePlantingEdits) {
    // The fume stands in frame row 0, while a reset would put it in row 1, so an edit that slipped
    // through would change the document text compared below.
    openWithClock(
        Formation(FormationArgs{
            .mapId = "day", .seedSlots = {"pea"}, .pieces = {piece("fume", 1, 1).copy({.frameRow = 0})}}),
        true);
    const QString before = session->documentText();
    planting().resetAllPlantStates();
    planting().removeSeedSlot(0);
    planting().resetPlantState(QPointF(100, 150));
    EXPECT_EQ(session->documentText(), before);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(PlantingTest, SupportBoxesSetAndStoreThePotMode) {
    openWithClock(formation("day"));
    page->rebuild([](EditorPageState& s) {
        s.autoLily = true;
        s.autoPotMode = QStringLiteral("off");
    });
    // Built without a parent, so the unique_ptr owns the view and deletes it together with its
    // boxes.
    std::unique_ptr<QWidget> view(planting().plantingSupportOptions(nullptr));
    auto* roof = view->findChild<QCheckBox*>("original-auto-pot-roof");
    auto* ground = view->findChild<QCheckBox*>("original-auto-pot-land");
    auto* lily = view->findChild<QCheckBox*>("original-autoLily");
    ASSERT_TRUE(roof && ground && lily);
    EXPECT_FALSE(roof->isChecked());
    // The two boxes combine into one mode. Roof alone gives "roof", roof and ground together give
    // "land", and clearing ground leads back to "roof". Ground alone is "ground", as potModeOf
    // shows below.
    roof->click();
    ground->click();
    EXPECT_EQ(page->state().autoPotMode, u"land");
    ground->click();
    EXPECT_EQ(page->state().autoPotMode, u"roof");
    lily->click();
    EXPECT_FALSE(page->state().autoLily);
    // The clicks must reach the stored preferences too, not only the page state: lily pads off and
    // pot mode "roof", as the boxes were left.
    const PlantingPreferences& stored = engine.context->plantingPreferences().current();
    EXPECT_EQ(stored, (PlantingPreferences{.autoLily = false, .potMode = "roof"}));
    EXPECT_EQ(EditorPagePlanting::potModeOf(false, true), u"ground");
    EXPECT_EQ(EditorPagePlanting::potModeOf(false, false), u"off");
}

TEST_F(PlantingTest, SeedChooserOpensOverTheBoardAndSlotsReturnCards) {
    openWithClock(Formation(FormationArgs{.mapId = "day", .seedSlots = {"pea", "fume"}}));
    // Starts in the placing tool to show that opening the chooser ends planting and goes back to
    // "选择".
    page->rebuild([](EditorPageState& s) { s.tool = QStringLiteral("放置"); });
    nuv::testing::await(planting().toggleSeedChooser(true));
    EXPECT_TRUE(page->state().seedChooserOpen);
    EXPECT_EQ(page->state().tool, u"选择");
    QWidget board;
    board.resize(800, 600);
    QWidget* chooser = planting().seedChooserOverlay(&board);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->geometry(), QRect(13, 38, 655, 588));
    QWidget* bank = planting().seedSlotAreas(&board);
    ASSERT_TRUE(bank);
    auto* second = bank->findChild<QPushButton*>("board-seed-return-1");
    ASSERT_TRUE(second);
    second->click();
    // The document has changed as soon as the click returns. The bank's buttons are checked only
    // after the events are drained.
    EXPECT_EQ(document().seedSlots(), QStringList{"pea"});
    test::drainEvents();
    // With one card left, only the button for index 0 may remain.
    EXPECT_TRUE(bank->findChild<QPushButton*>("board-seed-return-0"));
    EXPECT_FALSE(bank->findChild<QPushButton*>("board-seed-return-1"));
    nuv::testing::await(planting().toggleSeedChooser(false));
    EXPECT_FALSE(page->state().seedChooserOpen);
    // A closed chooser has no overlay, and the call returns null instead of an empty widget.
    EXPECT_FALSE(planting().seedChooserOverlay(&board));
}

}  // namespace
}  // namespace nuv
