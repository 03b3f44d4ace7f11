/*
 * Drives the browser widget through key presses, clicks and resizes, and checks the model's state,
 * the controls on screen and the calls that reach the owner. Owner records those calls; while its
 * hold future is set, the asynchronous ones stay unfinished, so a test can look at busy labels and
 * disabled buttons and then finish the promise. List rows are painted rather than built from
 * widgets, so click() asks the list where a row's control is drawn. Results that arrive later are
 * awaited through pending or busy flags, which also turns the event loop.
 */
#include "library/library_browser.h"
#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "editor/await.h"
#include "editor/original_assets.h"
#include "library/browser_presets.h"
#include "library/formation_thumbnail.h"
#include "library/library_browser_controller.h"
#include "library_test_support.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/app_dropdown.h"
#include "widgets/message_toast.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace nuv {
namespace {

using testing::archive;
using testing::preset;

// The browser's owner as a test sees it: every callback is recorded; the asynchronous ones wait
// on a future the test can hold open.
struct Owner {
    QStringList calls;
    QList<QList<ArchiveRecord>> exported;
    QList<QList<ArchiveRecord>> deleted;
    // What the owner answers to a delete request; false stands for a user who declined.
    bool deleteAnswer = true;
    // When set, the export throws this message, but after the wait, so a held export first looks
    // busy and then fails.
    std::optional<QString> failExport;
    std::optional<QFuture<void>> hold;  // awaited by the asynchronous callbacks while set

    QCoro::Task<void> wait() {
        if (hold) {
            // The future is copied out first, so a test may reset or replace hold while this
            // coroutine is suspended on the old one.
            QFuture<void> future = *hold;
            co_await future;
        }
    }

    // With optional false, only the callbacks above the early return are set, which lets a test
    // see what the browser hides or disables without the others.
    LibraryBrowserCallbacks callbacks(bool optional = true) {
        LibraryBrowserCallbacks c;
        c.onRefresh = [this]() -> QCoro::Task<void> {
            calls << "refresh";
            return wait();
        };
        c.onNewFormation = [this] { calls << "new"; };
        c.onImportProject = [this] { calls << "import-project"; };
        c.onImportString = [this] { calls << "import-string"; };
        c.onOpenArchive = [this](const ArchiveRecord& r) { calls << "open:" + r.id(); };
        c.onArchiveAction = [this](const QString& key, const ArchiveRecord& r) {
            calls << key + ":" + r.id();
        };
        if (!optional) return c;
        c.onOpenArchiveInNewTab = [this](const ArchiveRecord& r) { calls << "open-tab:" + r.id(); };
        // Not a coroutine itself: the call is recorded at once and the task from wait() is handed
        // back.
        c.onPresetAction = [this](QString key, BrowserPresetPtr p) -> QCoro::Task<void> {
            calls << "preset " + key + ":" + p->id();
            return wait();
        };
        // The records are taken by value because the coroutine may go on after the caller's list
        // has gone. The captured this stays in the lambda object, not in the coroutine, so the
        // callbacks must outlive the running task.
        c.onExportArchives = [this](QList<ArchiveRecord> records) -> QCoro::Task<void> {
            exported.push_back(records);
            auto waiting = wait();
            co_await waiting;
            if (failExport) throw StateError(*failExport);
        };
        c.onDeleteArchives = [this](QList<ArchiveRecord> records) -> QCoro::Task<bool> {
            deleted.push_back(records);
            auto waiting = wait();
            co_await waiting;
            co_return deleteAnswer;
        };
        c.onDeduplicate = [this]() -> QCoro::Task<void> {
            calls << "dedup";
            return wait();
        };
        return c;
    }
};

// Three archives in falling order of time, so the default list reads a, b, c. Their names share
// few letters, so short searches such as "gam" or "ta" pick out one of them.
LibraryBrowserInputs sampleInputs() {
    LibraryBrowserInputs inputs;
    inputs.presets = {preset("original-1", "泳池经典", "pool", 4),
                      preset("original-2", "屋顶八炮", "roof", 8)};
    inputs.archives = {
        archive({.id = "a",
                 .name = "Alpha",
                 .note = "quick",
                 .tags = {"x", "y"},
                 .cobs = 2,
                 .updatedMs = 1'700'000'300'000}),
        archive({.id = "b", .name = "Beta", .mapId = "roof", .updatedMs = 1'700'000'200'000}),
        archive({.id = "c", .name = "Gamma", .updatedMs = 1'700'000'100'000}),
    };
    return inputs;
}

// Grabs the browser into "/tmp/browser-<name>.png" when NUV_BROWSER_PNG is set, for a look by eye.
void review(QWidget* browser, const QString& name) {
    if (qEnvironmentVariableIsEmpty("NUV_BROWSER_PNG")) return;
    QTest::qWait(50);  // artwork that loads meanwhile is drawn
    browser->grab().save(QStringLiteral("/tmp/browser-") + name + QStringLiteral(".png"));
}

class LibraryBrowserTest : public ::testing::Test {
  protected:
    // The width decides the layout under test; the height is the same throughout. The events are
    // processed before returning, so the layout for that width is in place when a test looks for
    // its controls.
    std::unique_ptr<LibraryBrowser> make(int width, LibraryBrowserCallbacks callbacks,
                                         LibraryBrowserInputs inputs = sampleInputs()) {
        auto browser =
            std::make_unique<LibraryBrowser>(language, assets, std::move(inputs), std::move(callbacks));
        browser->resize(width, 700);
        browser->show();
        QCoreApplication::processEvents();
        return browser;
    }
    template <typename W = QWidget>
    static W* find(const LibraryBrowser& browser, const QString& key) {
        return browser.findChild<W*>(key);
    }
    static void click(const LibraryBrowser& browser, const QString& key,
                      Qt::MouseButton button = Qt::LeftButton) {
        // A real widget with this name comes first; a row's control has none and falls through to
        // the list.
        auto* widget = find(browser, key);
        if (widget == nullptr && browser.results() != nullptr) {
            // The list paints its rows: click where the row's control is drawn.
            LibraryResults* list = browser.results();
            // Scrolling comes first and the rectangle is read afterwards, because the control's
            // place in the viewport depends on the scroll position.
            list->revealControl(key);
            QCoreApplication::processEvents();
            const QRect rect = list->controlRect(key);
            // A failed ASSERT leaves this helper only; the test that called it runs on.
            ASSERT_FALSE(rect.isEmpty()) << key.toStdString();
            ASSERT_TRUE(list->isVisible()) << key.toStdString();
            QTest::mouseClick(list->viewport(), button, {}, rect.center());
            QCoreApplication::processEvents();
            return;
        }
        ASSERT_NE(widget, nullptr) << key.toStdString();

        // A click on a hidden or disabled widget would have no effect, so it is reported here by
        // key rather than later as an unexplained difference.
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << key.toStdString();
        QTest::mouseClick(widget, button, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
    }
    // The open pop-up menu's action with `name`.
    static QAction* menuAction(const LibraryBrowser& browser, const QString& name) {
        // The result is null both when no menu is found and when the menu has no such action, so
        // callers check it before triggering.
        auto* menu = find<QMenu>(browser, "library-menu");
        if (menu == nullptr) return nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name) return action;
        }
        return nullptr;
    }
    // Lists the menu's keys in display order and marks disabled ones with "(off)"; without a menu
    // the list is empty.
    static QStringList menuKeys(const LibraryBrowser& browser) {
        QStringList keys;
        if (auto* menu = find<QMenu>(browser, "library-menu")) {
            for (QAction* action : menu->actions())
                keys << action->data().toString() + (action->isEnabled() ? "" : "(off)");
        }
        return keys;
    }

