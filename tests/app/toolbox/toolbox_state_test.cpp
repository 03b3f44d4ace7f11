// The toolbox's controls against the page state: after any received state every control shows
// what a freshly built toolbox shows; texts are English in English; every tab fits the sidebar.

#include "app/editor_page/editor_page.h"
#include "app/editor_page/batch/editor_page_batch.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/engine_context.h"
#include "app/startup/loaders.h"
#include "app/toolbox/toolbox_view.h"
#include "app/app_fixture.h"
#include "domain/json.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"
#include "platform/planting_preferences.h"
#include "platform/window_bridge.h"
#include "storage/formation_repository.h"
#include "widgets/app_dropdown.h"
#include "widgets/sidebar_tabs.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace nuv {
namespace {

using nuv::testing::await;
using test::drainEvents;

// One event's handling can post another, such as a layout request after a show, so a single pass
// may leave the controls half updated. Five rounds bound the wait. Code that changes the page's
// state has to call this before it reads what the controls show.
void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
        drainEvents();
    }
}

// isVisibleTo asks whether the widget would show if `root` did, so the answer does not depend on
// the root's own window. Qt gives its internal children names such as qt_scrollarea_viewport;
// those are left out, but their descendants are still judged on their own.
bool showing(const QWidget* widget, const QWidget* root) {
    return widget->isVisibleTo(root) && !widget->objectName().startsWith(QLatin1String("qt_"));
}

// What a control shows, one line per control of `root` in the order of building.
QStringList snapshot(const QWidget* root) {
    QStringList lines;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!showing(widget, root)) continue;
        // Class, name and enabled state start each line, so two controls with the same text still
        // differ, and a control that is only greyed out wrongly shows up in the comparison.
        QString line = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                       widget->objectName() +
                       (widget->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
        // Tested before the button branch, so a tile adds only its mark, whatever its base class
        // is.
        if (const auto* tile = qobject_cast<const CardTile*>(widget)) {
            line += tile->marked() ? QStringLiteral(" marked") : QString();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            // A button without the dynamic property "active" gives an invalid QVariant, which
            // reads as false. A checked button "A" without that property adds " [A] 1 0".
            line += QStringLiteral(" [%1] %2 %3")
                        .arg(button->text())
                        .arg(button->isChecked())
                        .arg(button->property("active").toBool());
        } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            // Only the current choice counts here; the other entries of a drop-down are not
            // compared.
            line += QStringLiteral(" [%1]").arg(box->currentText());
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            line += QStringLiteral(" [%1]").arg(label->text());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            line += QStringLiteral(" [%1]").arg(field->text());
        } else if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
            line += QStringLiteral(" [%1]").arg(text->toPlainText());
        } else {
            // Containers and other widgets without a value of their own drop the line begun above,
            // so a different nesting of plain widgets is no difference between two snapshots.
            continue;
        }
        lines << line;
    }
    return lines;
}

Formation document(FormationArgs args) {
    return Formation(std::move(args));
}

// A toolbox engine with the build's artwork, its page over a session without drafts and the
// page's toolbox contents, 410 x 695 as in the sidebar window.
struct ToolboxFixture {
    // Members are destroyed in reverse order, so the folder that holds the preferences path
    // outlives the engine, the session and the page.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    // Filled in by the entry callback while the engine runs. The constructor dereferences it right
    // after run() returns, so the callback must have been called by then.
    EngineContext* context = nullptr;
    EditorSessionPtr session;
    std::unique_ptr<EditorPageController> page;
    std::unique_ptr<QWidget> view;

