/*
 * Tests the editor page from its controller up to whole windows: pointer gestures, undo,
 * shortcuts, document switches, exit guards, tabs, and the toolbox and library beside the board.
 * Most tests send pointer events or state changes straight to an EditorPageController and read the
 * result from its state and its session, without a widget. The later ones build real pages,
 * workspaces and hosts over the same kind of engine. Much of the work finishes in a later turn of
 * the event loop, so a test has to drain events or wait for a condition before it checks such an
 * effect.
 */
#include "app/editor_page/editor_page.h"
#include "app/editor_page/editor_page_board.h"
#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/editor_workspace.h"
#include "app/library_page/library_page.h"
#include "library/library_browser.h"
#include "library/library_presets.h"
#include "library/library_browser_controller.h"
#include "app/startup/loaders.h"
#include "app/toolbox/toolbox_root.h"
#include "app/app_fixture.h"
#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"
#include "platform/planting_preferences.h"
#include "platform/window_bridge.h"
#include "storage/formation_repository.h"
#include "widgets/message_toast.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace nuv {
namespace {

using nuv::testing::await;
using test::drainEvents;

// An engine over the generated artwork of this build, with its own preferences folder.
struct PageEngine {
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    EngineContext* context = nullptr;
    std::shared_ptr<FormationRepository> repository;

    explicit PageEngine(EngineRole role = EngineRole::Main) {
        // Assets come from the build's own root; the temporary folder serves only for the
        // preferences.
        engine = std::make_unique<Engine>(QStringLiteral("main"), EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [this, role](const EngineStart& start) {
            context = new EngineContext(start, role, folder.filePath("prefs"));
        });
        engine->run("entry", entries);
        // Waits for the artwork here, so the tests start with it loaded.
        await(whenFinished(context->artwork().ensureLoaded()));
        // An in-memory database, so each PageEngine starts with an empty repository that
        // disappears with it.
        repository = await(FormationRepository::open(QStringLiteral(":memory:")));
    }

    EditorSessionPtr session(EditorSessionOptions options = {}) {
        return EditorSession::create(repository, std::move(options));
    }
};

// Starts from a default Formation and replaces only the pieces, so the map and the sun value keep
// their defaults.
Formation withPieces(QList<Piece> pieces) {
    return Formation().copy({.pieces = std::move(pieces)});
}

Piece piece(const QString& id, const QString& type, int row, int col, int layer = 1) {
    return Piece(PieceArgs{.id = id, .type = type, .row = row, .col = col, .layer = layer});
}

// Rows and columns count from zero. The point is in the board's own coordinates, as the
// controller's pointer methods expect it.
QPointF cellPoint(const Formation& document, int row, int col) {
    return BoardGeometry(document).cellCenter(row, col);
}

class EditorPageTest : public ::testing::Test {
  protected:
    PageEngine engine;
    // Made from the engine above, so it must stay declared after it.
    EditorSessionPtr session = engine.session({.document = withPieces({}), .persistDraft = false});
    std::unique_ptr<EditorPageController> page;