    QTemporaryDir dir;
    // Built from dir's path, so dir has to be declared first.
    AppLanguage language{dir.path(), nullptr};
    OriginalAssets assets{AssetBundle(AssetBundle::buildRoot())};
    Owner owner;
};

// --- layout and controls

TEST(LibraryLayoutTest, WidthChoosesTheLayout) {
    using Kind = LibraryLayout::Kind;
    struct Case {
        int width;
        bool picker;
        LibraryLayout expected;
    };
    // The rows sit on both sides of each limit: 500 and 501, 759 and 760, 859 and 860. The first
    // flag turns true at 760, where the detail gets its own pane; the second is true from 501 to
    // 859, where the rail is compact. Picker mode overrides the width, as 320 and 1200 give the
    // same layout.
    const Case cases[] = {
        {320, false, {Kind::Narrow, false, false}}, {500, false, {Kind::Narrow, false, false}},
        {501, false, {Kind::Wide, false, true}},    {759, false, {Kind::Wide, false, true}},
        {760, false, {Kind::Wide, true, true}},     {859, false, {Kind::Wide, true, true}},
        {860, false, {Kind::Wide, true, false}},    {1200, true, {Kind::Picker, false, false}},
        {320, true, {Kind::Picker, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryLayout::at(c.width, c.picker), c.expected) << c.width;
}

TEST_F(LibraryBrowserTest, ALongNameKeepsTheDetailsButtonsInSightAndItsEnd) {
    // 200 letters are far more than the label can show, so both names must be cut. They differ
    // only in their endings, which is why the end has to survive.
    const QString base = QString(200, u'N');
    LibraryBrowserInputs inputs;
    inputs.archives = {archive({.id = "a", .name = base + "END（2）", .updatedMs = 1'700'000'300'000}),
                       archive({.id = "b", .name = base + "END", .updatedMs = 1'700'000'200'000})};
    // The detail beside the list and the detail inside it.
    for (const int width : {900, 600}) {
        SCOPED_TRACE(width);
        auto browser = make(width, owner.callbacks(), inputs);
        auto* name = find<QLabel>(*browser, "library-detail-name");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text().startsWith("NNN")) << name->text().toStdString();
        EXPECT_TRUE(name->text().endsWith("END（2）")) << "the end that tells it from its copy";
        EXPECT_TRUE(name->text().contains(u'…'));
        // The tool tip holds the whole name, so nothing is lost by cutting the label.
        EXPECT_EQ(name->toolTip(), base + "END（2）");
        for (const char* key : {"library-open-current", "library-copy-code", "library-edit-metadata"}) {
            QWidget* button = find(*browser, key);
            ASSERT_NE(button, nullptr) << key;
            // Mapped to browser coordinates, since the button sits inside nested widgets. QRect's
            // right() is the last column inside the rectangle, so the limit is width() - 1.
            const QRect shown(button->mapTo(browser.get(), QPoint(0, 0)), button->size());
            EXPECT_LE(shown.right(), browser->width() - 1) << key << " cut off at " << shown.right();
        }
    }
}

TEST_F(LibraryBrowserTest, DetailStandsBesideTheListFrom760AndInsideItBelow) {
    // 600 is wide enough for the rail beside the list but lies below the 760 that a separate
    // detail pane needs.
    auto browser = make(600, owner.callbacks());
    LibraryResults* results = browser->results();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->objectName(), "library-results");
    // The detail is the list's last item.
    ASSERT_NE(results->trailingWidget(), nullptr);
    EXPECT_EQ(results->trailingWidget()->objectName(), "library-detail");
    // Three archives plus the detail, which takes up a row of its own at the end; at 900 the count
    // drops back to three.
    EXPECT_EQ(results->rowsModel().rowCount(), 4);
    EXPECT_EQ(find<QLabel>(*browser, "library-detail-name")->text(), "Alpha");  // the first row by default
    EXPECT_EQ(find(*browser, "library-detail-pane"), nullptr);
    EXPECT_EQ(find<QPushButton>(*browser, "library-section-我的存档")->text(), QString());  // compact rail
    review(browser.get(), "600");

    browser->resize(900, 700);
    QCoreApplication::processEvents();
    // The list is asked for again after the resize rather than reusing the pointer from the other
    // layout.
    results = browser->results();
    EXPECT_EQ(results->trailingWidget(), nullptr);
    EXPECT_EQ(results->rowsModel().rowCount(), 3);
    ASSERT_NE(find(*browser, "library-detail-pane"), nullptr);
    EXPECT_TRUE(find<QPushButton>(*browser, "library-section-我的存档")->text().contains("3"));
    review(browser.get(), "wide");

    // 500 is the last width that still counts as narrow.
    browser->resize(500, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->currentLayout().kind, LibraryLayout::Kind::Narrow);
    ASSERT_NE(find(*browser, "library-narrow-list"), nullptr);
    EXPECT_TRUE(find(*browser, "library-narrow-list")->isVisible());
    review(browser.get(), "narrow");
}

// In the sidebar's width a long tag filter keeps the row: the tag button and the summary are cut,
// the summary's whole text is its tool tip, and "清除筛选" stays in sight.
TEST_F(LibraryBrowserTest, ALongTagFilterKeepsTheNarrowFilterRow) {
    // Seven characters repeated eight times give a tag of 56, too long for a window 410 wide.
    const QString tag = QString("很长的标签名字").repeated(8);
    LibraryBrowserInputs inputs = sampleInputs();
    inputs.archives.push_back(archive({.id = "d", .name = "Delta", .tags = {tag}}));
    auto browser = make(410, owner.callbacks(), std::move(inputs));
    ASSERT_EQ(browser->currentLayout().kind, LibraryLayout::Kind::Narrow);
    browser->model().openTag(tag);
    QCoreApplication::processEvents();
    auto* summary = find<QLabel>(*browser, "library-filter-summary");
    auto* clear = find<QPushButton>(*browser, "library-clear-filters");
    auto* tags = find<QPushButton>(*browser, "library-tags");
    ASSERT_TRUE(summary && clear && tags);
    EXPECT_EQ(summary->toolTip(), QString("标签：") + tag);
    EXPECT_TRUE(summary->text().contains(QChar(0x2026))) << summary->text().toStdString();
    // An ellipsis alone would not prove a fit, so the width of the cut text is measured against
    // the label.
    EXPECT_LE(summary->fontMetrics().horizontalAdvance(summary->text()), summary->width());
    EXPECT_TRUE(clear->isVisible());
    // The point at the button's full width, mapped to the browser, is its right edge.
    EXPECT_LE(clear->mapTo(browser.get(), QPoint(clear->width(), 0)).x(), browser->width());
    EXPECT_GE(tags->width(), tags->sizeHint().width()) << "the tag button is clipped";
}

