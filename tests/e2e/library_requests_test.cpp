#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_page_state.h"
#include "app/engine_context.h"
#include "app/library_page/library_page.h"
#include "app/toolbox/toolbox_view.h"
#include "domain/archive_record.h"
#include "host/host_windows.h"
#include "host/sidebar_window.h"
#include "library/browser_presets.h"
#include "library/library_browser.h"
#include "library/library_presets.h"
#include "widgets/sidebar_tabs.h"

#include <QAction>
#include <QApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace nuv::e2e {
namespace {

Formation withSun(int sun) {
    return Formation().copy({.sunValue = sun});
}

// The library window's requests, each carried out by the editor page of the main engine through
// the host; the stored archive and the main document show the outcome.
class LibraryRequestsTest : public EndToEndTest {
  protected:
    LibraryPage* library() const {
        QWidget* view = hostWindows().libraryView();
        return view ? view->findChild<LibraryPage*>() : nullptr;
    }
    LibraryBrowser* browser() const {
        LibraryPage* page = library();
        return page ? page->browser() : nullptr;
    }
    // The library tab of the toolbox, as a user goes there.
    void openLibrary() {
        ToolboxView* view = toolbox();
        ASSERT_NE(view, nullptr);
        // The toolbox sends its actions for the document it last received, and the editor takes
        // one library request at a time: it refuses the next while it still switches.
        ASSERT_TRUE(waitInStep());
        ASSERT_TRUE(waitFor([&] { return !mainController().state().openingLibraryItem; }));
        click(view->tabs()->tab(0));
        ASSERT_TRUE(waitFor([&] {
            return browser() != nullptr && hostWindows().sidebarMode() == u"library";
        })) << "the library did not open";
    }
    // The archive's row in the browser, after the browser has reloaded.
    std::optional<LibraryEntry> archiveRow(const QString& id) {
        std::optional<LibraryEntry> found;
        const auto look = [&] {
            if (!browser()) return false;
            for (const LibraryEntry& entry : browser()->model().filtered()) {
                if (entry.isArchive() && entry.record()->id() == id) found = entry;
            }
            return found.has_value();
        };
        if (!look()) {
            QCoro::waitFor(browser()->controller().refresh());
            waitFor(look);
        }
        EXPECT_TRUE(found) << "no row for archive " << id.toStdString();
        return found;
    }
    // Writes an archive as another engine would; `versions` earlier states become its versions.
    ArchiveRecord storeArchive(const QString& name, const QList<int>& suns) {
        auto storing = [](QString path, QString name,
                          QList<int> suns) -> QCoro::Task<std::optional<ArchiveRecord>> {
            auto opening = FormationRepository::open(std::move(path));
            const std::shared_ptr<FormationRepository> repository = co_await opening;
            // Each future is held before it is awaited: no temporaries live across an await.
            QFuture<ArchiveRecord> first = repository->saveArchive(withSun(suns.front()), newId(), name);
            std::optional<ArchiveRecord> record = co_await first;
            for (int sun : suns.mid(1)) {
                SaveArchiveOptions options;
                options.updateId = record->id();
                QFuture<ArchiveRecord> next = repository->saveArchive(withSun(sun), newId(), name, options);
                record = co_await next;
            }
            co_return record;
        };
        return *QCoro::waitFor(storing(databasePath(), name, suns));
    }
    std::vector<ArchiveVersion> versionsOf(const QString& id) const {
        auto listing = [](QString path, QString id) -> QCoro::Task<std::vector<ArchiveVersion>> {
            auto opening = FormationRepository::open(std::move(path));
            const std::shared_ptr<FormationRepository> repository = co_await opening;
            QFuture<std::vector<ArchiveVersion>> versions = repository->listVersions(std::move(id));
            co_return co_await versions;
        };
        return QCoro::waitFor(listing(databasePath(), id));
    }
    // A shown dialog anywhere in the program holding a widget of that key.
    template <class T>
    static T* dialogWidget(const QString& key) {
        T* found = nullptr;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                QList<QDialog*> dialogs = top->findChildren<QDialog*>();
                if (auto* self = qobject_cast<QDialog*>(top)) dialogs.append(self);
                for (QDialog* dialog : dialogs) {
                    if (!dialog->isVisible()) continue;
                    if ((found = dialog->findChild<T*>(key)) != nullptr) return true;
                }
            }
            return false;
        });
        EXPECT_NE(found, nullptr) << "no dialog with " << key.toStdString();
        return found;
    }
    int tabCount() const {
        const EditorTabsPtr tabs = mainController().editingTabs();
        return tabs ? static_cast<int>(tabs->sessions().size()) : 0;
    }
    std::optional<QString> shownArchive() const {
        const EditorSessionPtr& session = mainController().session();
        return session && session->isLinked() ? session->archiveId() : std::nullopt;
    }
};