    void SetUp() override { makePage(session); }
    // The page goes first and the events are drained after it, so whatever its destruction leaves
    // in the queue is handled while the engine and the session still exist.
    void TearDown() override {
        page.reset();
        drainEvents();
    }
    // Can be called again within a test. The new controller is constructed before the assignment
    // destroys the old one, and it is set up only after that.
    void makePage(EditorSessionPtr shown, bool sidebar = false) {
        page = std::make_unique<EditorPageController>(
            *engine.context, EditorPageDescription{.session = shown, .sidebar = sidebar});
        page->setUp();
    }
    // Runs one whole gesture with pointer 1: a press at the first point, moves through the others,
    // then the release. The list must not be empty; a single point makes a click.
    void drag(const QList<QPointF>& points) {
        page->pointerPressed(1, points.front(), Qt::LeftButton);
        for (const QPointF& point : points.mid(1)) page->pointerMoved(1, point);
        page->pointerReleased(1);
    }
    void click(QPointF point) { drag({point}); }
    const Formation& document() const { return page->session()->document(); }
};

TEST_F(EditorPageTest, StartsWithTheDocumentedDefaults) {
    // setUp() is deliberately not called, because it would already replace some defaults, such as
    // the text of the sun field, with the document's values.
    auto fresh =
        std::make_unique<EditorPageController>(*engine.context, EditorPageDescription{.session = session});
    const EditorPageState& s = fresh->state();
    EXPECT_EQ(s.tool, "选择");
    EXPECT_EQ(s.category, "植物");
    EXPECT_EQ(s.selectedType, "pea");
    EXPECT_EQ(s.shovelFilter, "智能");
    EXPECT_EQ(s.batchShovelFilter, "普通植物");
    EXPECT_TRUE(s.batchSelectorsVisible);
    EXPECT_EQ(s.growMode, 1);
    EXPECT_EQ(s.toolboxTab, 2);
    EXPECT_EQ(s.presetRows, 5);
    EXPECT_EQ(s.layoutGroup, "炮位");
    EXPECT_TRUE(s.presetChangeMap);
    EXPECT_TRUE(s.keepPlantsOnMapChange->value());
    EXPECT_EQ(s.sunController->text(), "9990") << "replaced by the document's value at set-up";
    EXPECT_EQ(s.exportScale, 1.0);
    EXPECT_TRUE(s.exportBackground);
    EXPECT_EQ(s.windowStyle, 1);
    EXPECT_EQ(s.sidebarMode, "toolbox");
    EXPECT_TRUE(s.sidebarVisible);
    EXPECT_EQ(s.fallbackSidebarPosition, QPointF(812, 0));
    EXPECT_TRUE(s.sidebarChain.isFinished());
    EXPECT_EQ(s.canvasFocus->label(), "canvas-shortcuts");
    EXPECT_EQ(s.nameFocus->label(), "document-name");
    EXPECT_EQ(s.documentGeneration, 0);
    EXPECT_EQ(s.boardTransform->value(), QTransform());
    for (const auto& controller : s.toolboxScrollControllers) EXPECT_NE(controller, nullptr);
    EXPECT_EQ(s.autoLily, engine.context->plantingPreferences().current().autoLily);
    EXPECT_EQ(fresh->documentToken(), session->id() + ":0");
}

TEST_F(EditorPageTest, TheRebuildHookRefreshesEveryTimeAndPublishesOncePerTurn) {
    int refreshed = 0;
    int published = 0;
    // The two hooks count separately. Three rebuilds in one turn give three refreshes but a single
    // publish after the drain. The direct rebuild adds to neither count, and the one made under a
    // remote state adds only a refresh, which ends at four and one.
    page->hooks().refreshFormationOutput = [&] { ++refreshed; };
    page->hooks().publishWindowState = [&]() -> QCoro::Task<void> {
        ++published;
        co_return;
    };
    page->rebuild([](EditorPageState& s) { s.toolboxTab = 4; });
    page->rebuild();
    page->rebuild();
    EXPECT_EQ(page->state().toolboxTab, 4);
    EXPECT_EQ(refreshed, 3);
    EXPECT_EQ(published, 0) << "the publish waits for the next turn";
    drainEvents();
    EXPECT_EQ(published, 1);

    page->rebuildDirectly([](EditorPageState& s) { s.toolboxTab = 1; });
    // While the page is applying a state that came from elsewhere, publishing it would send the
    // same state back.
    page->writableState().applyingRemoteState = true;
    page->rebuild();
    drainEvents();
    EXPECT_EQ(refreshed, 4) << "direct rebuilds neither refresh nor publish";
    EXPECT_EQ(published, 1) << "a remote state being applied is not published back";
}

TEST_F(EditorPageTest, APlacingDragIsOneUndoStep) {
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    QList<QPointF> points;
    // Five cells in row 1 and then column 2 once more. The gesture must hold five pieces and not
    // six, since the return to a planted cell adds nothing.
    for (int col = 0; col < 5; ++col) points << cellPoint(document(), 1, col);
    points << cellPoint(document(), 1, 2);  // back over a cell planted in this gesture
    // Written out instead of calling drag(), because the checks below look at the page in the
    // middle of the gesture.
    page->pointerPressed(1, points.front(), Qt::LeftButton);
    for (const QPointF& point : points.mid(1)) page->pointerMoved(1, point);
    EXPECT_EQ(page->state().gesturePieces.size(), 5);
    EXPECT_TRUE(document().objects().isEmpty()) << "the session is written at the end only";
    page->pointerPressed(2, cellPoint(document(), 3, 3), Qt::LeftButton);  // a second finger
    EXPECT_TRUE(page->state().gestureActive);
    page->pointerReleased(2);
    EXPECT_TRUE(page->state().gestureActive) << "another pointer's release does not end the gesture";
    page->pointerReleased(1);
    EXPECT_EQ(document().objects().size(), 5);
    EXPECT_EQ(session->undoStack().size(), 1u);

    // One undo takes back all five pieces and one redo brings them back, so the gesture is a
    // single step in both directions.
    await(page->undoEditing());
    EXPECT_TRUE(document().objects().isEmpty());
    await(page->redoEditing());
    EXPECT_EQ(document().objects().size(), 5);
}

TEST_F(EditorPageTest, PlacingRefusesCellsThatDoNotFitAndSteppedPlantsStayOne) {
    page->rebuild([](EditorPageState& s) {
        s.tool = QString::fromUtf16(kToolPlace);
        s.selectedType = QStringLiteral("cob");
    });
    // The cob would cover columns 8 and 9, but the last column is 8. The refused click must not
    // leave an empty undo step either.
    click(cellPoint(document(), 0, 8));
    EXPECT_TRUE(document().objects().isEmpty()) << "a width-2 type does not fit in the last column";
    EXPECT_TRUE(session->undoStack().empty());

    page->rebuild([](EditorPageState& s) { s.selectedType = QStringLiteral("pea"); });
    click(cellPoint(document(), 0, 0));
    ASSERT_EQ(document().objects().size(), 1);
    const Piece first = document().objects().front();
    click(cellPoint(document(), 0, 0));
    ASSERT_EQ(document().objects().size(), 1) << "a click on the same plant steps its state";
    EXPECT_EQ(document().objects().front().id(), first.id());
    // The second click keeps the piece and its id and moves its state on by one: the same frame
    // row, the next frame column.
    EXPECT_EQ(std::pair(document().objects().front().frameRow(), document().objects().front().frameCol()),
              std::pair(first.frameRow(), first.frameCol() + 1));
}

TEST_F(EditorPageTest, TheLimitOfPiecesRefusesAFurtherPlacement) {
    QList<Piece> many;
    // All the pieces are stacked in the far corner, so the cell clicked below is free and only the
    // total count can refuse the placement.
    for (int i = 0; i < kMaxPieces; ++i)
        many << piece(QStringLiteral("p%1").arg(i), QStringLiteral("grave"), 4, 8);
    session->execute(withPieces(many));
    QStringList messages;
    page->hooks().showMessage = [&](const QString& text) { messages << text; };
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    click(cellPoint(document(), 0, 0));
    EXPECT_EQ(messages, QStringList{"最多支持 5000 个对象"});
    EXPECT_EQ(document().objects().size(), kMaxPieces);
}

TEST_F(EditorPageTest, SelectStepsThroughStackedPiecesAndTheFirstPlantsState) {
    session->execute(withPieces(
        {piece("low", "lily", 2, 3, 1), piece("mid", "pea", 2, 3, 2), piece("top", "pumpkin", 2, 3, 3)}));
    const QPointF point = cellPoint(document(), 2, 3);
    QStringList selected;
    // Four clicks on three stacked pieces: the fourth must come round to the piece the first one
    // selected.
    for (int i = 0; i < 4; ++i) {
        click(point);
        selected << page->state().selectedId.value_or(QString());
    }
    // The expected order is taken from piecesAtPointer(), so the test compares the selection with
    // the page's own stacking order and does not fix one of its own.
    const QList<Piece> under = page->piecesAtPointer(point);
    ASSERT_EQ(under.size(), 3);
    QStringList expected;
    for (const Piece& p : under) expected << p.id();
    expected << under.front().id();
    EXPECT_EQ(selected, expected) << "top, middle, bottom and around";
    // One step for the execute() that set up the pieces and four for the clicks.
    EXPECT_EQ(session->undoStack().size(), 1u + 4u) << "each click steps the first plant once";
    EXPECT_EQ(page->state().hoveredCell, (BoardCell{2, 3}));
}

TEST_F(EditorPageTest, TheSmartShovelTakesOnePiecePerGesture) {
    session->execute(
        withPieces({piece("a", "pea", 1, 1, 2), piece("b", "wallnut", 1, 1, 1), piece("c", "pea", 1, 2, 2)}));
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolShovel); });
    // The smart shovel hits sprites pixel by pixel.
    await(engine.context->artwork().ensurePieceImages(document().objects(), true));
    const QPointF point = cellPoint(document(), 1, 1);
    const QSet<QString> before = page->shovelTargets(point);
    // Two pieces lie under the point, but the smart shovel targets only one of them.
    ASSERT_EQ(before.size(), 1);
    // The drag passes over the same cell three times. Without the limit of one piece per gesture,
    // the later moves would also take the piece that the first hit uncovered.
    drag({point, point + QPointF(1, 1), point});
    EXPECT_EQ(document().objects().size(), 2) << "the piece beneath needs a second gesture";
    // The execute() that set up the pieces is the first step and the whole drag is the second.
    EXPECT_EQ(session->undoStack().size(), 2u);
    EXPECT_FALSE(page->state().gesturePieces.contains(piece("a", "pea", 1, 1, 2)))
        << "the top piece went first";
    // A second gesture reaches what the first one uncovered.
    ASSERT_EQ(page->shovelTargets(point), QSet<QString>{"b"});
    click(point);
    ASSERT_EQ(document().objects().size(), 1);
    // The piece in the neighbouring cell is untouched by both gestures.
    EXPECT_EQ(document().objects().front().id(), "c");
}

