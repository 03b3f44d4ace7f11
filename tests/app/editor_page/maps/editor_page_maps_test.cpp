/*
 * Runs map changes and preset loading through EditorPageMaps on a fixture page and checks what
 * reaches the document, the page state, the messages and the built widgets. The tests share one
 * pattern: put a formation into page->current, set page->pageState or the scripted dialog answers,
 * call maps, then compare. Operations that return a task are awaited before their results are
 * read. The later tests build the real views and drive them by clicks and taps, so the widgets'
 * object names are part of what is checked.
 */
#include "app/editor_page/maps/editor_page_maps.h"

#include "app/editor_page/maps/map_preset_views.h"
#include "app/page_feature_fixture.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include <QPushButton>
#include "app/engine_context.h"
#include "domain/original_catalog.h"
#include "library/browser_presets.h"
#include "library/library_browser.h"

namespace nuv {
namespace {

using nuv::testing::await;
using test::formation;
using test::piece;

class MapsTest : public test::PageFeatureTest {
  protected:
    MapsTest() {
        // The last argument stands in for opening a formation: it runs at once inside the
        // coroutine and raises navigations only after the document holds the formation, so a
        // raised count means the document can be read.
        maps = std::make_unique<EditorPageMaps>(
            takePage(), test::fakeDialogs(answers), catalog,
            [this](Formation formation, FormationFileLink link) -> QCoro::Task<void> {
                page->current->execute(formation, link.name);
                ++navigations;
                co_return;
            });
    }
    // Declared before maps, so it is ready when the constructor passes it on and is destroyed
    // after maps.
    OriginalCatalog catalog;
    int navigations = 0;
    std::unique_ptr<EditorPageMaps> maps;
};

TEST_F(MapsTest, MapChangeKeepsWhatFitsOrNothing) {
    // The numbers are row and column, counted from zero. The day map has rows 0 to 4, so only
    // pieces[1] in row 5 falls off.
    const QList<Piece> pieces = {piece("pea", 0, 0), piece("pea", 5, 1), piece("zombie", 4, 8),
                                 piece("cob", 2, 7), piece("grave", 3, 3)};
    page->current->execute(formation(QStringLiteral("pool"), pieces));
    await(maps->applyMapSelection(QStringLiteral("day"), true));
    const Formation kept = page->current->document();
    EXPECT_EQ(kept.mapId(), QStringLiteral("day"));
    // Row 5 is off the five-row map; zombies, items and a two-cell cob stay like plants.
    EXPECT_EQ(kept.objects(), (QList<Piece>{pieces[0], pieces[2], pieces[3], pieces[4]}));
    EXPECT_EQ(page->pageState.pendingMapId, QStringLiteral("day"));
    EXPECT_EQ(page->fits, 1);

    // All four remaining pieces would fit on the six-row pool, so the empty result comes from the
    // false flag and not from a lack of room.
    await(maps->applyMapSelection(QStringLiteral("pool"), false));
    EXPECT_TRUE(page->current->document().objects().isEmpty());
}

TEST_F(MapsTest, PickerChoiceIsRefusedWhenTheDocumentChangedMeanwhile) {
    page->current->execute(formation(QStringLiteral("pool"), {piece("pea", 5, 0)}));
    answers.map = MapPickerResult{true, QStringLiteral("day")};
    // The edit made during the picker keeps the map id at pool and only removes the pea, so
    // comparing map ids alone would not notice it.
    answers.whileMapPickerOpen = [this] { page->current->execute(formation(QStringLiteral("pool"), {})); };
    await(maps->chooseMapFromCatalog());
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("主画面已更新，请重新选择地图")});
    EXPECT_EQ(page->current->document().mapId(), QStringLiteral("pool"));