    ToolboxFixture() {
        engine = std::make_unique<Engine>("toolbox", EngineOptions{AssetBundle::buildRoot()});
        EntryPointRegistry entries;
        entries.add("entry", [this](const EngineStart& start) {
            context = new EngineContext(start, EngineRole::Toolbox, folder.filePath("prefs"));
        });
        engine->run("entry", entries);
        // The artwork has to be complete before the page and its view are built, or the controls
        // would be created and measured while images are still loading.
        await(whenFinished(context->artwork().ensureLoaded()));
        session = EditorSession::create(nullptr, {.persistDraft = false});
        page = std::make_unique<EditorPageController>(
            *context, EditorPageDescription{.session = session, .sidebar = true});
        page->setUp();
        // Built without a parent, so the unique_ptr is the sole owner. The widget must be a
        // ToolboxView, since toolbox() dereferences the cast without a check.
        view.reset(page->views().toolboxContents(*page, nullptr));
        // Sized before it is shown, so the first layout already has the sidebar's width, which
        // cutControls() later measures against.
        view->resize(ToolboxView::kWidth, ToolboxView::kHeight);
        view->show();
        settle();
    }
    ~ToolboxFixture() {
        // The view is built over the page, so it goes first and the page second. Events still
        // queued are then drained while the session and the engine exist, because members are
        // destroyed only after this body.
        view.reset();
        page.reset();
        drainEvents();
    }

    ToolboxView& toolbox() { return *qobject_cast<ToolboxView*>(view.get()); }
    void chooseTab(int tab) {
        EditorPageToolbox::of(*page).chooseTab(tab);
        settle();
    }
    // Takes over the page's own window state changed by `change`, as the host delivers the main
    // page's state.
    void receive(const std::function<void(ChannelValue&)>& change) {
        WindowExchange* exchange = windowExchange(*page);
        // Starting from the page's current state means that a callback names only the keys it
        // changes. What earlier calls changed therefore stays in force unless it is overwritten.
        ChannelValue map = exchange->windowState();
        // Every state handed over in this test program carries this same token, so the token does
        // not tell two of them apart; only the other keys do.
        map["documentToken"] = "main:0";
        change(map);
        // A failed ASSERT leaves only this function, without settling. The failure is recorded,
        // but the calling test goes on with the old state.
        ASSERT_TRUE(exchange->receiveWindowState(map));
        settle();
    }
    // The controls of a toolbox built now for the same state.
    QStringList fresh() {
        // A second toolbox over the same page as the live one. It gets the same size, so both lay
        // out alike, and it is built after the state arrived, so it needs no update to be right.
        ToolboxView built(*page);
        built.resize(ToolboxView::kWidth, ToolboxView::kHeight);
        built.show();
        settle();
        // findChildren leaves out the root itself, so only the contents of the two toolboxes are
        // compared, not the two top widgets.
        QStringList lines = snapshot(&built);
        // `built` dies when this function returns, so the live view is named as host again first.
        // Otherwise the page could be left with a host that no longer exists.
        EditorPageToolbox::of(*page).setHost(view.get());
        return lines;
    }
};

void setDocument(ChannelValue& map, const Formation& formation) {
    // The document travels as its canonical text inside one key, so replacing it leaves the other
    // keys of the state alone.
    map["documentJson"] = toUtf8(canonicalDocumentText(formation));
}

ChannelValue cellList(std::initializer_list<std::pair<int, int>> cells) {
    ChannelValue list = ChannelValue::array();
    // Each pair becomes a two-element array, row first: {{1, 0}, {3, 0}} gives [[1,0],[3,0]]. The
    // order of the list is kept, which the insertion order test relies on.
    for (const auto& [row, col] : cells) list.push_back(ChannelValue::array({row, col}));
    return list;
}