TEST_F(EditorPageTest, TheShovelBankSwitchesToolsAndReadOnlyChangesNothing) {
    page->toggleBoardShovel();
    EXPECT_EQ(page->state().tool, "铲除");
    page->toggleBoardShovel();
    EXPECT_EQ(page->state().tool, "选择");

    auto readOnly = engine.session(
        {.document = withPieces({piece("a", "pea", 0, 0)}), .readOnly = true, .persistDraft = false});
    // Replaces the page from SetUp() by one over the read-only session; document() follows it,
    // because it asks the current page for its session.
    makePage(readOnly);
    page->toggleBoardShovel();
    EXPECT_EQ(page->state().tool, "选择");
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    // One click on an empty cell and one on the existing piece: the first must not plant and the
    // second must not step the piece's state.
    click(cellPoint(document(), 1, 1));
    click(cellPoint(document(), 0, 0));
    EXPECT_EQ(document().objects().size(), 1);
    EXPECT_FALSE(page->canUndoEditing());
    EXPECT_FALSE(page->boardModel().plantingPreview);
}

TEST_F(EditorPageTest, PressesOnTheBoardsControlsOrWithOtherButtonsStartNoGesture) {
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    // The first three points lie on controls drawn within the board, so the press belongs to them
    // and not to the cells. The last two lie on a free cell and fail only because of the buttons:
    // the right one alone, or both together.
    const std::vector<std::pair<QPointF, Qt::MouseButtons>> presses = {
        {QPointF(40, 70), Qt::LeftButton},                           // the sun editor
        {QPointF(640, 30), Qt::LeftButton},                          // the shovel bank
        {BoardPainter::seedSlotBounds(2).center(), Qt::LeftButton},  // a seed slot
        {cellPoint(document(), 2, 2), Qt::RightButton},
        {cellPoint(document(), 2, 2), Qt::LeftButton | Qt::RightButton},
    };
    for (const auto& [point, buttons] : presses) {
        page->pointerPressed(1, point, buttons);
        EXPECT_FALSE(page->state().gestureActive) << point.x() << "," << point.y();
        page->pointerReleased(1);
    }
    EXPECT_TRUE(document().objects().isEmpty());
}