TEST_F(LibraryBrowserTest, HeaderControlsDriveTheModel) {
    auto browser = make(900, owner.callbacks());
    LibraryBrowserModel& model = browser->model();
    auto* search = find<QLineEdit>(*browser, "library-search");
    // Typed into the field rather than set on the model, so the connection between the two is
    // tested as well.
    QTest::keyClicks(search, "gam");
    EXPECT_EQ(model.state().query, "gam");
    EXPECT_EQ(testing::idsOf(model.filtered()), QStringList{"archive:c"});

    // The text survives a change of layout.
    browser->resize(400, 700);
    QCoreApplication::processEvents();
    // Looked up again after the resize, so the check holds whether or not the new layout uses the
    // same field.
    EXPECT_EQ(find<QLineEdit>(*browser, "library-search")->text(), "gam");
    browser->resize(900, 700);
    QCoreApplication::processEvents();
    find<QLineEdit>(*browser, "library-search")->clear();
    EXPECT_EQ(model.state().query, "");

    // Set so that the switch to the presets has a tag filter to drop.
    model.update([](LibraryBrowserState& s) { s.tagFilter = "x"; });
    click(*browser, "library-section-预制名阵");
    EXPECT_EQ(model.state().section, LibrarySection::Presets);
    EXPECT_FALSE(model.state().tagFilter);
    auto* sort = find<AppDropdown>(*browser, "library-sort");
    // The first sort entry is named after what it does in the section: the site's order for
    // presets, last change for archives.
    EXPECT_EQ(sort->itemText(0), "原站顺序");
    click(*browser, "library-section-我的存档");
    sort = find<AppDropdown>(*browser, "library-sort");
    EXPECT_EQ(sort->itemText(0), "最近修改");
    // Sent by hand in place of opening the pop-up. Emitting a signal does not move the control's
    // own index, so the value checked below shows that the control follows the model.
    emit sort->activated(1);
    EXPECT_EQ(model.state().sortKey, LibrarySortKey::Name);
    EXPECT_EQ(sort->value(), QVariant(static_cast<int>(LibrarySortKey::Name)));
    EXPECT_EQ(testing::idsOf(model.filtered()).first(), "archive:a");

    click(*browser, "library-new");
    click(*browser, "library-import");
    EXPECT_EQ(menuKeys(*browser), (QStringList{"project", "string"}));  // no game-save callback
    menuAction(*browser, "library-menu-item-project")->trigger();
    // A key the menu does not offer falls to the string import.
    browser->controller().importSelected("anything");
    EXPECT_EQ(owner.calls, (QStringList{"new", "import-project", "import-string"}));
}

TEST_F(LibraryBrowserTest, RefreshButtonIsDisabledWhileTheReloadRuns) {
    QPromise<void> promise;
    // The future is set before the click because the refresh callback reads hold when it starts.
    owner.hold = promise.future();
    promise.start();
    auto browser = make(900, owner.callbacks());
    // The owner's task now waits on the open promise, which keeps the refreshing flag set until it
    // is finished.
    click(*browser, "library-refresh");
    EXPECT_TRUE(browser->model().state().refreshing);
    EXPECT_FALSE(find(*browser, "library-refresh")->isEnabled());
    promise.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->model().state().refreshing; }, 2000));
    EXPECT_TRUE(find(*browser, "library-refresh")->isEnabled());
}

TEST_F(LibraryBrowserTest, EmptyViewNamesTheFirstCaseAndOffersItsButtons) {
    auto browser = make(900, owner.callbacks());
    LibraryBrowserController& controller = browser->controller();
    struct Case {
        QString query;
        QString map;
        std::optional<int> cannons;
        QString title;
        QStringList buttons;
    };
    // The first case has both a query and a cannon count that match nothing: the filter decides
    // the title, and buttons for both are offered, the filter's first. In the second no row lies
    // on "fog". In the third the query alone is left, so the search is named.
    const std::vector<Case> cases = {
        {"zzz", "", 7, "没有符合筛选条件的阵型", {"library-clear-cannon-filter", "library-clear-search"}},
        {"", "fog", std::nullopt, "此场地下暂无阵型", {"library-clear-map-filter"}},
        {" zzz ", "", std::nullopt, "没有找到匹配的阵型", {"library-clear-search"}},
    };
    for (const Case& c : cases) {
        // Query, map and cannon count are set together, so each case starts without the filters of
        // the previous one.
        browser->model().update([&](LibraryBrowserState& s) {
            s.query = c.query;
            s.mapFilter = c.map;
            s.cannonFilter = c.cannons;
        });
        const LibraryEmptyView view = controller.emptyView();
        EXPECT_EQ(view.title, c.title);
        EXPECT_EQ(view.buttons, c.buttons);
    }
    // The last case on screen: "清除搜索" empties the field and the query.
    ASSERT_NE(find(*browser, "library-empty"), nullptr);
    click(*browser, "library-clear-search");
    EXPECT_EQ(browser->model().state().query, "");
    EXPECT_EQ(find<QLineEdit>(*browser, "library-search")->text(), "");

    // With no inputs at all the view welcomes the user instead of naming a filter, and its button
    // starts a new formation.
    auto none = make(900, owner.callbacks(), LibraryBrowserInputs{});
    EXPECT_EQ(none->controller().emptyView().title, "你的阵型故事，从这里开始");
    click(*none, "library-empty-new");
    EXPECT_EQ(owner.calls.last(), "new");
}