    // The scripted answer is still day; with the hook cleared the same choice goes through, which
    // ties the refusal above to the edit in between.
    answers.whileMapPickerOpen = {};
    await(maps->chooseMapFromCatalog());
    EXPECT_EQ(page->current->document().mapId(), QStringLiteral("day"))
        << page->messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(MapsTest, ToolboxSendsMapChangesAndPresetsToTheMainPage) {
    page->toolbox = true;
    await(maps->applyMapSelection(QStringLiteral("day"), false));
    await(maps->useFormationPreset(QStringLiteral("炮位"), 3, false));
    EXPECT_EQ(page->actions, (QStringList{QStringLiteral("changeMap"), QStringLiteral("usePreset")}));
    // Payloads line up with actions by position: the first belongs to changeMap, the second to
    // usePreset.
    EXPECT_EQ((*page->payloads[0])["keepPlants"], false);
    EXPECT_EQ((*page->payloads[1])["index"], 3);
}

TEST_F(MapsTest, PresetListFollowsTheGroupAndRows) {
    page->current->execute(formation(QStringLiteral("pool"), {}));
    maps->chooseFormationPreset(QStringLiteral("炮位"));
    EXPECT_EQ(page->pageState.toolboxTab, 1);
    EXPECT_EQ(page->pageState.presetRows, 6);
    EXPECT_EQ(maps->presetListGroup(), QStringLiteral("炮位"));
    const auto sixRows = maps->presetListEntries();
    ASSERT_FALSE(sixRows.isEmpty());
    for (const OriginalPreset& entry : sixRows) EXPECT_TRUE(entry.name.startsWith(QStringLiteral("泳池-")));
    maps->setPresetRows(5);
    for (const OriginalPreset& entry : maps->presetListEntries())
        EXPECT_FALSE(entry.name.startsWith(QStringLiteral("泳池-")));
    // Zero rows is the choice for whole formations, so the list's group changes along with it.
    maps->setPresetRows(0);
    EXPECT_EQ(maps->presetListGroup(), QStringLiteral("阵型"));
    // The group key and its visible label differ here; state and object names use the key.
    EXPECT_EQ(EditorPageMaps::presetLayoutLabel(QStringLiteral("无炮")), QStringLiteral("乙哥布局"));
}

TEST_F(MapsTest, PresetsLoadAsThePartSays) {
    page->current->execute(formation(QStringLiteral("day"), {piece("pea", 0, 0)}));
    page->pageState.presetGroup = QStringLiteral("炮位");
    const OriginalPreset layout = catalog.cobLayouts().value(0);
    await(maps->useFormationPreset(QStringLiteral("炮位"), layout.index));
    // Loading the same layout twice shows that layouts add to the board instead of replacing it.
    await(maps->useFormationPreset(QStringLiteral("炮位"), layout.index));
    const Formation twice = page->current->document();
    // The pea comes first and each load appends equally many pieces. With 9 objects, (9 - 1) / 2
    // gives 4 per load, so objects 1 and 5 are the same layout piece from the two loads and must
    // still have different ids.
    const qsizetype added = (twice.objects().size() - 1) / 2;
    ASSERT_GT(added, 0);
    EXPECT_EQ(twice.mapId(), QStringLiteral("day"));
    EXPECT_NE(twice.objects()[1].id(), twice.objects()[1 + added].id());
    EXPECT_FALSE(page->pageState.presetGroup);

    // A whole formation without changing the map keeps only what fits the current map.
    for (const OriginalPreset& preset : catalog.formations()) {
        const Formation own = preset.decode(QStringLiteral("pool"));
        // Only a six-row formation can lose pieces on the five-row day map; the first one found is
        // enough.
        if (own.map().rows != 6) continue;
        await(maps->useFormationPreset(QStringLiteral("阵型"), preset.index, false));
        EXPECT_EQ(page->current->document().mapId(), QStringLiteral("day"));
        for (const Piece& p : page->current->document().objects()) EXPECT_LT(p.row(), 5);
        await(maps->useFormationPreset(QStringLiteral("阵型"), preset.index, true));
        EXPECT_EQ(page->current->document().mapId(), own.mapId());
        break;
    }

    // A preset that can't be loaded is reported as a page message, and the awaited task still
    // finishes normally.
    await(maps->useFormationPreset(QStringLiteral("阵型"), 99999));
    EXPECT_TRUE(page->messages.last().startsWith(QStringLiteral("打开阵型失败：")));
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

TEST_F(MapsTest, ViewsCarryTheirKeysAndFollowThePage) {
    QWidget root;
    QWidget* controls = mapChangeControls(*maps, QStringLiteral("lazy-change-map"), &root);
    ASSERT_NE(controls->findChild<QPushButton*>(QStringLiteral("lazy-change-map")), nullptr);
    auto* keep = controls->findChild<QCheckBox*>(QStringLiteral("original-map-keep-plants"));
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->isChecked());
    // The box and the page state are tied both ways: a click writes the state, and setting the
    // state moves the box.
    keep->click();
    EXPECT_FALSE(maps->keepPlantsOnMapChange());
    page->pageState.keepPlantsOnMapChange->setValue(true);
    EXPECT_TRUE(keep->isChecked());

    // The formations tile has a title and a subtitle of its own.
    presetSelector(*maps, QStringLiteral("阵型"), 25, &root);
    const QString formationsTile =
        root.findChild<QPushButton*>(QStringLiteral("preset-selector-阵型"))->text();
    EXPECT_TRUE(formationsTile.startsWith(QStringLiteral("阵型选择\n25 个名阵，与存档库共用")))
        << formationsTile.toStdString();
    presetSelector(*maps, QStringLiteral("无炮"), 21, &root);
    root.findChild<QPushButton*>(QStringLiteral("preset-selector-无炮"))->click();
    EXPECT_EQ(page->pageState.presetGroup, QStringLiteral("无炮"));
    QWidget* list = presetList(*maps, &root);
    // The browser's object name joins the group key and the row count, so it tells which list was
    // built.
    EXPECT_NE(list->findChild<LibraryBrowser*>(QStringLiteral("toolbox-preset-list-无炮-6")), nullptr);
    list->findChild<QPushButton*>(QStringLiteral("preset-rows-0"))->click();
    EXPECT_EQ(page->pageState.presetRows, 0);
    // The list widget itself has to survive the change of rows, because the back button is looked
    // up in it afterwards.
    list->findChild<QPushButton*>(QStringLiteral("preset-picker-back"))->click();
    EXPECT_FALSE(page->pageState.presetGroup);
}

// The open list is the archive browser picking presets: the formations, or the layouts of the
// chosen rows drawn on their own scene; a tap loads the entry into the document.
TEST_F(MapsTest, ThePresetListPicksFromTheBrowsersPresets) {
    test::awaitFuture(context->libraryPresets().ensurePreviewIndex());
    // A rows value of 0 skips the row check, and a count of -1 asks only for a list that isn't
    // empty.
    struct Case {
        QString group;
        int rows;
        qsizetype count;  // formations: every built-in preset
    };
    const qsizetype formations = context->libraryPresets().all().size();
    for (const Case& c : {Case{QStringLiteral("阵型"), 0, formations}, Case{QStringLiteral("炮位"), 6, -1},
                          Case{QStringLiteral("无炮"), 5, -1}}) {
        page->pageState.presetGroup = c.group;
        // The formations case still gets a layout key here; its rows value of 0 is what selects
        // formations.
        page->pageState.layoutGroup = c.group == u"阵型" ? QStringLiteral("炮位") : c.group;
        page->pageState.presetRows = c.rows;
        // A new root for each case destroys the previous browser, so the lookup by name can't find
        // an old one.
        QWidget root;
        root.resize(410, 600);
        presetList(*maps, &root);
        root.show();
        auto* browser = root.findChild<LibraryBrowser*>(QStringLiteral("toolbox-preset-list-") + c.group +
                                                        QLatin1Char('-') + QString::number(c.rows));
        ASSERT_NE(browser, nullptr) << c.group.toStdString();
        EXPECT_EQ(browser->currentLayout().kind, LibraryLayout::Kind::Picker);
        const QList<LibraryEntry> shown = browser->model().filtered();
        ASSERT_FALSE(shown.isEmpty());
        if (c.count >= 0) {
            EXPECT_EQ(shown.size(), c.count);
        }
        for (const LibraryEntry& entry : shown) {
            ASSERT_TRUE(entry.isPreset());
            if (c.rows != 0) {
                EXPECT_EQ(BoardMap::byId(entry.presetRef()->mapId()).rows, c.rows);
            }
        }

        // The counter runs on across the cases, so each one compares with its own starting value.
        const int before = navigations;
        const auto* row = dynamic_cast<const LibraryPresetRow*>(shown.front().presetRef().get());
        ASSERT_NE(row, nullptr);
        browser->controller().tap(shown.front(), false);
        // The tap doesn't return a task to await, so the event loop is run for up to five seconds
        // until the navigation callback has counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigations == before + 1; }, 5000))
            << c.group.toStdString();
        EXPECT_EQ(page->current->name(), row->name());
        EXPECT_FALSE(page->pageState.presetGroup) << "a used preset closes the list";
    }
}

}  // namespace
}  // namespace nuv