TEST_F(LibraryRequestsTest, OpeningInTheCurrentAndInANewTabShowsTheArchiveInTheEditor) {
    const ArchiveRecord first = storeArchive(QStringLiteral("甲"), {1234});
    const ArchiveRecord second = storeArchive(QStringLiteral("乙"), {2345});
    openLibrary();
    const int tabs = tabCount();

    const std::optional<LibraryEntry> firstRow = archiveRow(first.id());
    ASSERT_TRUE(firstRow);
    browser()->controller().openHere(*firstRow);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 1234; }));
    EXPECT_EQ(shownArchive(), first.id());
    EXPECT_EQ(tabCount(), tabs);
    // After opening, the sidebar turns back to the toolbox.
    EXPECT_TRUE(waitFor([&] { return hostWindows().sidebarMode() == u"toolbox"; }));

    openLibrary();
    const std::optional<LibraryEntry> secondRow = archiveRow(second.id());
    ASSERT_TRUE(secondRow);
    browser()->controller().openInNewTab(*secondRow);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 2345; }));
    EXPECT_EQ(shownArchive(), second.id());
    EXPECT_EQ(tabCount(), tabs + 1);
}

TEST_F(LibraryRequestsTest, RenamingRollingBackAndDeletingChangeTheArchiveAndItsTab) {
    const ArchiveRecord record = storeArchive(QStringLiteral("甲"), {100, 200});
    openLibrary();
    std::optional<LibraryEntry> row = archiveRow(record.id());
    ASSERT_TRUE(row);
    browser()->controller().openHere(*row);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 200; }));

    // Rename: the archive and its open, unchanged tab take the new name.
    openLibrary();
    row = archiveRow(record.id());
    ASSERT_TRUE(row);
    browser()->controller().action(QStringLiteral("rename"), *row);
    auto* field = dialogWidget<QLineEdit>(QStringLiteral("text-prompt-field"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("丙"));
    click(dialogWidget<QPushButton>(QStringLiteral("text-prompt-ok")));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<ArchiveRecord> stored = storedArchive(record.id());
        return stored && stored->name() == u"丙";
    }));
    EXPECT_TRUE(waitFor([&] { return mainController().session()->name() == u"丙"; }));

    // Roll back to the first state: picked in the library's version list.
    const std::vector<ArchiveVersion> versions = versionsOf(record.id());
    ASSERT_FALSE(versions.empty());
    const ArchiveVersion& oldest = versions.back();
    ASSERT_EQ(oldest.document().sunValue(), 100);
    row = archiveRow(record.id());
    ASSERT_TRUE(row);
    browser()->controller().action(QStringLiteral("versions"), *row);
    click(dialogWidget<QPushButton>(QStringLiteral("archive-version-") + oldest.id()));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<ArchiveRecord> stored = storedArchive(record.id());
        return stored && stored->document().sunValue() == 100;
    })) << "the rollback did not reach the archive";
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 100; }));
    EXPECT_EQ(shownArchive(), record.id());

    // Delete: the archive goes, and no tab shows it any more.
    openLibrary();
    row = archiveRow(record.id());
    ASSERT_TRUE(row);
    browser()->controller().action(QStringLiteral("delete"), *row);
    click(dialogWidget<QPushButton>(QStringLiteral("confirm-ok")));
    ASSERT_TRUE(waitFor([&] { return !storedArchive(record.id()); }));
    EXPECT_TRUE(waitFor([&] {
        for (const EditorSessionPtr& session : mainController().editingTabs()->allSessions()) {
            if (session->archiveId() == record.id()) return false;
        }
        return true;
    }));
}

TEST_F(LibraryRequestsTest, NewPreviewBatchDeleteAndDeduplicationGoThroughTheEditor) {
    // A new formation opens as a blank, unlinked document.
    openLibrary();
    browser()->controller().callbacks().onNewFormation();
    ASSERT_TRUE(waitFor([&] { return mainController().session()->name() == u"新建阵型"; }));
    EXPECT_TRUE(mainDocument().objects().isEmpty());

    // A preset preview opens read-only.
    openLibrary();
    const QList<BrowserPresetPtr>& presets = browser()->model().inputs().presets;
    ASSERT_FALSE(presets.isEmpty());
    QCoro::waitFor(browser()->controller().presetAction(QStringLiteral("preview"),
                                                        LibraryEntry::preset(presets.front())));
    ASSERT_TRUE(waitFor([&] { return mainController().session()->readOnly(); }));
    EXPECT_EQ(mainController().session()->name(), presets.front()->name());

    // Two copies of one formation and a third archive: de-duplication removes one copy.
    const ArchiveRecord kept = storeArchive(QStringLiteral("甲"), {700});
    const ArchiveRecord twin = storeArchive(QStringLiteral("甲2"), {700});
    const ArchiveRecord other = storeArchive(QStringLiteral("乙"), {800});
    openLibrary();
    ASSERT_TRUE(archiveRow(other.id()));
    QCoro::Task<void> deduplicating = browser()->controller().deduplicateArchives();
    click(dialogWidget<QPushButton>(QStringLiteral("archive-dedup-confirm")));
    QCoro::waitFor(std::move(deduplicating));
    ASSERT_TRUE(waitFor([&] { return storedArchives().size() == 2; }));
    EXPECT_TRUE(storedArchive(other.id()));
    EXPECT_NE(storedArchive(kept.id()).has_value(), storedArchive(twin.id()).has_value());

    // A batch deletion of both that are left.
    QList<ArchiveRecord> left;
    for (const ArchiveRecord& record : storedArchives()) left.append(record);
    QCoro::Task<void> deleting = browser()->controller().deleteArchives(left);
    click(dialogWidget<QPushButton>(QStringLiteral("confirm-ok")));
    QCoro::waitFor(std::move(deleting));
    EXPECT_TRUE(waitFor([&] { return storedArchives().empty(); }));
}