TEST_F(EditorPageTest, TheSecondaryButtonAnywhereEndsPlanting) {
    page->rebuild([](EditorPageState& s) {
        s.tool = QString::fromUtf16(kToolPlace);
        s.selectedId = QStringLiteral("x");
        s.cells = {BoardCell{0, 0}};
    });
    // The press is reported for the page as a whole and has no position, so it works wherever the
    // pointer is. It also drops the selected piece and the marked cells, not only the tool.
    page->pagePressed(Qt::RightButton);
    EXPECT_EQ(page->state().tool, "选择");
    EXPECT_FALSE(page->state().selectedId);
    EXPECT_TRUE(page->state().cells.isEmpty());
}

TEST_F(EditorPageTest, UndoAndRedoGoThroughTheTabsWhenThereAreAny) {
    auto tabs = EditorTabsController::create(engine.repository, engine.session());
    page = std::make_unique<EditorPageController>(
        *engine.context, EditorPageDescription{.session = tabs->activeSession(), .tabs = tabs});
    page->setUp();
    // Kept in a variable so that the checks go on using the session that was edited, whatever the
    // tabs do in between.
    const EditorSessionPtr active = tabs->activeSession();
    active->execute(Formation().copy({.sunValue = 100}));
    // The undo goes through the tabs, so the test waits until they are no longer busy with the
    // edit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tabs->busy(); }, 5000));
    EXPECT_TRUE(page->canUndoEditing());
    await(page->undoEditing());
    EXPECT_EQ(active->document().sunValue(), Formation().sunValue());
    EXPECT_TRUE(page->canRedoEditing());
    await(page->redoEditing());
    EXPECT_EQ(active->document().sunValue(), 100);
    // The page uses the tabs, so it is destroyed before they are disposed.
    page.reset();
    tabs->dispose();
}

TEST_F(EditorPageTest, ShortcutsMapKeysAndStayOutOfTextFields) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<ShortcutAction> action;
    };
    // Control and Meta both count as the command key, but adding Alt turns the shortcut off, and
    // so does a letter without a modifier. Ctrl+Shift+Z is left out on macOS, so this table
    // settles nothing about it there.
    const std::vector<Case> cases = {
        {Qt::Key_Z, Qt::ControlModifier, ShortcutAction::Undo},
        {Qt::Key_Z, Qt::MetaModifier, ShortcutAction::Undo},
        {Qt::Key_Y, Qt::ControlModifier, ShortcutAction::Redo},
        {Qt::Key_S, Qt::ControlModifier, ShortcutAction::Save},
        {Qt::Key_Delete, Qt::NoModifier, ShortcutAction::Delete},
        {Qt::Key_Backspace, Qt::NoModifier, ShortcutAction::Delete},
        {Qt::Key_Escape, Qt::NoModifier, ShortcutAction::Cancel},
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
        {Qt::Key_Z, Qt::NoModifier, std::nullopt},
#ifndef Q_OS_MACOS
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorPageController::shortcutFor(c.key, c.modifiers), c.action)
            << c.key << " " << c.modifiers;
    }
    session->execute(Formation().copy({.sunValue = 100}));
    // The second argument says that a text field has the focus. Undo must then leave the document
    // alone; the same call with false undoes the edit.
    page->shortcut(ShortcutAction::Undo, true);
    drainEvents();
    EXPECT_EQ(document().sunValue(), 100) << "typing keeps the key's text meaning";
    page->shortcut(ShortcutAction::Undo, false);
    drainEvents();
    EXPECT_EQ(document().sunValue(), Formation().sunValue());
}

TEST_F(EditorPageTest, TopBarAndStatusTextsFollowTheSession) {
    EXPECT_EQ(page->autosaveLabel(), "自动保存已开启");
    EXPECT_EQ(page->statusBarParts().at(2), "点击格子");
    // The cell (1, 4) counts from zero and the status bar from one, which gives row 2 and column
    // 5.
    page->updatePlantingPointer(cellPoint(document(), 1, 4));
    EXPECT_EQ(page->statusBarParts().at(2), "行 2 / 列 5");
    EXPECT_EQ(page->statusBarParts().at(3), "选择");
    EXPECT_EQ(page->statusBarHint(), "点击植物切换状态；属性面板可精确选层");
    session->setReadOnly(true);
    EXPECT_EQ(page->autosaveLabel(), "只读");
    EXPECT_FALSE(page->canRename());
    // The width follows the text but is held between 80 and 220: one letter gets the minimum and
    // 200 wide letters get the maximum.
    EXPECT_EQ(EditorPage::nameBoxWidth(QStringLiteral("a")), 80);
    EXPECT_EQ(EditorPage::nameBoxWidth(QString(200, QLatin1Char('W'))), 220);
    // Moving the sidebar anywhere from 0 to 814 leaves the content 1224 wide; this includes its
    // default position at 812.
    for (double x : {0.0, 400.0, 812.0, 814.0}) EXPECT_EQ(EditorPage::contentWidth(QPointF(x, 0)), 1224) << x;
}