TEST_F(LibraryBrowserTest, NarrowTapOpensTheDetailPageAndBackKeepsTheList) {
    LibraryBrowserInputs inputs = sampleInputs();
    // Twelve more rows make the list taller than the window so that it can scroll. Their times are
    // far older, so a, b and c stay on top.
    for (int i = 0; i < 12; ++i) {
        inputs.archives.push_back(
            archive({.id = QString("n%1").arg(i), .name = QString("More %1").arg(i), .updatedMs = 1000 + i}));
    }
    auto browser = make(420, owner.callbacks(), std::move(inputs));
    auto* pages = browser->findChild<QStackedWidget*>();
    QAbstractScrollArea* list = browser->listScroll();
    ASSERT_NE(list, nullptr);
    list->verticalScrollBar()->setValue(60);  // the tile of "b" stays in view
    const int before = list->verticalScrollBar()->value();
    // At 0 the later comparison of scroll positions would hold even if the position were lost.
    ASSERT_GT(before, 0);
    // Scrolls the detail page before it is opened, so the 0 checked below shows that opening an
    // entry returns it to the top.
    browser->detailScroll()->verticalScrollBar()->setValue(40);

    click(*browser, "library-item-archive:b");
    EXPECT_EQ(pages->currentWidget()->objectName(), "library-narrow-detail");
    EXPECT_EQ(browser->model().state().selectedKey, "archive:b");
    EXPECT_EQ(browser->detailScroll()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(find<QLabel>(*browser, "library-detail-name")->text(), "Beta");
    review(browser.get(), "narrow-detail");

    click(*browser, "library-detail-back");
    EXPECT_EQ(pages->currentWidget()->objectName(), "library-narrow-list");
    EXPECT_EQ(browser->listScroll()->verticalScrollBar()->value(), before);

    // A right click marks the row and opens its menu without leaving the list.
    click(*browser, "library-item-archive:c", Qt::RightButton);
    EXPECT_EQ(browser->model().state().selectedKey, "archive:c");
    EXPECT_EQ(pages->currentWidget()->objectName(), "library-narrow-list");
    // The list itself has to mark the row; the model's key alone would not show that it is drawn
    // as active.
    EXPECT_EQ(browser->results()->look().activeId, "archive:c");
    ASSERT_NE(menuAction(*browser, "library-menu-item-rename"), nullptr);
    menuAction(*browser, "library-menu-item-rename")->trigger();
    EXPECT_EQ(owner.calls.last(), "rename:c");
    review(browser.get(), "narrow-list");

    // A new section shows its first row.
    click(*browser, "library-section-预制名阵");
    // The selected key is still archive c, which is not among the presets, so the shown entry
    // falls back to the first row.
    EXPECT_EQ(browser->controller().shownEntry(browser->model().filtered())->id(), "preset:original-1");
}

TEST_F(LibraryBrowserTest, PickerTapPicksThePresetAndNothingElse) {
    QStringList picked;
    // Without the optional callbacks but with onPickPreset set, the browser becomes a picker, even
    // at 900, where it would otherwise be wide.
    LibraryBrowserCallbacks callbacks = owner.callbacks(false);
    callbacks.onPickPreset = [&](const BrowserPresetPtr& p) { picked << p->id(); };
    LibraryBrowserInputs inputs;
    inputs.presets = sampleInputs().presets;
    auto browser = make(900, std::move(callbacks), std::move(inputs));
    EXPECT_EQ(browser->currentLayout().kind, LibraryLayout::Kind::Picker);
    EXPECT_EQ(browser->model().state().section, LibrarySection::Presets);
    ASSERT_NE(find(*browser, "preset-picker-results"), nullptr);
    EXPECT_EQ(find(*browser, "library-menu-preset:original-2"), nullptr);
    click(*browser, "library-item-preset:original-2");
    EXPECT_EQ(picked, QStringList{"original-2"});
    // A pick goes to the callback and leaves the model's selection and page as they were.
    EXPECT_FALSE(browser->model().state().selectedKey);
    EXPECT_FALSE(browser->model().state().narrowDetail);
    review(browser.get(), "picker");
}

TEST_F(LibraryBrowserTest, BuiltInPresetsListFromTheirIndexWithCachedThumbnails) {
    LibraryPresets presets{AssetBundle(AssetBundle::buildRoot())};
    // Awaited before browserPresets is called, so the rows are made with the index already loaded.
    testing::await(presets.ensurePreviewIndex());
    // The browser keeps a pointer to this cache, so the cache is declared first and destroyed
    // last.
    FormationThumbnailCache thumbnails(assets);
    LibraryBrowserInputs inputs;
    inputs.presets = browserPresets(presets.all());
    ASSERT_FALSE(inputs.presets.isEmpty());
    LibraryBrowser browser(language, assets, std::move(inputs), owner.callbacks(), &thumbnails);
    browser.resize(900, 700);
    browser.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.model().state().section, LibrarySection::Presets);  // no archives yet
    const QString first = "library-item-preset:" + presets.all().first()->id();
    QCoreApplication::processEvents();
    // mid(13) cuts off "library-item-", which is 13 characters long, and leaves the row's id,
    // "preset:" and the preset's own id.
    const ThumbnailTicket* thumbnail = browser.results()->ticketOf(first.mid(13));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->key(), presets.all().first()->thumbnailKey());
    // The ticket is there as soon as the row is in view, while its picture comes later; hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnail->image().has_value(); }, 5000));
    review(&browser, "presets");
}

// Stands in for real drawing and counts how often it is asked. The parameters live in the
// coroutine itself, so they last as long as it runs, but the counter is reached through a pointer
// and must outlive the rendering.
QCoro::Task<std::optional<QImage>> plainRendering(int* count, Formation, ThumbnailStillNeeded) {
    ++*count;
    QImage image(kThumbnailSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGreen);
    co_return image;
}

TEST_F(LibraryBrowserTest, ListsMakeNoWidgetPerRowAndHoldThumbnailsOnlyForRowsInView) {
    int renderings = 0;
    FormationThumbnailCache thumbnails([&](Formation formation, ThumbnailStillNeeded still) {
        return plainRendering(&renderings, std::move(formation), std::move(still));
    });
    LibraryBrowserInputs inputs;
    for (int i = 0; i < 300; ++i) {
        // The ids are padded to three digits, a000 to a299, and the times fall with i, so a000 is
        // the first row and a299 the last. cobs = i % 10 leaves only ten different contents among
        // the 300 rows, which bounds the renderings checked below.
        inputs.archives.push_back(archive({.id = QString("a%1").arg(i, 3, 10, QChar('0')),
                                           .name = QString("Row %1").arg(i),
                                           .cobs = i % 10,
                                           .updatedMs = 1'700'000'000'000 - i}));
    }
    LibraryBrowser browser(language, assets, std::move(inputs), owner.callbacks(), &thumbnails);
    browser.resize(900, 700);
    browser.show();
    // Two turns, because handling the first batch of events can queue more.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Fewer than 200 widgets for 300 rows rules out one widget per row.
    EXPECT_LT(browser.findChildren<QWidget*>().size(), 200);
    LibraryResults* list = browser.results();
    QStringList held = list->heldThumbnails();
    EXPECT_TRUE(held.contains("archive:a000"));
    EXPECT_LE(held.size(), 10);  // about 700 / 82 rows are in view
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->ticketOf("archive:a000")->image().has_value(); }, 2000));

    // Jumping to the end puts new rows in view; the list must take pictures for them and give back
    // those of the rows it left.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    held = list->heldThumbnails();
    EXPECT_TRUE(held.contains("archive:a299"));
    EXPECT_FALSE(held.contains("archive:a000"));
    EXPECT_LE(held.size(), 10);
    // Top and end of the list were both drawn by now, yet rows with equal content share a picture,
    // so ten is the limit.
    EXPECT_LE(renderings, 10);  // one per distinct content, whatever the rows
    EXPECT_LE(thumbnails.cachedBytes(), FormationThumbnailCache::kBudget);

    // A hidden list gives every picture back.
    browser.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->heldThumbnails().isEmpty());
}