// Received states that change what nearly every control of the five tabs shows, one after the
// other: after each, in each tab, the live toolbox must equal a toolbox built for that state.
TEST(ToolboxStateTest, EveryControlOfEveryTabShowsTheReceivedState) {
    // One fixture serves all tabs, so the state left by one tab's steps is the starting point of
    // the next tab.
    ToolboxFixture fixture;
    struct Step {
        const char* name;
        std::function<void(ChannelValue&)> change;
    };
    // Differs from an empty Formation in map, sun and fog together, so controls for any of these
    // have something to update. The step below captures it by reference, so it must outlive the
    // loop.
    const Formation fogged = document({.mapId = QStringLiteral("pool"), .sunValue = 500, .fogColumns = 3});
    // The order matters, because receive() builds on the state left by the step before. A step
    // inserted in the middle also changes what the later ones are tested against.
    const std::vector<Step> steps = {
        {"batch mode without cells", [](ChannelValue& map) { map["batchSelectionMode"] = true; }},
        {"cells selected",
         [](ChannelValue& map) {
             map["batchSelectionMode"] = true;
             // Rows {1, 3} and column {0} meet in the cells (1,0) and (3,0). The state carries all
             // three lists, so they are written here to agree.
             map["batchRows"] = ChannelValue::array({1, 3});
             map["batchColumns"] = ChannelValue::array({0});
             map["cells"] = cellList({{1, 0}, {3, 0}});
         }},
        {"selectors hidden and single mode again",
         [](ChannelValue& map) {
             map["batchSelectorsVisible"] = false;
             map["batchSelectionMode"] = false;
         }},
        {"planting options",
         [](ChannelValue& map) {
             map["autoLily"] = false;
             map["autoPotMode"] = "ground";
             map["effects"] = ChannelValue::array({"冰冻", "高亮"});
             map["flip"] = true;
             map["growMode"] = 4;
             map["shovelFilter"] = "僵尸";
             map["tool"] = "铲除";
             map["musicLevel"] = 1;
             map["windowStyle"] = 3;
         }},
        {"another document", [&fogged](ChannelValue& map) { setDocument(map, fogged); }},
        {"read-only", [](ChannelValue& map) { map["readOnly"] = true; }},
        {"writable again, back to the defaults",
         [](ChannelValue& map) {
             // Only the keys named in this step are set back. Others from the planting step, such
             // as flip, growMode and musicLevel, are not reset here.
             setDocument(map, Formation());
             map["readOnly"] = false;
             map["autoLily"] = true;
             map["autoPotMode"] = "land";
             map["effects"] = ChannelValue::array();
             map["tool"] = "选择";
         }},
    };
    for (int tab = 1; tab <= 5; ++tab) {
        // The tab is chosen before the states arrive, so its controls exist already and must
        // follow each change. Five tabs with seven steps make 35 comparisons.
        fixture.chooseTab(tab);
        for (const Step& step : steps) {
            fixture.receive(step.change);
            EXPECT_EQ(snapshot(fixture.view.get()), fixture.fresh()) << "tab " << tab << ", " << step.name;
        }
    }
}

// The batch clearing buttons of the cards tab follow the selection made after the tab was built,
// and showing a received state writes nothing back.
TEST(ToolboxStateTest, BatchClearingFollowsTheCellsAndShowingAStateChangesNothing) {
    ToolboxFixture fixture;
    // The clearing buttons are looked up in the view, so their tab must be chosen before findChild
    // can find them.
    fixture.chooseTab(2);
    fixture.receive([](ChannelValue& map) { map["batchSelectionMode"] = true; });
    auto* clearType = fixture.view->findChild<QPushButton*>(QStringLiteral("batch-clear-type"));
    auto* clearCells = fixture.view->findChild<QPushButton*>(QStringLiteral("batch-clear-selection"));
    ASSERT_TRUE(clearType && clearCells);
    EXPECT_FALSE(clearType->isEnabled());
    EXPECT_FALSE(clearCells->isEnabled());
    // The pointers found above are read again after this call, so the buttons have to change in
    // place; finding them anew would hide a tab that was merely rebuilt.
    EditorPageBatch::of(*fixture.page)->updateBatchSelection({2}, {4, 5});
    settle();
    EXPECT_TRUE(clearType->isEnabled());
    EXPECT_TRUE(clearCells->isEnabled());

    // A received state with other planting options: the boxes show them and the page keeps them.
    fixture.receive([](ChannelValue& map) { map["autoPotMode"] = "ground"; });
    auto* roof = fixture.view->findChild<QCheckBox*>(QStringLiteral("original-auto-pot-roof"));
    auto* ground = fixture.view->findChild<QCheckBox*>(QStringLiteral("original-auto-pot-land"));
    ASSERT_TRUE(roof && ground);
    // "ground" is shown as the second box alone. Had setting the boxes run their click handling,
    // the mode read from the page below could have changed.
    EXPECT_FALSE(roof->isChecked());
    EXPECT_TRUE(ground->isChecked());
    EXPECT_EQ(fixture.page->state().autoPotMode, "ground");
    // A real click must still reach the page after the boxes were set from a received state. With
    // the ground box already ticked, adding the roof box turns "ground" into "land".
    roof->click();
    EXPECT_EQ(fixture.page->state().autoPotMode, "land");
}