TEST_F(EditorPageTest, AnotherSessionResetsTheDocumentStateAndKeepsTheTools) {
    int published = 0;
    page->hooks().publishWindowState = [&]() -> QCoro::Task<void> {
        ++published;
        co_return;
    };
    // Sets values of both kinds at once: the tool and the plant type, which must survive a change
    // of session, and the selection, the mirrors and the board's zoom, which belong to the
    // document and must not.
    page->rebuild([](EditorPageState& s) {
        s.tool = QString::fromUtf16(kToolPlace);
        s.selectedType = QStringLiteral("sunflower");
        s.selectedId = QStringLiteral("x");
        s.cells = {BoardCell{1, 1}};
        s.mirrors = {Formation()};
        s.mirrorScales = {1.0};
        s.mirrorBackgrounds = {true};
        s.mirrorPokerWidths = {false};
        s.mirrorPositions = {QPointF()};
        s.boardTransform->setValue(QTransform::fromScale(2, 2));
    });
    drainEvents();
    // Forgets the publish caused by the rebuild above, so that the count further down covers the
    // session changes only.
    published = 0;
    page->setDescription(EditorPageDescription{.session = session});
    EXPECT_EQ(page->state().documentGeneration, 0) << "the same session resets nothing";
    EXPECT_EQ(page->state().selectedId, "x");

    auto other = engine.session({.document = Formation().copy({.sunValue = 250}), .persistDraft = false});
    page->setDescription(EditorPageDescription{.session = other});
    auto third = engine.session({.persistDraft = false});
    page->setDescription(EditorPageDescription{.session = other});
    page->setDescription(EditorPageDescription{.session = third});
    const EditorPageState& s = page->state();
    // Three descriptions were set after the first session, but the second of them named the
    // session already shown. Only real changes count, so the generation is 2.
    EXPECT_EQ(s.documentGeneration, 2);
    EXPECT_EQ(s.tool, "放置");
    EXPECT_EQ(s.selectedType, "sunflower");
    EXPECT_FALSE(s.selectedId);
    EXPECT_TRUE(s.cells.isEmpty());
    EXPECT_TRUE(s.mirrors.isEmpty());
    EXPECT_TRUE(s.mirrorPositions.isEmpty());
    EXPECT_EQ(s.boardTransform->value(), QTransform());
    EXPECT_EQ(s.sunController->text(), QString::number(third->document().sunValue()));
    drainEvents();
    // Both changes happened in the same turn and are published together.
    EXPECT_EQ(published, 1);

    // The page now follows the new session only.
    int rebuilt = 0;
    QObject::connect(page.get(), &EditorPageController::rebuilt, [&] { ++rebuilt; });
    // An edit in the session the page has left must not rebuild it. The edit in the third session
    // must do so, which also proves that the connection above works.
    session->execute(Formation().copy({.sunValue = 77}));
    EXPECT_EQ(rebuilt, 0);
    third->execute(Formation().copy({.sunValue = 78}));
    EXPECT_GT(rebuilt, 0);
}

// No platform warning reaches the program; a page hidden for the release delay gives back the
// engine's rebuildable caches, and one shown again before it keeps them.
TEST_F(EditorPageTest, AHiddenPageReleasesTheEnginesCachesAfterTheDelay) {
    LibraryPresets& presets = engine.context->libraryPresets();
    ASSERT_FALSE(presets.all().isEmpty());
    // With no delay, the 20 ms wait below is long enough for the release to happen.
    page->setHiddenReleaseDelay(std::chrono::milliseconds(0));
    // The round in which the page is shown again comes first and must keep the cache. The second
    // leaves the page hidden and must empty it.
    for (const bool shownAgain : {true, false}) {
        // Reading a preset's document fills the cache. Without this the second round could pass
        // with a cache that was empty from the start.
        presets.all().first()->document();
        ASSERT_GT(presets.cachedDocumentCount(), 0);
        page->lifecycleChanged(LifecycleState::Hidden);
        if (shownAgain) page->lifecycleChanged(LifecycleState::Resumed);
        QTest::qWait(20);
        EXPECT_EQ(presets.cachedDocumentCount() == 0, !shownAgain) << shownAgain;
    }
}

TEST_F(EditorPageTest, SetUpAndTearDownKeepOneExitGuard) {
    ExitGuards& guards = engine.context->exitGuards();
    EXPECT_EQ(guards.size(), 1u);
    EXPECT_EQ(page->state().sunController->text(), QString::number(document().sunValue()));
    // Disposing removes the guard at once. The destructor that follows must cope with a page
    // already disposed and leave the count at zero.
    page->dispose();
    EXPECT_EQ(guards.size(), 0u);
    page.reset();
    EXPECT_EQ(guards.size(), 0u);
}