TEST(LibraryTileNameTest, LongNamesAreCutInTheMiddleSoTheirEndsStayApart) {
    const QFontMetrics metrics(QFont(QStringLiteral("Sans"), 12));
    const QString base = QStringLiteral("我的十二炮阵型第三版练习最终版END");
    const QString twin = base + QStringLiteral("（2）");
    // As an example, a name 400 pixels wide gets 300 for one line, or 150 for each of two lines.
    // It is short by a quarter either way and must be cut.
    for (int lines : {1, 2}) {
        // Three quarters of what the name needs, over the lines.
        const int width = metrics.horizontalAdvance(base) * 3 / (4 * lines);
        const QString one = elideNameMiddle(base, metrics, width, lines);
        const QString two = elideNameMiddle(twin, metrics, width, lines);
        EXPECT_TRUE(one.contains(QChar(0x2026))) << lines;
        EXPECT_TRUE(one.endsWith("END")) << one.toStdString();
        EXPECT_TRUE(two.endsWith("END（2）")) << two.toStdString();
        // Cutting at the end would make the two names look alike, as they differ only in their
        // last characters.
        EXPECT_NE(one, two);
    }
    // A name that fits comes back as it was, without an ellipsis.
    EXPECT_EQ(elideNameMiddle("Short", metrics, 400, 1), "Short");
}

// --- detail and menus

TEST(LibraryBrowserDateTest, PadsMonthDayHourAndMinute) {
    // Month, day, hour and minute take two digits, but the year is not padded, so 987 stays three
    // digits. Two spaces stand between date and time.
    EXPECT_EQ(LibraryBrowserController::date(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), "2024.03.05  09:07");
    EXPECT_EQ(LibraryBrowserController::date(QDateTime(QDate(987, 12, 31), QTime(23, 59))),
              "987.12.31  23:59");
}

// A first quick listing knows no archive's map or cannon count yet: the filters wait for them and
// the detail takes both from the document it reads anyway.
TEST_F(LibraryBrowserTest, RowsListedBeforeTheirSummariesOfferNoFiltersUntilTheyAreKnown) {
    // Copies a record with its document but with an empty summary marked as not known. The map and
    // cannon count can then be had only by reading the document.
    const auto unread = [](const ArchiveRecord& record) {
        return ArchiveRecord(record.id(), record.name(), record.note(), record.tags(), record.favorite(),
                             std::make_shared<const ArchiveDocument>(record.document()),
                             ArchiveSummary{.mapId = {}, .cannonCount = 0, .known = false}, record.updatedAt(), record.createdAt());
    };
    LibraryBrowserInputs known = sampleInputs();
    // Three cannons for b, so that a count taken from the empty summary, 0, would be noticed in
    // the detail.
    known.archives[1] = archive({.id = "b", .name = "Beta", .mapId = "roof", .cobs = 3});
    LibraryBrowserInputs quick = known;
    for (ArchiveRecord& record : quick.archives) record = unread(record);
    {
        // The narrow layout's own filter button waits as well.
        auto narrow = make(410, owner.callbacks(), quick);
        auto* button = find<QPushButton>(*narrow, "library-filter-toggle");
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        // The same button is checked before and after, so the new inputs must enable it in place.
        narrow->setInputs(known);
        EXPECT_TRUE(button->isEnabled());
    }
    auto browser = make(900, owner.callbacks(), std::move(quick));
    auto* filters = find<QPushButton>(*browser, "library-filter-toggle");
    ASSERT_NE(filters, nullptr);
    EXPECT_TRUE(browser->model().summariesPending());
    EXPECT_FALSE(filters->isEnabled());
    click(*browser, "library-item-archive:b");
    const QString facts = find<QLabel>(*browser, "library-detail-facts")->text();
    // The summary of b still says 0 cannons here, so the 3 must come from its document.
    EXPECT_TRUE(facts.contains("3炮")) << facts.toStdString();

    browser->setInputs(std::move(known));
    QCoreApplication::processEvents();
    EXPECT_FALSE(browser->model().summariesPending());
    EXPECT_TRUE(filters->isEnabled());
    // The facts read the same once the summaries are known, so the text does not change under the
    // user.
    EXPECT_EQ(find<QLabel>(*browser, "library-detail-facts")->text(), facts);
}

TEST_F(LibraryBrowserTest, ArchiveDetailShowsNoteTagsAndOpensATag) {
    LibraryBrowserInputs inputs = sampleInputs();
    // b gets two tags and no note, so the detail shows the placeholder text in the note's place.
    inputs.archives[1] = archive({.id = "b", .name = "Beta", .tags = {"a", "b"}, .mapId = "roof"});
    auto browser = make(900, owner.callbacks(), std::move(inputs));
    click(*browser, "library-item-archive:b");
    EXPECT_EQ(find<QLabel>(*browser, "library-detail-note")->text(), "还没有备注，添加一些布阵思路吧。");
    EXPECT_TRUE(find<QLabel>(*browser, "library-detail-date")->text().startsWith("修改于 "));
    EXPECT_TRUE(find<QLabel>(*browser, "library-detail-facts")->text().endsWith(" · 0 个对象"));
    // Both filters still let b through, so its tag stays clickable. Opening the tag must then
    // clear them.
    browser->model().update([](LibraryBrowserState& s) {
        s.query = "e";
        s.cannonFilter = 0;
    });
    click(*browser, "library-detail-tag:b");
    const LibraryBrowserState& s = browser->model().state();
    EXPECT_EQ(s.tagFilter, "b");
    EXPECT_EQ(s.query, "");
    EXPECT_FALSE(s.cannonFilter);
    EXPECT_EQ(testing::idsOf(browser->model().filtered()), QStringList{"archive:b"});

    // The copy format chosen stays for every entry.
    click(*browser, "library-copy-format-website");
    // The button's name stays "copy-code", but the owner receives "copy-website-code" because the
    // website format was chosen just before.
    click(*browser, "library-copy-code");
    click(*browser, "library-edit-tags");
    click(*browser, "library-open-tab");
    EXPECT_EQ(owner.calls, (QStringList{"copy-website-code:b", "tags:b", "open-tab:b"}));
    // Opening no tag takes the filter "b" away, so that archive a is listed again and can be
    // clicked.
    browser->model().openTag(std::nullopt);
    click(*browser, "library-item-archive:a");
    EXPECT_TRUE(find<QAbstractButton>(*browser, "library-copy-format-website")->isChecked());
}