// The window state writes the sets in the order they were made and a receipt keeps it.
TEST(ToolboxStateTest, SetsTravelInInsertionOrder) {
    ToolboxFixture fixture;
    fixture.page->rebuild([](EditorPageState& s) {
        s.effects = {QStringLiteral("高亮"), QStringLiteral("冰冻")};
        // Deliberately not ascending: a sorted container would return {1, 3} and {0, 2} and fail
        // the checks below.
        s.batchRows = {3, 1};
        s.batchColumns = {2, 0};
        s.cells = {{3, 2}, {3, 0}, {1, 2}, {1, 0}};
    });
    const ChannelValue map = windowExchange(*fixture.page)->windowState();
    EXPECT_EQ(map["effects"], ChannelValue::array({"高亮", "冰冻"}));
    EXPECT_EQ(map["batchRows"], ChannelValue::array({3, 1}));
    EXPECT_EQ(map["batchColumns"], ChannelValue::array({2, 0}));
    EXPECT_EQ(map["cells"], cellList({{3, 2}, {3, 0}, {1, 2}, {1, 0}}));

    fixture.receive([](ChannelValue& received) {
        // "冰冻" is already in the page's set and comes last here. A receipt that merged into the
        // old set could leave it in front, so this also checks that the set is replaced.
        received["effects"] = ChannelValue::array({"灰烬", "半透明", "冰冻"});
        // Row 2 has no cell in the list below. The lists are compared one by one, each exactly as
        // sent.
        received["batchRows"] = ChannelValue::array({4, 0, 2});
        received["cells"] = cellList({{4, 1}, {0, 1}});
    });
    const EditorPageState& s = fixture.page->state();
    EXPECT_EQ(s.effects.values(), (QStringList{"灰烬", "半透明", "冰冻"}));
    EXPECT_EQ(s.batchRows.values(), (QList<int>{4, 0, 2}));
    EXPECT_EQ(s.cells.values(), (QList<BoardCell>{{4, 1}, {0, 1}}));
}

// A toolbox edit that waits to be published survives a main state older than it (the main page's
// answer to an earlier change), and a main state whose document moved on still wins.
TEST(ToolboxStateTest, AWaitingEditOutlivesAnOlderMainState) {
    ToolboxFixture fixture;
    // Three distinct sun values tell the outcomes apart: 77 is the shared base, 500 the toolbox's
    // edit and 1000 the main page's change.
    const Formation base = document({.sunValue = 77});
    fixture.receive([&](ChannelValue& map) { setDocument(map, base); });
    // Taken before the edit, so this copy still holds 77 and stands for an answer that was already
    // on its way.
    ChannelValue older = windowExchange(*fixture.page)->windowState();
    older["documentToken"] = "main:0";

    // As after attaching: changes queue a publish that goes out at the end of the turn.
    fixture.page->writableState().nativeWindows = true;
    fixture.session->execute(base.copy({.sunValue = 500}));
    // No settle() may come between the edit and the receipts: a turn of the event loop would send
    // the queued publish, and no edit would be waiting any more.
    ASSERT_TRUE(fixture.page->state().publishQueued);
    // The state is accepted, yet its document is the same 77 as before the edit, so it brings no
    // news about the document and 500 stays.
    EXPECT_TRUE(windowExchange(*fixture.page)->receiveWindowState(older));
    EXPECT_EQ(fixture.session->document().sunValue(), 500) << "the waiting edit was dropped";

    // Same state as `older` except for the document: 1000 is neither the base nor the edit, so the
    // main page has changed it and the waiting 500 gives way.
    ChannelValue movedOn = older;
    setDocument(movedOn, base.copy({.sunValue = 1000}));
    EXPECT_TRUE(windowExchange(*fixture.page)->receiveWindowState(movedOn));
    EXPECT_EQ(fixture.session->document().sunValue(), 1000) << "the main page wins";
    // Switched off again so that the fixture's teardown, which drains events, runs without window
    // publishing.
    fixture.page->writableState().nativeWindows = false;
}

// --- English and the sidebar's width

const QRegularExpression kChinese(QStringLiteral("[\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}]"));