TEST_F(EditorPageTest, ARefusedQuitSaysWhyAndHowToGetOutUntilTheSaveSucceeds) {
    // An archive already holds the session's identifier: every save of it fails.
    QFuture<ArchiveRecord> stored = engine.repository->saveArchive(Formation(), QStringLiteral("dup"), QStringLiteral("别人"));
    stored.waitForFinished();
    auto failing = engine.session({.document = withPieces({}), .id = QStringLiteral("dup")});
    // Removes the fixture's page and its exit guard, so that only the view over the failing
    // session is asked about quitting.
    page.reset();
    EditorPage view(*engine.context, EditorPageDescription{.session = failing});
    view.resize(810, 695);
    view.show();
    // Gives the session something unsaved. The quit has to try to store it and fails, because the
    // archive id is already taken.
    failing->execute(Formation().copy({.sunValue = 200}));
    ExitGuards& guards = engine.context->exitGuards();
    // Looks the toast up by name in the view's window at each call, and returns an empty text if
    // there is none.
    const auto toast = [&view]() -> QString {
        const auto* label = view.window()->findChild<QLabel*>(QString::fromLatin1(kMessageToastName));
        return label ? label->text() : QString();
    };

    // The guard answers false, which cancels the quit. The message has two parts: the cause, taken
    // from the save error, and the way to retry.
    EXPECT_FALSE(await(guards.runNewestFirst()));
    EXPECT_EQ(toast(), QStringLiteral("尚未保存，已取消退出：存档 ID 已存在\n"
                                      "点击“自动保存失败”重试保存；保存成功后即可退出。"));

    // The second attempt must build its message anew in the current language, for the cause as
    // well as for the advice.
    await(engine.context->language().setLanguage(QStringLiteral("en")));
    EXPECT_FALSE(await(guards.runNewestFirst())) << "the quit stays refused while the save fails";
    EXPECT_EQ(toast(), QStringLiteral("Not saved, so the editor stays open: The archive ID already exists\n"
                                      "Click “Autosave failed” to retry the save; once it succeeds you can quit."));

    // The way out: once the cause is gone, the indicator's retry saves and quitting is allowed.
    await(whenFinished(engine.repository->deleteArchive(QStringLiteral("dup"))));
    view.controller().retryAutosave();
    // Waits for the save that the retry started, so the error and the guard are checked against
    // its result.
    await(whenFinished(failing->flush()));
    EXPECT_FALSE(failing->saveError());
    EXPECT_TRUE(await(guards.runNewestFirst()));
}

TEST_F(EditorPageTest, TheExitGuardStoresTheTypedNameEndsTheGestureAndFlushes) {
    auto saved = engine.session();
    makePage(saved);
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    // Opens the inline rename and leaves it open: the new name is typed but not confirmed when the
    // guard runs.
    page->renameDocument();
    page->writableState().nameController->setText(QStringLiteral("新名字"));
    // No release follows. The guard itself must end the gesture, otherwise the piece being planted
    // would be missing from the stored document.
    page->pointerPressed(1, cellPoint(document(), 0, 0), Qt::LeftButton);
    ASSERT_TRUE(page->state().gestureActive);
    // A successful run has to do all three in one go: take over the typed name, write the
    // gesture's piece into the session, and store the result. The saved status alone would not
    // show that the name and the piece were included.
    EXPECT_TRUE(await(engine.context->exitGuards().runNewestFirst()));
    EXPECT_EQ(saved->name(), "新名字");
    EXPECT_EQ(saved->document().objects().size(), 1);
    EXPECT_FALSE(page->state().gestureActive);
    EXPECT_FALSE(saved->saveError());
    EXPECT_EQ(saved->status(), QString::fromUtf16(kSessionSaved));
}

TEST_F(EditorPageTest, LeavingTheApplicationEndsTheDragAsOneStep) {
    page->rebuild([](EditorPageState& s) { s.tool = QString::fromUtf16(kToolPlace); });
    page->pointerPressed(1, cellPoint(document(), 0, 0), Qt::LeftButton);
    page->pointerMoved(1, cellPoint(document(), 0, 1));
    // Losing the focus commits the two cells covered so far as one undo step. The move and the
    // release after it belong to a gesture that has already ended, so the third cell stays empty.
    page->lifecycleChanged(LifecycleState::Inactive);
    EXPECT_EQ(document().objects().size(), 2);
    EXPECT_EQ(session->undoStack().size(), 1u);
    page->pointerMoved(1, cellPoint(document(), 0, 2));
    page->pointerReleased(1);
    EXPECT_EQ(document().objects().size(), 2) << "the rest of the drag changes nothing";
}

TEST_F(EditorPageTest, EditsBesideTheLibraryRefreshItOnceAfterTheLastEdit) {
    int refreshes = 0;
    page->hooks().refreshLibraryView = [&]() -> QCoro::Task<void> {
        ++refreshes;
        co_return;
    };
    // Set directly, so that choosing the library sidebar does not itself run the rebuild hooks.
    page->rebuildDirectly([](EditorPageState& s) { s.sidebarMode = QStringLiteral("library"); });
    for (int i = 1; i <= 5; ++i) {
        session->execute(Formation().copy({.sunValue = 100 + i}));
        // The pauses are short, so each edit arrives while the refresh for the one before it is
        // still waiting. None may happen until the edits have stopped.
        QTest::qWait(20);
    }
    EXPECT_EQ(refreshes, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes > 0; }, 2000));
    // Waits on after the first refresh, so that a second one, left over from an earlier edit,
    // would be caught.
    QTest::qWait(250);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(EditorPageTest, BusyScopesClearTheirFlagAlsoOnFailure) {
    const auto failing = [](EditorPageController& p) -> QCoro::Task<void> {
        // The scope gets the flag as a pointer to member, sets it at once and clears it in its
        // destructor. The exception below unwinds the coroutine's locals, and that is what resets
        // the flag.
        EditorPageController::BusyScope busy(p, &EditorPageState::transferBusy);
        EXPECT_TRUE(p.busy());
        throw StateError(QStringLiteral("失败"));
        co_return;
    };
    EXPECT_THROW(await(failing(*page)), StateError);
    EXPECT_FALSE(page->state().transferBusy);
    EXPECT_FALSE(page->busy());
}