TEST_F(LibraryBrowserTest, MenusNearTheScreensEdgeOpenFullyOnItAndHoldTheirTexts) {
    auto browser = make(410, owner.callbacks(false));
    // Under the library window's theme, as the program shows it.
    AppThemeOptions theme;
    theme.colorScheme = ColorScheme::fromSeed(kThemeSeedColor);
    applyAppTheme(browser.get(), buildAppTheme(theme));
    const QRect screen = browser->screen()->availableGeometry();
    // The sidebar against the screen's right and bottom edges.
    browser->move(screen.right() - 410, screen.bottom() - 700);
    QCoreApplication::processEvents();
    // The first and the last archive, so the menu opens at two different heights.
    for (const char* key : {"library-item-archive:a", "library-item-archive:c"}) {
        SCOPED_TRACE(key);
        LibraryResults* list = browser->results();
        ASSERT_NE(list, nullptr);
        list->revealControl(key);
        QCoreApplication::processEvents();
        const QRect tile = list->controlRect(key);
        ASSERT_FALSE(tile.isEmpty());
        // A right click at the tile's right end.
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(tile.right() - 2, tile.center().y()));
        QCoreApplication::processEvents();
        auto* menu = find<QMenu>(*browser, "library-menu");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        // Opened at the pointer without correction, the menu would reach past the right edge, so
        // it has to be moved back.
        EXPECT_TRUE(screen.contains(menu->geometry())) << menu->geometry().x() << "," << menu->geometry().y()
                                                       << " " << menu->width() << "x" << menu->height();
        const QFontMetrics metrics(menu->font());
        for (const QAction* action : menu->actions()) {
            // Measured with the menu's own font under the theme, so a style that makes the menu
            // narrower than its texts is caught.
            EXPECT_GE(menu->width(), metrics.horizontalAdvance(action->text()) + 36) << action->text().toStdString();
        }
        // Closed so that the next round finds its own menu and not this one.
        menu->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(LibraryBrowserTest, MenusOfArchivesAndPresets) {
    auto browser = make(900, owner.callbacks(false));
    click(*browser, "library-menu-archive:a");
    // These entries are offered with the required callbacks alone; the new-tab entry needs an
    // optional one and is left out.
    EXPECT_EQ(menuKeys(*browser),
              (QStringList{"open-current", "copy-code", "copy-website-code", "copy-image", "export-image",
                           "preview", "rename", "tags", "metadata", "copy", "versions", "export", "delete"}));
    EXPECT_EQ(find(*browser, "library-open-tab"), nullptr);  // no new-tab callback

    // Presets without a preset callback: only "copy", and only with the add callback.
    LibraryBrowserController& controller = browser->controller();
    const LibraryEntry entry = LibraryEntry::preset(preset("original-1", "P"));
    // The entries are still listed without a callback, but disabled.
    for (const LibraryMenuItem& item : controller.menuItems(entry))
        EXPECT_FALSE(item.enabled) << item.key.toStdString();

    int added = 0;
    LibraryBrowserCallbacks callbacks = owner.callbacks(false);
    QPromise<void> promise;
    promise.start();
    QFuture<void> gate = promise.future();
    // Counts the call at once and then waits for the promise, so the busy state can be looked at
    // while the preset is being added.
    callbacks.onAddPreset = [&added, gate](BrowserPresetPtr) -> QCoro::Task<void> {
        ++added;
        QFuture<void> waiting = gate;
        co_await waiting;
    };
    auto withAdd = make(900, std::move(callbacks));
    withAdd->model().chooseSection(LibrarySection::Presets);
    LibraryBrowserController& adding = withAdd->controller();
    QStringList enabled;
    for (const LibraryMenuItem& item : adding.menuItems(entry)) {
        if (item.enabled) enabled << item.key;
    }
    // The add callback turns "copy" on and nothing else, as no callback for preset actions is set.
    EXPECT_EQ(enabled, QStringList{"copy"});
    click(*withAdd, "library-add-preset");
    // The model remembers which entry is being added, not just that something is. This key equals
    // the id of `entry`, so the calls below are aimed at the preset already on its way.
    EXPECT_EQ(withAdd->model().state().addingKey, "preset:original-1");
    EXPECT_EQ(find<QPushButton>(*withAdd, "library-add-preset")->text(), "正在加入…");
    EXPECT_FALSE(find(*withAdd, "library-add-preset")->isEnabled());
    adding.action("copy", entry);    // a second press while the first runs
    adding.action("rename", entry);  // archive-only keys do nothing for presets
    promise.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !withAdd->model().state().addingKey; }, 2000));
    // The second "copy" was refused while the first ran, so the callback was entered once.
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(owner.calls.isEmpty());
}

TEST_F(LibraryBrowserTest, PresetOpenReturnsTheNarrowLayoutToItsListAndFailuresAreShown) {
    // 420 is narrow, so the preset opens as a page in place of the list.
    auto browser = make(420, owner.callbacks());
    click(*browser, "library-section-预制名阵");
    click(*browser, "library-item-preset:original-2");
    ASSERT_TRUE(browser->model().state().narrowDetail);
    click(*browser, "library-open-current");
    // hold is not set, so the owner's task finishes at once; then the browser leaves the detail
    // page and forgets the selected entry.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->model().state().narrowDetail; }, 2000));
    EXPECT_FALSE(browser->model().state().selectedKey);
    EXPECT_EQ(owner.calls, QStringList{"preset open-current:original-2"});
    EXPECT_EQ(browser->findChild<QStackedWidget*>()->currentWidget()->objectName(), "library-narrow-list");

    LibraryBrowserCallbacks failing = owner.callbacks();
    failing.onPresetAction = [](QString, BrowserPresetPtr) -> QCoro::Task<void> {
        throw StateError(QStringLiteral("坏了"));
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being stored in the returned task.
        co_return;
    };
    auto other = make(900, std::move(failing));
    other->model().chooseSection(LibrarySection::Presets);
    // Nothing was selected, so this acts on the first preset, which the detail shows by default.
    click(*other, "library-copy-code");
    auto* toast = other->window()->findChild<QLabel*>(kMessageToastName);
    // The toast appears once the failed task has been handled, so it is looked up again on each
    // pass.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (toast = other->window()->findChild<QLabel*>(kMessageToastName)); }, 2000));
    EXPECT_EQ(toast->text(), "名阵操作失败：坏了");
    // A tap on a row dismisses the message.
    click(*other, "library-item-preset:original-1");
    EXPECT_EQ(other->window()->findChild<QLabel*>(kMessageToastName), nullptr);
}

// --- batch selection and export