// The texts of `root` that a user sees (labels, buttons, every entry of a drop-down, tooltips,
// place holders) that hold Chinese characters.
QStringList chineseTexts(const QWidget* root, const QString& where) {
    QStringList found;
    const auto check = [&](const QWidget* widget, const QString& text) {
        // The language selector names each language in itself.
        if (widget->objectName() == u"app-language" && text == u"简体中文") return;
        // The pattern covers ideographs only. Full-width punctuation lies outside its ranges, so a
        // text with nothing else Chinese in it passes.
        if (text.contains(kChinese))
            found << QStringLiteral("%1: %2 %3: %4")
                         .arg(where, QString::fromLatin1(widget->metaObject()->className()),
                              widget->objectName(), text);
    };
    // findChildren does not return the root, which has to be checked too: for a dialog it carries
    // the window title. It is also exempt from the visibility test below.
    QList<const QWidget*> widgets{root};
    for (const QWidget* widget : root->findChildren<QWidget*>()) widgets << widget;
    for (const QWidget* widget : widgets) {
        if (widget != root && !showing(widget, root)) continue;
        check(widget, widget->toolTip());
        check(widget, widget->windowTitle());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) check(widget, button->text());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) check(widget, label->text());
        // Only the placeholder is checked, since the content of a field is data and may be in any
        // language.
        if (const auto* field = qobject_cast<const QLineEdit*>(widget))
            check(widget, field->placeholderText());
        if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
            check(widget, text->placeholderText());
        // All entries are checked, not just the current one, because the user sees the rest as
        // soon as the list opens.
        if (const auto* box = qobject_cast<const QComboBox*>(widget))
            for (int index = 0; index < box->count(); ++index) check(widget, box->itemText(index));
    }
    return found;
}

// Controls of `view` that reach past the sidebar's width or are narrower than their text needs.
QStringList cutControls(QWidget* view, const QString& where) {
    QStringList found;
    // The first scroll area found, or null if the tab has none; every control is then held to the
    // full width of the view.
    const auto* scroll = view->findChild<QScrollArea*>();
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        if (!showing(widget, view) || widget->width() <= 0) continue;
        // What stands in the scroll view must fit beside its scroll bar.
        const bool scrolled = scroll && scroll->viewport()->isAncestorOf(widget);
        // The viewport's right edge in the view's coordinates. A viewport that starts at x = 0 and
        // is 398 wide gives a limit of 398, even if the view is 410 wide.
        const int limit = scrolled
                              ? scroll->viewport()->mapTo(view, QPoint(scroll->viewport()->width(), 0)).x()
                              : view->width();
        const bool text = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                          qobject_cast<QLabel*>(widget);
        // Only controls with text are judged; plain containers may be wider than what they show.
        if (!text || qobject_cast<CardTile*>(widget)) continue;
        const QRect box(widget->mapTo(view, QPoint(0, 0)), widget->size());
        QString problem;
        // QRect::right() is x + width - 1. At a limit of 410, a control at x = 300 with width 110
        // has right 409 and passes; with width 111 it is reported as ending at 411.
        if (box.right() >= limit)
            problem = QStringLiteral("ends at %1 of %2").arg(box.right() + 1).arg(limit);
        const auto* label = qobject_cast<QLabel*>(widget);
        // A label that wraps or ignores its width hint may be narrower than its text, so it skips
        // the minimum width check. It must still end within the limit.
        const bool elides =
            label && (label->wordWrap() || label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored);
        // A drop-down shows its choice whole, not cut with an ellipsis.
        if (const auto* box = qobject_cast<AppDropdown*>(widget);
            box && box->displayedText() != box->currentText())
            problem = QStringLiteral("shows \"%1\"").arg(box->displayedText());
        if (!elides && widget->width() < widget->minimumSizeHint().width())
            problem = QStringLiteral("%1 wide, needs %2")
                          .arg(widget->width())
                          .arg(widget->minimumSizeHint().width());
        if (!problem.isEmpty()) {
            QString shown;
            if (const auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
            if (label) shown = label->text();
            found << QStringLiteral("%1: %2 %3 \"%4\" %5")
                         .arg(where, QString::fromLatin1(widget->metaObject()->className()),
                              widget->objectName(), shown, problem);
        }
    }
    return found;
}