TEST(EditorWorkspaceTest, GuardsTabSwitchesAndKeepsItsFlushBeforeThePagesGuard) {
    PageEngine engine;
    auto tabs = EditorTabsController::create(engine.repository, engine.session());
    ExitGuards& guards = engine.context->exitGuards();
    {
        EditorWorkspace workspace(*engine.context, tabs, QStringLiteral(":memory:"));
        // One guard belongs to the workspace and one to the page inside it.
        EXPECT_EQ(guards.size(), 2u);
        EXPECT_TRUE(tabs->hasTabSwitchGuard());
        EditorPageController& page = workspace.page()->controller();
        EXPECT_EQ(page.editingTabs(), tabs);
        EXPECT_EQ(page.description().dataPath, ":memory:");
        const EditorSessionPtr first = tabs->activeSession();
        page.rebuild([](EditorPageState& s) {
            s.tool = QString::fromUtf16(kToolPlace);
            s.cells = {BoardCell{0, 0}};
        });

        await(tabs->newBlank());
        // The page follows the newly active tab through queued events, so its session is read only
        // after the drain.
        drainEvents();
        EXPECT_NE(page.session(), first) << "the page shows the active tab";
        EXPECT_EQ(page.state().tool, "放置");
        EXPECT_TRUE(page.state().cells.isEmpty());

        // Set by hand to play a running save. The tab switch then has to throw and leave the
        // active tab as it was; once the flag is cleared, the same call succeeds.
        page.writableState().saving = true;
        const EditorSessionPtr second = tabs->activeSession();
        EXPECT_THROW(await(tabs->activate(0)), NuvError);
        EXPECT_EQ(tabs->activeSession(), second) << "a running save keeps the tab";
        page.writableState().saving = false;
        await(tabs->activate(0));
        drainEvents();
        EXPECT_EQ(page.session(), first);
    }
    // The end of the block destroyed the workspace, which must take both exit guards and the tab
    // switch guard with it. The tabs outlive it and are disposed by the test.
    EXPECT_EQ(guards.size(), 0u);
    EXPECT_FALSE(tabs->hasTabSwitchGuard());
    tabs->dispose();
}

TEST(EditorWorkspaceTest, TheMainLibraryPageOpensTheWorkspaceAndFlushesTheTabsWhenItCloses) {
    PageEngine engine;
    auto library = std::unique_ptr<LibraryPage>(LibraryPage::mainMode(*engine.context));
    // The workspace is not there as soon as the library page is made, so the test waits up to ten
    // seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->workspace() != nullptr; }, 10000));
    EditorWorkspace* workspace = library->workspace();
    // Held here as well, so the tabs and the active session can still be examined once the
    // workspace is gone.
    EditorTabsPtr tabs = workspace->tabs();
    const EditorSessionPtr active = tabs->activeSession();
    active->execute(Formation().copy({.sunValue = 300}));
    workspace->close();
    // Closing is not finished when close() returns. The tabs count as disposed at its end, and by
    // then the edit made just before must have been stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->isDisposed(); }, 10000));
    EXPECT_EQ(active->status(), QString::fromUtf16(kSessionSaved));
    EXPECT_FALSE(active->saveError());
    drainEvents();
    EXPECT_EQ(engine.context->exitGuards().size(), 0u) << "a closed workspace leaves no guard";
    EXPECT_EQ(library->workspace(), nullptr);
}

TEST(EditorWorkspaceTest, TheInWindowLibraryIsBuiltOnlyWhenTheSidebarFirstShowsIt) {
    // A library page reads the whole archive list; an editor that never shows it must not.
    PageEngine engine;
    auto library = std::unique_ptr<LibraryPage>(LibraryPage::mainMode(*engine.context));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->workspace() != nullptr; }, 10000));
    EditorPage* page = library->workspace()->page();
    ASSERT_NE(page, nullptr);
    // Gives a library page that was built too early the time to appear, so the empty list below
    // means something.
    drainEvents();
    EXPECT_TRUE(page->findChildren<LibraryPage*>().isEmpty());
    page->controller().rebuild([](EditorPageState& s) {
        s.sidebarVisible = true;
        s.sidebarMode = QStringLiteral("library");
    });
    drainEvents();
    const auto embedded = page->findChildren<LibraryPage*>();
    ASSERT_EQ(embedded.size(), 1);
    EXPECT_EQ(embedded[0]->mode(), LibraryPage::Mode::Embedded);
    // The page's state must point at the very library page that was built, since other code finds
    // it through this key.
    EXPECT_EQ(page->controller().state().libraryPageKey.data(), embedded[0]);
    library->workspace()->close();
    drainEvents();
}

TEST(ToolboxRootTest, ShowsTheToolboxPageAndRebuildsWhenTheSidebarPageChanges) {
    PageEngine engine(EngineRole::Toolbox);
    auto session = engine.session({.persistDraft = false});
    SidebarHost host(*engine.context, session);
    ASSERT_NE(host.page(), nullptr);
    EditorPageController& page = host.page()->controller();
    EXPECT_TRUE(page.sidebar());
    EXPECT_FALSE(page.description().dataPath);
    EXPECT_FALSE(page.editingTabs());
    // Emits the window bridge's signal directly, in place of a message from the host. The host
    // widget rebuilds once but keeps the session, so the document's state stays as it was.
    emit engine.context->windowBridge().sidebarPageChanged(QStringLiteral("library"));
    EXPECT_EQ(host.rebuilds(), 1);
    EXPECT_EQ(page.session(), session);
    EXPECT_EQ(page.state().documentGeneration, 0) << "the same session: nothing is reset";
}