TEST_F(LibraryBrowserTest, SelectionBarCountsHiddenArchivesAndSelectAllEmptiesThem) {
    auto browser = make(900, owner.callbacks());
    LibraryBrowserModel& model = browser->model();
    LibraryBrowserController& controller = browser->controller();
    click(*browser, "library-select-archives");
    ASSERT_TRUE(model.state().selecting);
    // The row's tick box and a tap on the row itself both toggle, and neither opens the archive in
    // the detail.
    click(*browser, "library-select-a");
    click(*browser, "library-item-archive:b");  // a tap toggles in selection mode
    click(*browser, "library-item-archive:c");
    EXPECT_EQ(model.state().selectedIds, (QSet<QString>{"a", "b", "c"}));
    EXPECT_FALSE(model.state().selectedKey);

    model.setQuery("ta");  // Beta only
    LibrarySelectionBar bar = controller.selectionBar(model.filtered());
    // a and c are selected but filtered out, so 2 of the 3 are hidden. The tick looks at visible
    // rows only: Beta is selected, so it shows as ticked.
    EXPECT_EQ(bar.countText(), "已选 3（含 2 个筛选外存档）");
    EXPECT_EQ(bar.selectAll, LibrarySelectionBar::Tick::Ticked);
    EXPECT_EQ(find<QLabel>(*browser, "library-selected-count")->text(), "已选 3（含 2 个筛选外存档）");
    EXPECT_EQ(find<QCheckBox>(*browser, "library-select-all")->checkState(), Qt::Checked);
    // A tap on a shown row changes the counts by one.
    click(*browser, "library-item-archive:b");
    // Beta was the one visible row. Without it both remaining archives are hidden, and no visible
    // row is selected.
    EXPECT_EQ(find<QLabel>(*browser, "library-selected-count")->text(), "已选 2（含 2 个筛选外存档）");
    EXPECT_EQ(find<QCheckBox>(*browser, "library-select-all")->checkState(), Qt::Unchecked);
    click(*browser, "library-select-b");
    EXPECT_EQ(find<QLabel>(*browser, "library-selected-count")->text(), "已选 3（含 2 个筛选外存档）");
    EXPECT_EQ(find<QCheckBox>(*browser, "library-select-all")->checkState(), Qt::Checked);

    // "导出已选" exports the hidden ones too, "导出全部" every archive whatever the filter. The
    // selected ones are picked on the pool.
    click(*browser, "library-export-selected-direct");
    // Waits for the first export to end, because a second one is refused while it runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.state().exporting; }, 2000));
    click(*browser, "library-export-all-direct");
    ASSERT_EQ(owner.exported.size(), 2);
    EXPECT_EQ(owner.exported[0].size(), 3);
    EXPECT_EQ(owner.exported[1].size(), 3);

    click(*browser, "library-select-all");  // ticked: the whole selection goes
    EXPECT_TRUE(model.state().selectedIds.isEmpty());
    EXPECT_EQ(controller.selectionBar(model.filtered()).selectAll, LibrarySelectionBar::Tick::Clear);
    click(*browser, "library-select-all");
    // From the cleared state the tick selects the visible rows only, so a and c stay out.
    EXPECT_EQ(model.state().selectedIds, QSet<QString>{"b"});

    // Nothing visible but two selected: ticked and enabled; a change empties the selection.
    model.update([](LibraryBrowserState& s) { s.selectedIds = {"a", "c"}; });
    // No name contains this text, which leaves the bar with a selection but no rows.
    model.setQuery("nothing");
    bar = controller.selectionBar(model.filtered());
    EXPECT_EQ(bar.selectAll, LibrarySelectionBar::Tick::Ticked);
    EXPECT_TRUE(bar.selectAllEnabled);
    controller.selectAllChanged(model.filtered());
    EXPECT_TRUE(model.state().selectedIds.isEmpty());

    // Mixed while some visible archives are selected.
    model.setQuery("");
    controller.toggleArchive("a");
    // One of three visible archives is selected.
    EXPECT_EQ(controller.selectionBar(model.filtered()).selectAll, LibrarySelectionBar::Tick::Mixed);
    EXPECT_FALSE(controller.selectionBar(model.filtered()).hasDeduplicate);  // not in selection mode

    // In the presets the bar is empty; back in the archives the selection is as it was.
    model.chooseSection(LibrarySection::Presets);
    EXPECT_FALSE(controller.selectionBar(model.filtered()).shown);
    EXPECT_FALSE(find(*browser, "library-select-archives"));
    model.chooseSection(LibrarySection::Archives);
    // The bar was hidden in the presets, but the selected ids were left alone.
    EXPECT_EQ(model.state().selectedIds, QSet<QString>{"a"});
    review(browser.get(), "selecting");

    click(*browser, "library-select-archives");  // leaving selection mode empties the selection
    EXPECT_TRUE(model.state().selectedIds.isEmpty());
    EXPECT_TRUE(controller.selectionBar(model.filtered()).hasDeduplicate);
}

TEST_F(LibraryBrowserTest, ALargeListShowsTheRowsOfTheLastKeystrokeAndSelectsEveryRowOnce) {
    // Large enough that rows and select-all are made on the pool.
    const int count = int(LibraryBrowserModel::kSummariseElsewhere) + 808;
    LibraryBrowserInputs inputs;
    for (int i = 0; i < count; ++i) {
        inputs.archives.push_back(
            archive({.id = QString("a%1").arg(i), .name = QString("n%1").arg(i), .updatedMs = 1000 + i}));
    }
    auto browser = make(420, owner.callbacks(), std::move(inputs));
    LibraryBrowserModel& model = browser->model();
    QStringList shownSizes;  // the selection's size at each rebuild
    QObject::connect(&model, &LibraryBrowserModel::changed,
                     [&] { shownSizes << QString::number(model.state().selectedIds.size()); });
    // Waits for the rows and then turns the event loop once more, so that the widgets have caught
    // up with the model.
    const auto settle = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.rowsPending(); }, 30'000));
        QCoreApplication::processEvents();
    };
    settle();
    auto* search = find<QLineEdit>(*browser, "library-search");
    // Reads the ids from the list's own rows rather than from the model, so it checks what is on
    // screen.
    const auto shown = [&] { return testing::idsOf(browser->results()->rowsModel().rows()); };
    const auto caption = [&] { return find<QLabel>(*browser, "library-results-caption")->text(); };

    // Typed at once, each key superseding the last: the list ends with the rows of the whole text.
    QTest::keyClicks(search, "n899");
    settle();
    QStringList newest{"archive:a8999", "archive:a8998", "archive:a8997", "archive:a8996",
                       "archive:a8995", "archive:a8994", "archive:a8993", "archive:a8992",
                       "archive:a8991", "archive:a8990", "archive:a899"};
    // Ten names from n8990 to n8999 and n899 itself, the oldest of them, make eleven.
    EXPECT_EQ(shown(), newest);
    EXPECT_EQ(caption(), "共 11 个阵型");
    QTest::keyClick(search, Qt::Key_Backspace);  // "n89": n89, n890…n899, n8900…n8999
    settle();
    // 1 + 10 + 100 names contain "n89".
    EXPECT_EQ(shown().size(), 111);
    EXPECT_EQ(shown().first(), "archive:a8999");
    EXPECT_EQ(shown().last(), "archive:a89");
    QTest::keyClicks(search, "9");  // narrowed from the rows shown
    settle();
    EXPECT_EQ(shown(), newest);
    search->clear();
    settle();
    EXPECT_EQ(shown().size(), count);
    EXPECT_EQ(caption(), QString("共 %1 个阵型").arg(count));

    click(*browser, "library-select-archives");
    // Entering selection mode may have rebuilt the view, so the record starts again here.
    shownSizes.clear();
    click(*browser, "library-select-all");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().selectedIds.size() == count; }, 30'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLabel>(*browser, "library-selected-count")->text(), QString("已选 %1").arg(count));
    EXPECT_EQ(find<QCheckBox>(*browser, "library-select-all")->checkState(), Qt::Checked);
    // Two clicks before the first is walked: cleared, then every row again.
    shownSizes.clear();
    // Everything is selected at this point, so the first call clears the selection and the second
    // sees an empty one and selects all rows.
    browser->controller().selectAllChanged(model.filtered());
    browser->controller().selectAllChanged(model.filtered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSizes.size() >= 2; }, 30'000));
    // A short extra wait, so that an unwanted third rebuild would show up in the list.
    QTest::qWait(20);
    EXPECT_EQ(shownSizes, (QStringList{"0", QString::number(count)}));
    EXPECT_EQ(model.state().selectedIds.size(), count);
}