TEST_F(LibraryRequestsTest, AfterSaveAsTheOriginalOpensItselfAndNotTheCopy) {
    const ArchiveRecord original = storeArchive(QStringLiteral("原稿"), {300});
    openLibrary();
    std::optional<LibraryEntry> row = archiveRow(original.id());
    ASSERT_TRUE(row);
    browser()->controller().openHere(*row);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 300; }));

    // Save as a copy: the tab now edits the copy, and what is planted next goes there only.
    auto* saveAs = mainPage()->findChild<QAction*>(QStringLiteral("archive-save-as"));
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    auto* name = dialogWidget<QLineEdit>(QStringLiteral("archive-name"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("副本"));
    click(dialogWidget<QPushButton>(QStringLiteral("archive-confirm")));
    ASSERT_TRUE(waitFor([&] { return shownArchive() && shownArchive() != original.id(); }));
    const QString copy = *shownArchive();
    ASSERT_TRUE(waitInStep());
    showToolboxTab(2);
    click(toolboxWidget(QStringLiteral("original-card-sunflower")));
    ASSERT_TRUE(waitFor([&] { return mainController().state().selectedType == u"sunflower"; }));
    clickCell(2, 3);
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return !document.objects().isEmpty(); }));
    const qsizetype planted = mainDocument().objects().size();
    ASSERT_TRUE(QCoro::waitFor(mainController().editingTabs()->flushAll()));

    openLibrary();
    row = archiveRow(original.id());
    ASSERT_TRUE(row);
    browser()->controller().openHere(*row);
    ASSERT_TRUE(waitFor([&] { return shownArchive() == original.id(); })) << "the copy's tab came up instead";
    EXPECT_TRUE(mainDocument().objects().isEmpty());
    EXPECT_EQ(mainDocument().sunValue(), 300);
    const std::optional<ArchiveRecord> stored = storedArchive(copy);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->document().objects().size(), planted);
}

TEST_F(LibraryRequestsTest, TheToolboxButtonBringsBackAClosedToolbox) {
    SidebarWindow* sidebar = hostWindows().sidebarWindow();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(waitFor([&] { return sidebar->isVisible(); }));
    sidebar->close();
    ASSERT_TRUE(waitFor([&] { return !sidebar->isVisible() && !mainController().state().sidebarVisible; }));

    auto* button = mainPage()->findChild<QPushButton*>(QStringLiteral("main-sidebar-toolbox"));
    ASSERT_NE(button, nullptr) << "the native top bar has no toolbox button";
    EXPECT_FALSE(button->isChecked());
    click(button);
    ASSERT_TRUE(waitFor([&] { return sidebar->isVisible() && hostWindows().sidebarMode() == u"toolbox"; }));
    EXPECT_TRUE(waitFor([&] {
        button = mainPage()->findChild<QPushButton*>(QStringLiteral("main-sidebar-toolbox"));
        return button && button->isChecked() && mainController().state().sidebarVisible;
    }));
    EXPECT_EQ(sidebar->shownView(), hostWindows().toolboxView());
}

TEST_F(LibraryRequestsTest, ThePresetPickerAppliesThePickedPreset) {
    QPointer<LibraryBrowser> picker = openPresetPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentLayout().kind, LibraryLayout::Kind::Picker);
    const QList<LibraryEntry> shown = picker->model().filtered();
    ASSERT_GT(shown.size(), 1);
    const LibraryEntry chosen = shown.at(1);
    const auto* row = dynamic_cast<const LibraryPresetRow*>(chosen.presetRef().get());
    ASSERT_NE(row, nullptr);
    const Formation expected = row->document();

    picker->controller().tap(chosen, false);
    ASSERT_TRUE(waitForDocument([&](const Formation& document) {
        return document.mapId() == expected.mapId() &&
               document.objects().size() == expected.objects().size() &&
               document.sunValue() == expected.sunValue();
    })) << "the picked preset did not reach the editor";
    EXPECT_EQ(mainController().session()->name(), row->name());
    EXPECT_TRUE(waitFor([&] { return !toolboxController().state().presetGroup; })) << "the list closes";
}

}  // namespace
}  // namespace nuv::e2e