TEST(EditorPageViewTest, HostPointerReportsMoveThePreviewOnlyOverTheBoard) {
    PageEngine engine;
    auto session = engine.session({.persistDraft = false});
    EditorPage view(*engine.context, EditorPageDescription{.session = session});
    view.resize(1300, 800);
    view.show();
    drainEvents();
    EditorPageController& page = view.controller();
    ASSERT_NE(view.board(), nullptr);
    // Reports from the host use window coordinates, so the board's top left corner is added to
    // each point within the board.
    const QPointF origin = view.board()->mapTo(view.window(), QPointF(0, 0));
    const QPointF cell = BoardGeometry(session->document()).cellCenter(2, 3);
    const auto report = [&](QPointF point) {
        page.updateNativePlantingPointer(ChannelValue{{"x", point.x()}, {"y", point.y()}});
    };
    report(origin + cell);
    EXPECT_EQ(page.state().hoveredCell, (BoardCell{2, 3}));
    report(origin + QPointF(-10, 300));
    EXPECT_FALSE(page.state().pointerPosition) << "10 points left of the board";
    report(origin + cell);
    // A null value means that the pointer is no longer over the window, and it clears the position
    // just as a point beside the board does.
    page.updateNativePlantingPointer(ChannelValue());
    EXPECT_FALSE(page.state().pointerPosition);
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

// With native windows the top bar's toolbox button is the way back to a sidebar window the user
// closed: it hides a shown toolbox and asks the host to show it again once it is gone.
TEST(EditorPageViewTest, TheNativeTopBarsToolboxButtonBringsBackAClosedToolbox) {
    PageEngine engine;
    MethodChannel host(WindowBridge::kChannelName, engine.engine->messenger());
    QStringList methods;
    ChannelValue lastArguments;
    // Plays the native host: it records each method and its latest arguments and answers with
    // success, so the test can tell which request a click sent.
    host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        methods.push_back(call.method);
        lastArguments = call.arguments;
        result.success(true);
    });
    auto session = engine.session({.persistDraft = false});
    EditorPage view(*engine.context, EditorPageDescription{.session = session});
    view.resize(900, 800);
    view.show();
    for (int round = 0; round < 20; ++round) drainEvents();
    ASSERT_TRUE(view.controller().state().nativeWindows);
    auto* button = view.findChild<QPushButton*>(QStringLiteral("main-sidebar-toolbox"));
    ASSERT_NE(button, nullptr);
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("main-sidebar-selection-toolbox")), nullptr);

    // Sends the host's report about the sidebar to the page and drains, so that the button
    // reflects the new state before it is clicked.
    const auto stateFromHost = [&](bool visible) {
        const ChannelValue event{{"visible", visible}, {"mode", "toolbox"}};
        await(host.call(QStringLiteral("sidebarStateChanged"), event));
        for (int round = 0; round < 5; ++round) drainEvents();
    };
    stateFromHost(true);
    // Drops the calls made during set-up and by the report, which leaves only what the click
    // causes. With the toolbox shown, that is one request to change the sidebar's visibility.
    methods.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    for (int round = 0; round < 10; ++round) drainEvents();
    EXPECT_EQ(methods, QStringList{QStringLiteral("setSidebarVisible")});

    stateFromHost(false);  // the user closed the sidebar window
    // Looked up again, because the rebuild after the report may have replaced the button found
    // earlier.
    button = view.findChild<QPushButton*>(QStringLiteral("main-sidebar-toolbox"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isChecked());
    methods.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    for (int round = 0; round < 10; ++round) drainEvents();
    ASSERT_EQ(methods, QStringList{QStringLiteral("selectSidebarMode")});
    // The request names the mode to show, so a closed sidebar comes back with the toolbox and not
    // with another page.
    EXPECT_EQ(lastArguments.value("mode", std::string()), "toolbox");
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

// The single-window page outside a workspace cannot open tabs, so its embedded library offers none.
TEST(EditorPageViewTest, TheEmbeddedLibraryOffersNoNewTabWithoutAWorkspace) {
    PageEngine engine;
    auto session = engine.session();
    EditorPage view(*engine.context, EditorPageDescription{.session = session});
    view.resize(1300, 800);
    view.show();
    for (int round = 0; round < 20; ++round) drainEvents();
    // No handler answers for a host in this test, unlike in the one above, and the page stays in
    // its single-window form, with the library inside it.
    ASSERT_FALSE(view.controller().state().nativeWindows);
    // The embedded library is made when the sidebar first shows it.
    view.controller().rebuild([](EditorPageState& s) {
        s.sidebarVisible = true;
        s.sidebarMode = QStringLiteral("library");
    });
    for (int round = 0; round < 5; ++round) drainEvents();
    auto* library = qobject_cast<LibraryPage*>(view.controller().state().libraryPageKey.data());
    ASSERT_NE(library, nullptr);
    // The library page creates its browser later than itself, so the test waits for it before it
    // reads the callbacks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->browser() != nullptr; }, 10000));
    // An empty callback is how the browser is told that new tabs are not on offer.
    EXPECT_FALSE(library->browser()->controller().callbacks().onOpenArchiveInNewTab);
}

}  // namespace
}  // namespace nuv