// Each tab (the cards tab in both selection modes), its dialogs and the preset list.
void walkTabs(ToolboxFixture& fixture, const std::function<void(const QString& where)>& visit) {
    for (int tab = 1; tab <= 5; ++tab) {
        fixture.chooseTab(tab);
        visit(QStringLiteral("tab %1").arg(tab));
    }
    // The cards tab looks different with cells selected, so it is visited a second time, which
    // makes six visits per walk.
    fixture.chooseTab(2);
    fixture.receive([](ChannelValue& map) {
        map["batchSelectionMode"] = true;
        map["cells"] = cellList({{0, 0}});
        map["batchRows"] = ChannelValue::array({0});
        map["batchColumns"] = ChannelValue::array({0});
    });
    visit(QStringLiteral("tab 2 in batch selection"));
    // Leaves batch selection so that a second walk, in the next language, starts in single mode
    // again.
    fixture.receive([](ChannelValue& map) { map["batchSelectionMode"] = false; });
}

TEST(ToolboxLanguageTest, NoChineseTextInEnglishAndEveryTabFitsTheSidebar) {
    ToolboxFixture fixture;
    QStringList chinese;
    QStringList cut;
    // The language changes under a live toolbox, and English comes second, so texts created in
    // Chinese have to be replaced for the check to pass.
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        await(fixture.context->language().setLanguage(language));
        settle();
        walkTabs(fixture, [&](const QString& where) {
            const QString place = language + QLatin1Char(' ') + where;
            // Chinese texts are collected only in English, while the widths are checked in both
            // languages. Findings are gathered over the whole walk, so one run lists them all.
            if (language == u"en") chinese << chineseTexts(fixture.view.get(), place);
            cut << cutControls(fixture.view.get(), place);
        });
    }
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

// Each volume row, its title and its five levels, stays on one line in both languages.
TEST(ToolboxLanguageTest, VolumeRowsStayOnOneLine) {
    ToolboxFixture fixture;
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        await(fixture.context->language().setLanguage(language));
        settle();
        fixture.chooseTab(5);
        settle();
        for (const char* id : {"cMusic", "cAudio"}) {
            // Reset for each row, so the levels of one row are not compared with those of the
            // other.
            std::optional<QRect> first;
            for (int level = 0; level <= 4; ++level) {
                auto* choice = fixture.view->findChild<QWidget*>(QStringLiteral("original-%1%2").arg(QLatin1String(id)).arg(level));
                ASSERT_NE(choice, nullptr) << id << level;
                // Mapped into the view, because the levels need not share a parent. If the first
                // level spans 100 to 123, one spanning 110 to 133 passes and one that wrapped down
                // to 130 fails.
                const QRect placed(choice->mapTo(fixture.view.get(), QPoint()), choice->size());
                if (!first) first = placed;
                // On one line: every level overlaps the first one's height.
                EXPECT_TRUE(placed.top() < first->bottom() && placed.bottom() > first->top())
                    << language.toStdString() << " " << id << level;
            }
        }
    }
}

// The clear-by-kind dialog shows its title and its one action inside itself, as the other dialogs do.
TEST(ToolboxDialogsTest, TheClearByKindDialogHasItsTitleAndCancelInside) {
    ToolboxFixture fixture;
    fixture.chooseTab(2);
    // Batch mode and a selection come first: the button is disabled without cells, and click() on
    // a disabled button does nothing.
    EditorPageBatch::of(*fixture.page)->setSelectionMode(true);
    EditorPageBatch::of(*fixture.page)->updateBatchSelection({0}, {0});
    settle();
    fixture.view->findChild<QPushButton*>(QStringLiteral("batch-clear-type"))->click();
    QDialog* shown = nullptr;
    // The dialog need not be open when click() returns, so the top-level widgets are polled for up
    // to five seconds. Any visible QDialog is taken, so no other one may be open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) shown = dialog;
            return shown != nullptr;
        },
        5000));
    auto* title = shown->findChild<QLabel*>(QStringLiteral("batch-clear-title"));
    auto* cancel = shown->findChild<QPushButton*>(QStringLiteral("batch-clear-cancel"));
    ASSERT_TRUE(title && cancel);
    // This test sets no language, so the title is expected in the initial Chinese.
    EXPECT_EQ(title->text(), QStringLiteral("清除指定植物"));
    for (QWidget* part : {static_cast<QWidget*>(title), static_cast<QWidget*>(cancel)})
        EXPECT_TRUE(shown->rect().contains(QRect(part->mapTo(shown, QPoint()), part->size())));
    // Cancel must start above the title's lower edge: for a title at y = 12 with height 24, its
    // top has to be less than 36.
    EXPECT_LT(cancel->mapTo(shown, QPoint()).y(), title->mapTo(shown, QPoint()).y() + title->height())
        << "in the title's row";
    // The dialog may be deleted once it closes. The QPointer then turns null, so the check below
    // accepts both a deleted and a hidden dialog.
    QPointer<QDialog> held(shown);
    cancel->click();
    settle();
    EXPECT_TRUE(!held || !held->isVisible());
    EXPECT_FALSE(fixture.page->state().batchClearOpen);
    EditorPageBatch::of(*fixture.page)->setSelectionMode(false);
}