TEST_F(LibraryBrowserTest, ALargeSelectionIsExportedWholeOrCutPastWhatACollectionHolds) {
    // Five more than a collection holds: enough to go over the limit, and few enough to come back
    // to it by deselecting five.
    const int count = int(ArchiveBundle::kMaxEntries) + 5;
    LibraryBrowserInputs inputs;
    for (int i = 0; i < count; ++i)
        inputs.archives.push_back(archive({.id = QString("a%1").arg(i), .updatedMs = 100'000 - i}));
    auto browser = make(420, owner.callbacks(), std::move(inputs));
    LibraryBrowserModel& model = browser->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.rowsPending() && !model.inputsPending(); }, 30'000));
    click(*browser, "library-select-archives");
    click(*browser, "library-select-all");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().selectedIds.size() == count; }, 30'000));
    const auto exportSelected = [&] {
        click(*browser, "library-export-selected-direct");
        // Checked while the export is still being prepared: the selection and its count must not
        // change.
        EXPECT_EQ(find<QLabel>(*browser, "library-selected-count")->text(),
                  QString("已选 %1").arg(model.state().selectedIds.size()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.state().exporting; }, 30'000));
        QStringList ids;
        // takeLast also removes the list, so the next export is read on its own.
        for (const ArchiveRecord& record : owner.exported.takeLast()) ids << record.id();
        return ids;
    };
    // Builds the ids from `from` up to but not including `to`, leaving out `skip`; -1 matches no
    // index.
    const auto firstIds = [](int from, int to, int skip = -1) {
        QStringList ids;
        for (int i = from; i < to; ++i)
            if (i != skip) ids << QString("a%1").arg(i);
        return ids;
    };
    // One past the limit is enough for the owner to refuse the whole selection.
    EXPECT_EQ(exportSelected(), firstIds(0, int(ArchiveBundle::kMaxEntries) + 1));
    // Within the limit every selected archive goes, in the inputs' order.
    for (int i : {3, count - 4, count - 3, count - 2, count - 1})
        browser->controller().toggleArchive(QString("a%1").arg(i));
    // Taking out 3 and the last four leaves count - 5, exactly kMaxEntries. The range up to count
    // - 4 without 3 has the same number of ids.
    EXPECT_EQ(exportSelected(), firstIds(0, count - 4, 3));
}

TEST_F(LibraryBrowserTest, DeleteKeepsTheSelectionUnlessConfirmed) {
    auto browser = make(900, owner.callbacks());
    LibraryBrowserModel& model = browser->model();
    // "gone" matches no archive in the inputs, like an id left over from an earlier list.
    model.update([](LibraryBrowserState& s) {
        s.selecting = true;
        s.selectedIds = {"a", "b", "gone"};
    });
    owner.deleteAnswer = false;
    click(*browser, "library-delete-selected");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.state().deleting; }, 2000));
    ASSERT_EQ(owner.deleted.size(), 1);
    EXPECT_EQ(owner.deleted[0].size(), 2);  // only archives that are present
    // A declined deletion leaves all three ids selected, including the one without an archive.
    EXPECT_EQ(model.state().selectedIds.size(), 3);

    owner.deleteAnswer = true;
    QPromise<void> promise;
    promise.start();
    // This time the owner stays busy until the promise is finished, which shows the buttons during
    // a deletion.
    owner.hold = promise.future();
    click(*browser, "library-delete-selected");
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.deleted.size() == 2; }, 2000));
    EXPECT_EQ(find<QPushButton>(*browser, "library-delete-selected")->text(), "正在删除…");
    EXPECT_FALSE(find(*browser, "library-delete-selected")->isEnabled());
    EXPECT_FALSE(find(*browser, "library-export-selected-direct")->isEnabled());
    EXPECT_TRUE(find(*browser, "library-export-all-direct")->isEnabled());  // usable while deleting
    promise.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.state().deleting; }, 2000));
    // Just the ids handed to the owner leave the selection. "gone" was not among them and stays.
    EXPECT_EQ(model.state().selectedIds, QSet<QString>{"gone"});
    EXPECT_TRUE(model.state().selecting);
}

TEST_F(LibraryBrowserTest, ExportMenuAndBusyFlags) {
    auto browser = make(900, owner.callbacks());
    LibraryBrowserModel& model = browser->model();
    click(*browser, "library-export");
    // With nothing selected there is no "selected" entry to offer.
    EXPECT_EQ(menuKeys(*browser), QStringList{"all"});
    // A QSet has no order of its own, so the order checked below has to come from the inputs,
    // where a stands before c.
    model.update([](LibraryBrowserState& s) { s.selectedIds = {"c", "a"}; });  // outside selection mode
    click(*browser, "library-export");
    EXPECT_EQ(menuKeys(*browser), (QStringList{"all", "selected"}));

    QPromise<void> promise;
    promise.start();
    owner.hold = promise.future();
    // Thrown after the held future finishes, so the busy label can be seen before the failure.
    owner.failExport = QStringLiteral("磁盘已满");
    menuAction(*browser, "library-export-selected")->trigger();
    EXPECT_TRUE(model.state().exporting);  // at once, while the selected ones are picked
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.exported.size() == 1; }, 2000));
    EXPECT_EQ(owner.exported[0][0].id(), "a");  // the inputs' order
    EXPECT_EQ(owner.exported[0][1].id(), "c");
    EXPECT_EQ(find<QPushButton>(*browser, "library-export")->text(), "正在导出… ▾");
    EXPECT_FALSE(find(*browser, "library-export")->isEnabled());
    // A share, short enough for the toolbox's narrow header at any count.
    browser->showExportProgress(9999, 10000);
    // 9999 of 10000 is 99.99 percent and is shown as 99, so the share is rounded down and 100 is
    // not shown early.
    EXPECT_EQ(find<QPushButton>(*browser, "library-export")->text(), "正在导出… 99%");
    EXPECT_FALSE(find(*browser, "library-deduplicate")->isEnabled());
    auto second = browser->controller().exportArchives(model.inputs().archives);  // refused while one runs
    promise.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.state().exporting; }, 2000));
    // Still one: the export asked for in the meantime never reached the owner.
    EXPECT_EQ(owner.exported.size(), 1);
    auto* toast = browser->window()->findChild<QLabel*>(kMessageToastName);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "导出失败：磁盘已满");

    // Without a held future the owner's next callback finishes at once.
    owner.hold.reset();
    click(*browser, "library-deduplicate");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.state().deduplicating; }, 2000));
    EXPECT_EQ(owner.calls.last(), "dedup");
}

}  // namespace
}  // namespace nuv