// The dialogs that the toolbox opens, in English.
TEST(ToolboxLanguageTest, TheToolboxDialogsAreEnglishInEnglish) {
    ToolboxFixture fixture;
    await(fixture.context->language().setLanguage(QStringLiteral("en")));
    settle();
    QStringList chinese;
    const auto openDialog = [&](const QString& where, const std::function<void()>& open) {
        open();
        QDialog* shown = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] {
                settle();
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                        shown = dialog;
                return shown != nullptr;
            },
            5000);
        // Leaves only the lambda, so a dialog that does not open is reported and the remaining
        // ones are still tried.
        ASSERT_TRUE(opened && shown) << where.toStdString();
        chinese << chineseTexts(shown, where);
        // The texts are read before this, while the dialog surely exists. It must close here,
        // because the next search takes any visible dialog and could find this one again.
        shown->reject();
        settle();
    };
    EditorPageToolbox& toolbox = EditorPageToolbox::of(*fixture.page);
    fixture.page->rebuild([](EditorPageState& s) { s.growMode = 0; });
    openDialog(QStringLiteral("frame picker"), [&] {
        fixture.page->rebuild([](EditorPageState& s) { s.selectedType = QStringLiteral("pea"); });
        // A QCoro task starts at once and runs on when its Task object is dropped, so the picker
        // stays open after this lambda returns.
        QCoro::Task<void> picking = toolbox.chooseAppearance(false);
    });
    fixture.chooseTab(2);
    EditorPageBatch::of(*fixture.page)->setSelectionMode(true);
    EditorPageBatch::of(*fixture.page)->updateBatchSelection({0}, {0});
    settle();
    openDialog(QStringLiteral("clear by kind"),
               [&] { fixture.view->findChild<QPushButton*>(QStringLiteral("batch-clear-type"))->click(); });
    // Ends batch selection so that the map picker is opened from single mode.
    EditorPageBatch::of(*fixture.page)->setSelectionMode(false);
    settle();
    openDialog(QStringLiteral("map picker"), [&] {
        fixture.view->findChild<QPushButton*>(QStringLiteral("original-change-map"))->click();
    });
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QLatin1Char('\n')).toStdString();
}

// The editor page's menu in English.
TEST(ToolboxLanguageTest, TheEditorMenuIsEnglishInEnglish) {
    ToolboxFixture fixture;  // for its engine's artwork and language
    await(fixture.context->language().setLanguage(QStringLiteral("en")));
    auto session = EditorSession::create(nullptr, {.persistDraft = false});
    // A complete editor page with its own session, separate from the fixture's sidebar page; the
    // two share the engine context and so the language set above.
    EditorPage page(*fixture.context, EditorPageDescription{.session = session});
    page.show();
    settle();
    ASSERT_NE(page.findChild<QToolButton*>(QStringLiteral("workspace-more")), nullptr);
    auto* menu = page.findChild<QMenu*>(QStringLiteral("workspace-more-menu"));
    ASSERT_NE(menu, nullptr);
    QStringList chinese;
    // The actions are read straight from the menu, without opening it. Separators normally have an
    // empty text and pass.
    for (const QAction* action : menu->actions())
        if (action->text().contains(kChinese)) chinese << action->text();
    // Without this, a menu with no actions would pass the language check unnoticed.
    EXPECT_FALSE(menu->actions().isEmpty());
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace nuv
