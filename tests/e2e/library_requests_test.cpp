#include "e2e/e2e_fixture.h"

#include "app/editor_page/editor_page.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_page_state.h"
#include "app/engine_context.h"
#include "app/library_page/library_page.h"
#include "app/toolbox/toolbox_view.h"
#include "domain/archive_bundle.h"
#include "domain/archive_record.h"
#include "domain/json.h"
#include "host/host_windows.h"
#include "host/sidebar_window.h"
#include "library/browser_presets.h"
#include "library/library_browser.h"
#include "library/library_results.h"
#include "storage/native_sqlite.h"
#include "editor/board_geometry.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <cmath>
#include "editor/await.h"
#include "library/library_presets.h"
#include "widgets/sidebar_tabs.h"

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QAbstractButton>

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
    void clickLibrary(const QString& name) { clickBrowserControl(browser(), name); }
    // Opens the row's menu by its sign and chooses the item of that key there.
    void chooseInMenu(const QString& entry, const QString& key) {
        clickLibrary(QStringLiteral("library-menu-") + entry);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] {
            menu = browser() ? browser()->findChild<QMenu*>(QStringLiteral("library-menu")) : nullptr;
            return menu && menu->isVisible();
        })) << "no menu opened for " << entry.toStdString();
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QStringLiteral("library-menu-item-") + key) item = action;
        }
        ASSERT_NE(item, nullptr) << "the menu of " << entry.toStdString() << " has no " << key.toStdString();
        ASSERT_TRUE(item->isEnabled()) << key.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    }
    // Shows the section of that text ("我的存档", "预制名阵") in the library.
    void showSection(const QString& section) {
        // The narrow layout shows a tapped entry's detail in place of the list: back to the list.
        if (auto* back = browser() ? browser()->findChild<QWidget*>(QStringLiteral("library-detail-back")) : nullptr;
            back && back->isVisible()) {
            click(back);
        }
        clickLibrary(QStringLiteral("library-section-") + section);
        const LibrarySection wanted =
            section == u"预制名阵" ? LibrarySection::Presets : LibrarySection::Archives;
        ASSERT_TRUE(waitFor([&] { return browser() && browser()->model().state().section == wanted; }))
            << "the library did not show " << section.toStdString();
    }
    // Waits until the library lists the archive, reloading it with its button as a user would
    // when another program wrote the archive.
    void waitForArchiveRow(const QString& id) {
        const auto listed = [&] {
            if (!browser()) return false;
            for (const LibraryEntry& entry : browser()->model().filtered()) {
                if (entry.isArchive() && entry.record()->id() == id) return true;
            }
            return false;
        };
        if (!waitFor(listed, 1000)) {
            clickLibrary(QStringLiteral("library-refresh"));
            ASSERT_TRUE(waitFor(listed)) << "the library does not list archive " << id.toStdString();
        }
    }
    // Taps the archive's tile and presses a button of its detail ("library-open-current", ...).
    void openFromDetail(const QString& id, const QString& button) {
        showSection(QStringLiteral("我的存档"));
        waitForArchiveRow(id);
        clickLibrary(QStringLiteral("library-item-archive:") + id);
        ASSERT_TRUE(waitFor([&] {
            return browser()->model().state().selectedKey == QStringLiteral("archive:") + id;
        })) << "the tap did not show the archive";
        clickLibrary(button);
    }
    // What the editor window shows: the document's title and the tabs of its strip.
    QString shownTitle() const {
        auto* title = mainPage()->findChild<QLabel*>(QStringLiteral("document-title"));
        return title && title->isVisible() ? title->text() : QString();
    }
    int shownTabs() const {
        int count = 0;
        for (QAbstractButton* tab : editorWindow().findChildren<QAbstractButton*>()) {
            if (tab->objectName().startsWith(QLatin1String("editor-tab-")) && tab->isVisible()) ++count;
        }
        return count;
    }
    QString shownSaveStatus() const {
        auto* status = mainPage()->findChild<QAbstractButton*>(QStringLiteral("autosave-status"));
        return status && status->isVisible() ? status->text() : QString();
    }
    // A request that the editor carried out switches the sidebar back to the toolbox; a user
    // waits for that before the next click in the library.
    bool waitForTheEditorToTakeOver(const QString& before) {
        return waitFor([&] {
            return mainController().session()->id() != before && !mainController().state().openingLibraryItem &&
                   hostWindows().sidebarMode() == u"toolbox";
        });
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
        return *testing::await(storing(databasePath(), name, suns), "storing an archive");
    }
    ArchiveRecord storeDocument(const QString& name, const Formation& document) {
        auto storing = [](QString path, QString name, Formation document) -> QCoro::Task<ArchiveRecord> {
            auto opening = FormationRepository::open(std::move(path));
            const std::shared_ptr<FormationRepository> repository = co_await opening;
            QFuture<ArchiveRecord> saving = repository->saveArchive(document, newId(), name);
            co_return co_await saving;
        };
        return testing::await(storing(databasePath(), name, document), "storing an archive");
    }
    std::vector<ArchiveVersion> versionsOf(const QString& id) const {
        auto listing = [](QString path, QString id) -> QCoro::Task<std::vector<ArchiveVersion>> {
            auto opening = FormationRepository::open(std::move(path));
            const std::shared_ptr<FormationRepository> repository = co_await opening;
            QFuture<std::vector<ArchiveVersion>> versions = repository->listVersions(std::move(id));
            co_return co_await versions;
        };
        return testing::await(listing(databasePath(), id), "listing versions");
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
    const int shown = shownTabs();
    ASSERT_GE(shown, 1);

    openFromDetail(first.id(), QStringLiteral("library-open-current"));
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 1234; }));
    EXPECT_EQ(shownArchive(), first.id());
    EXPECT_EQ(tabCount(), tabs) << "当前页打开 opened another tab";
    EXPECT_TRUE(waitFor([&] { return shownTitle() == u"甲"; })) << shownTitle().toStdString();
    EXPECT_EQ(shownTabs(), shown);
    // After opening, the sidebar turns back to the toolbox.
    EXPECT_TRUE(waitFor([&] { return hostWindows().sidebarMode() == u"toolbox"; }));

    openLibrary();
    openFromDetail(second.id(), QStringLiteral("library-open-tab"));
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 2345; }));
    EXPECT_EQ(shownArchive(), second.id());
    EXPECT_EQ(tabCount(), tabs + 1);
    EXPECT_TRUE(waitFor([&] { return shownTitle() == u"乙" && shownTabs() == shown + 1; }))
        << shownTitle().toStdString() << ", " << shownTabs() << " tabs shown";
}

TEST_F(LibraryRequestsTest, RenamingRollingBackAndDeletingChangeTheArchiveAndItsTab) {
    const ArchiveRecord record = storeArchive(QStringLiteral("甲"), {100, 200});
    const QString entry = QStringLiteral("archive:") + record.id();
    openLibrary();
    openFromDetail(record.id(), QStringLiteral("library-open-current"));
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 200; }));

    // Rename: the archive and its open, unchanged tab take the new name.
    openLibrary();
    showSection(QStringLiteral("我的存档"));
    chooseInMenu(entry, QStringLiteral("rename"));
    auto* field = dialogWidget<QLineEdit>(QStringLiteral("text-prompt-field"));
    ASSERT_NE(field, nullptr);
    field->selectAll();
    type(field, QStringLiteral("丙"));
    click(dialogWidget<QPushButton>(QStringLiteral("text-prompt-ok")));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<ArchiveRecord> stored = storedArchive(record.id());
        return stored && stored->name() == u"丙";
    }));
    EXPECT_TRUE(waitFor([&] { return mainController().session()->name() == u"丙"; }));
    EXPECT_TRUE(waitFor([&] { return shownTitle() == u"丙"; })) << shownTitle().toStdString();
    // The library stays in front after a rename, and its list shows the new name.
    EXPECT_TRUE(waitFor([&] {
        if (hostWindows().sidebarMode() != u"library" || !browser() || !browser()->results()) return false;
        const LibraryResultsModel& rows = browser()->results()->rowsModel();
        const int row = rows.rowOf(entry);
        return row >= 0 && rows.data(rows.index(row), Qt::DisplayRole).toString().contains(QStringLiteral("丙"));
    })) << "the library's tile does not show the new name";

    // Roll back to the first state: picked in the library's version list.
    const std::vector<ArchiveVersion> versions = versionsOf(record.id());
    ASSERT_FALSE(versions.empty());
    const ArchiveVersion& oldest = versions.back();
    ASSERT_EQ(oldest.document().sunValue(), 100);
    chooseInMenu(entry, QStringLiteral("versions"));
    click(dialogWidget<QPushButton>(QStringLiteral("archive-version-") + oldest.id()));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<ArchiveRecord> stored = storedArchive(record.id());
        return stored && stored->document().sunValue() == 100;
    })) << "the rollback did not reach the archive";
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 100; }));
    EXPECT_EQ(shownArchive(), record.id());

    // Delete: the archive goes, and no tab shows it any more.
    openLibrary();
    showSection(QStringLiteral("我的存档"));
    chooseInMenu(entry, QStringLiteral("delete"));
    click(dialogWidget<QPushButton>(QStringLiteral("confirm-ok")));
    ASSERT_TRUE(waitFor([&] { return !storedArchive(record.id()); }));
    EXPECT_TRUE(waitFor([&] {
        for (const EditorSessionPtr& session : mainController().editingTabs()->allSessions()) {
            if (session->archiveId() == record.id()) return false;
        }
        return true;
    }));
}

// A rename and a delete made in the library window put their rows in place: the list, its count
// and the shown detail follow, and every other row stays the record listed before (no new listing).
TEST_F(LibraryRequestsTest, ARenameAndADeleteChangeOnlyTheirRowsOfTheList) {
    const ArchiveRecord oldest = storeArchive(QStringLiteral("甲"), {100});
    const ArchiveRecord middle = storeArchive(QStringLiteral("乙"), {200});
    const ArchiveRecord newest = storeArchive(QStringLiteral("丙"), {300});
    const QString entry = QStringLiteral("archive:") + oldest.id();
    openLibrary();
    showSection(QStringLiteral("我的存档"));
    waitForArchiveRow(oldest.id());
    const auto caption = [&] {
        auto* label = browser()->findChild<QLabel*>(QStringLiteral("library-results-caption"));
        return label ? label->text() : QString();
    };
    const auto shownIds = [&] {
        QStringList ids;
        for (const LibraryEntry& row : browser()->model().filtered()) ids << row.record()->id();
        return ids;
    };
    ASSERT_EQ(shownIds(), (QStringList{newest.id(), middle.id(), oldest.id()}));
    EXPECT_EQ(caption(), QStringLiteral("共 3 个阵型"));
    const auto listedBody = [&](const QString& id) -> const void* {
        for (const ArchiveRecord& record : library()->archives())
            if (record.id() == id) return record.body();
        return nullptr;
    };
    const void* newestBody = listedBody(newest.id());
    const void* middleBody = listedBody(middle.id());

    // The oldest archive, renamed from its detail, comes first (newest change first).
    clickLibrary(QStringLiteral("library-item-") + entry);
    ASSERT_TRUE(waitFor([&] { return browser()->model().state().selectedKey == entry; }));
    chooseInMenu(entry, QStringLiteral("rename"));
    auto* field = dialogWidget<QLineEdit>(QStringLiteral("text-prompt-field"));
    ASSERT_NE(field, nullptr);
    field->selectAll();
    type(field, QStringLiteral("丁"));
    click(dialogWidget<QPushButton>(QStringLiteral("text-prompt-ok")));
    ASSERT_TRUE(waitFor([&] { return shownIds().value(0) == oldest.id(); }))
        << "the renamed row did not move";
    EXPECT_EQ(shownIds(), (QStringList{oldest.id(), newest.id(), middle.id()}));
    EXPECT_EQ(browser()->model().filtered().value(0).name(), QStringLiteral("丁"));
    EXPECT_TRUE(waitFor([&] {
        auto* name = browser()->findChild<QLabel*>(QStringLiteral("library-detail-name"));
        return name && name->isVisible() && name->text() == u"丁";
    })) << "the detail does not show the new name";
    EXPECT_EQ(storedArchive(oldest.id())->name(), QStringLiteral("丁"));

    // A delete from the list: the row goes and the count follows.
    showSection(QStringLiteral("我的存档"));
    chooseInMenu(QStringLiteral("archive:") + middle.id(), QStringLiteral("delete"));
    click(dialogWidget<QPushButton>(QStringLiteral("confirm-ok")));
    ASSERT_TRUE(waitFor([&] { return shownIds().size() == 2; })) << "the deleted row is still listed";
    EXPECT_EQ(shownIds(), (QStringList{oldest.id(), newest.id()}));
    EXPECT_TRUE(waitFor([&] { return caption() == u"共 2 个阵型"; })) << caption().toStdString();
    EXPECT_FALSE(storedArchive(middle.id()));
    // The editor's refresh has its turn: the page's jobs on its repository run in order, so a few
    // jobs after this point every check or listing it asked for has come back.
    for (int round = 0; round < 3; ++round) {
        QFuture<ArchiveListingStamp> stamp = library()->repository()->listingStamp();
        testing::await([](QFuture<ArchiveListingStamp> f) -> QCoro::Task<void> { co_await f; }(stamp),
                       "a job after the page's");
    }
    EXPECT_EQ(listedBody(newest.id()), newestBody) << "the list was read again";
    EXPECT_NE(listedBody(middle.id()), middleBody);
}

TEST_F(LibraryRequestsTest, NewPreviewBatchDeleteAndDeduplicationGoThroughTheEditor) {
    // A new formation opens as a blank, unlinked document. The start-up document is blank and
    // named alike, so the editor's taking over is what tells that the request was carried out.
    openLibrary();
    const QString before = mainController().session()->id();
    clickLibrary(QStringLiteral("library-new"));
    ASSERT_TRUE(waitForTheEditorToTakeOver(before)) << "the new formation did not reach the editor";
    EXPECT_EQ(mainController().session()->name(), u"新建阵型");
    EXPECT_TRUE(mainDocument().objects().isEmpty());
    EXPECT_FALSE(mainController().session()->isLinked());

    // A preset preview opens read-only.
    openLibrary();
    showSection(QStringLiteral("预制名阵"));
    const QList<BrowserPresetPtr>& presets = browser()->model().inputs().presets;
    ASSERT_FALSE(presets.isEmpty());
    const QString previewed = presets.front()->name();
    const QString beforePreview = mainController().session()->id();
    chooseInMenu(LibraryEntry::preset(presets.front()).id(), QStringLiteral("preview"));
    ASSERT_TRUE(waitForTheEditorToTakeOver(beforePreview)) << "the preview did not reach the editor";
    EXPECT_TRUE(mainController().session()->readOnly());
    EXPECT_EQ(mainController().session()->name(), previewed);
    EXPECT_TRUE(waitFor([&] {
        return shownSaveStatus().contains(QStringLiteral("只读")) && shownTitle().contains(previewed);
    }))
        << shownSaveStatus().toStdString() << " " << shownTitle().toStdString();

    // Two copies of one formation and a third archive: de-duplication removes one copy.
    const ArchiveRecord kept = storeArchive(QStringLiteral("甲"), {700});
    const ArchiveRecord twin = storeArchive(QStringLiteral("甲2"), {700});
    const ArchiveRecord other = storeArchive(QStringLiteral("乙"), {800});
    openLibrary();
    showSection(QStringLiteral("我的存档"));
    waitForArchiveRow(other.id());
    waitForArchiveRow(twin.id());
    clickLibrary(QStringLiteral("library-deduplicate"));
    click(dialogWidget<QPushButton>(QStringLiteral("archive-dedup-confirm")));
    ASSERT_TRUE(waitFor([&] { return storedArchives().size() == 2; }));
    EXPECT_TRUE(storedArchive(other.id()));
    EXPECT_NE(storedArchive(kept.id()).has_value(), storedArchive(twin.id()).has_value());

    // A batch deletion of both that are left, ticked on their tiles.
    QStringList left;
    for (const ArchiveRecord& record : storedArchives()) left.append(record.id());
    ASSERT_TRUE(waitFor([&] { return browser()->model().inputs().archives.size() == 2; }))
        << "the library did not reload after the de-duplication";
    clickLibrary(QStringLiteral("library-select-archives"));
    for (const QString& id : left) {
        clickLibrary(QStringLiteral("library-select-") + id);
        ASSERT_TRUE(waitFor([&] { return browser()->model().state().selectedIds.contains(id); }));
    }
    clickLibrary(QStringLiteral("library-delete-selected"));
    click(dialogWidget<QPushButton>(QStringLiteral("confirm-ok")));
    EXPECT_TRUE(waitFor([&] { return storedArchives().empty(); }));
}

// An export of the selected archives writes every chosen one to the file the save panel names;
// a selection of more than a collection holds (10,001 archives) is refused before any panel.
TEST_F(LibraryRequestsTest, AnExportOfTheSelectionWritesEveryChosenArchiveAndOnePastTheLimitIsRefused) {
    const int count = int(ArchiveBundle::kMaxEntries) + 1;
    {
        // Written by another program, row by row.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO archives VALUES(?,?,?,'[]',0,?,?,?)", -1, &insert, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < count; ++i) {
            const QByteArray id = QStringLiteral("bulk-%1").arg(i).toUtf8();
            const QByteArray name = QStringLiteral("批量 %1").arg(i).toUtf8();
            const std::string document = writeJson(withSun(i).toJson());
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, document.data(), int(document.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + i * 10);
            sqlite3_bind_int64(insert, 6, 1'700'000'000'000 + i * 10);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    openLibrary();
    showSection(QStringLiteral("我的存档"));
    ASSERT_TRUE(waitFor([&] {
        const LibraryBrowserModel& model = browser()->model();
        return model.inputs().archives.size() == count && !model.inputsPending() && !model.rowsPending();
    }, 120'000)) << "the library does not list every archive";

    clickLibrary(QStringLiteral("library-select-archives"));
    clickLibrary(QStringLiteral("library-select-all"));
    ASSERT_TRUE(waitFor([&] { return browser()->model().state().selectedIds.size() == count; }));
    clickLibrary(QStringLiteral("library-export-selected-direct"));
    EXPECT_TRUE(waitFor([&] { return toolboxMessage() == u"导出失败：请选择需要导出的存档"; }))
        << toolboxMessage().toStdString();
    EXPECT_TRUE(run().panels->requests.empty()) << "a save panel was asked for";
    ASSERT_TRUE(waitFor([&] { return !browser()->model().state().exporting; }));

    // Leaving selection mode empties the selection; two are ticked on their tiles.
    clickLibrary(QStringLiteral("library-select-archives"));
    clickLibrary(QStringLiteral("library-select-archives"));
    ASSERT_TRUE(browser()->model().state().selectedIds.isEmpty());
    for (const char* id : {"bulk-7", "bulk-10000"}) {
        clickLibrary(QStringLiteral("library-select-") + QLatin1String(id));
        ASSERT_TRUE(waitFor([&] { return browser()->model().state().selectedIds.contains(QLatin1String(id)); }));
    }
    const QString path = QDir(home_.path()).filePath(QStringLiteral("chosen.nuvlib.json"));
    run().panels->answers.push_back(path);
    clickLibrary(QStringLiteral("library-export-selected-direct"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path) && !browser()->model().state().exporting; }))
        << "nothing written";
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<ArchiveBundleEntry> entries = ArchiveBundle::decode(QString::fromUtf8(written.readAll()));
    QStringList names;
    for (const ArchiveBundleEntry& entry : entries) {
        names << entry.name();
        EXPECT_EQ(entry.document().sunValue(), entry.name().mid(3).toInt()) << entry.name().toStdString();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("批量 10000"), QStringLiteral("批量 7")}));
}

// Two clicks in a row while another program holds the archive file for a moment: the blank new
// formation reads the file before it can go out, the preset preview clicked after it does not.
// Both reach the editor, neither is refused, and the editor ends on the preview, the last click.
TEST_F(LibraryRequestsTest, ANewFormationAndAPreviewClickedRightAfterItReachTheEditorInTheirOrder) {
    openLibrary();
    showSection(QStringLiteral("预制名阵"));
    const QList<BrowserPresetPtr>& presets = browser()->model().inputs().presets;
    ASSERT_FALSE(presets.isEmpty());
    const QString previewed = presets.front()->name();
    ASSERT_NE(previewed, u"新建阵型");
    QStringList opened;  // the names of the sessions the editor took, in order
    QObject::connect(&mainController(), &EditorPageController::sessionChanged, &mainController(),
                     [&] { opened.append(mainController().session()->name()); });

    auto other = std::make_unique<NativeSqlite>(databasePath());
    other->query("BEGIN EXCLUSIVE");
    clickLibrary(QStringLiteral("library-new"));
    chooseInMenu(LibraryEntry::preset(presets.front()).id(), QStringLiteral("preview"));
    other->query("ROLLBACK");
    other.reset();

    const auto refused = [&] {
        return toolboxMessage().contains(QStringLiteral("主编辑器暂时无法打开，请稍后重试"));
    };
    ASSERT_TRUE(waitFor([&] { return refused() || opened.size() >= 2; }))
        << "the editor took " << opened.join(u',').toStdString();
    EXPECT_FALSE(refused()) << "a request was refused: " << toolboxMessage().toStdString();
    ASSERT_EQ(opened, (QStringList{QStringLiteral("新建阵型"), previewed}));
    EXPECT_TRUE(mainController().session()->readOnly());
    EXPECT_TRUE(waitFor([&] { return !mainController().state().openingLibraryItem; }));
    EXPECT_TRUE(waitFor([&] { return shownTitle().contains(previewed); })) << shownTitle().toStdString();
}

// A collection imported while another program holds the archive file: the library says why in our
// words, without SQLite's, and stores nothing; the same file imports once the file is free.
TEST_F(LibraryRequestsTest, AnImportRefusedByALockedFileSaysWhyAndGoesThroughLater) {
    const QString path = QDir(home_.path()).filePath(QStringLiteral("two.nuvlib.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QDateTime when = QDateTime::currentDateTime();
        file.write(ArchiveBundle::encode({ArchiveRecord(QStringLiteral("a"), QStringLiteral("导入甲"), QString(), {},
                                                        false, withSun(111), when),
                                          ArchiveRecord(QStringLiteral("b"), QStringLiteral("导入乙"), QString(), {},
                                                        false, withSun(222), when)})
                       .toUtf8());
    }
    const auto importFile = [&] {
        run().panels->answers.push_back(path);
        clickLibrary(QStringLiteral("library-import"));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] {
            menu = browser()->findChild<QMenu*>(QStringLiteral("library-menu"));
            return menu && menu->isVisible();
        }));
        for (QAction* action : menu->actions()) {
            if (action->objectName() == u"library-menu-item-project") action->trigger();
        }
    };
    openLibrary();
    auto other = std::make_unique<NativeSqlite>(databasePath());
    other->query("BEGIN EXCLUSIVE");
    importFile();
    ASSERT_TRUE(waitFor([&] { return toolboxMessage().contains(QStringLiteral("存档库正被其他程序使用")); }))
        << toolboxMessage().toStdString();
    EXPECT_FALSE(toolboxMessage().contains(QStringLiteral("SQLite"))) << toolboxMessage().toStdString();
    other->query("ROLLBACK");
    other.reset();
    EXPECT_TRUE(storedArchives().empty());

    importFile();
    EXPECT_TRUE(waitFor([&] { return storedArchives().size() == 2; }));
}

// A request that reaches the editor while it cannot take one is refused, and the library says so;
// the same click once the editor is free goes through.
TEST_F(LibraryRequestsTest, ARefusedRequestShowsInTheLibraryAndGoesThroughWhenTriedAgain) {
    const ArchiveRecord record = storeArchive(QStringLiteral("甲"), {4321});
    openLibrary();
    // A dialog over the editor: the rename dialog from its ⋮ menu.
    chooseInEditorMenu(QStringLiteral("workspace-rename"));
    auto* cancel = dialogWidget<QPushButton>(QStringLiteral("workspace-rename-cancel"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(QApplication::activeModalWidget(), nullptr) << "no dialog lies over the editor";

    const QString before = mainController().session()->id();
    openFromDetail(record.id(), QStringLiteral("library-open-current"));
    EXPECT_TRUE(waitFor([&] { return toolboxMessage().contains(QStringLiteral("主编辑器暂时无法打开，请稍后重试")); }))
        << "the library showed no refusal: " << toolboxMessage().toStdString();
    EXPECT_EQ(mainController().session()->id(), before);
    EXPECT_EQ(hostWindows().sidebarMode(), u"library");

    click(cancel);
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    clickLibrary(QStringLiteral("library-open-current"));
    ASSERT_TRUE(waitForTheEditorToTakeOver(before)) << "the second try did not reach the editor";
    EXPECT_EQ(mainDocument().sunValue(), 4321);
}

TEST_F(LibraryRequestsTest, AfterSaveAsTheOriginalOpensItselfAndNotTheCopy) {
    const ArchiveRecord original = storeArchive(QStringLiteral("原稿"), {300});
    openLibrary();
    openFromDetail(original.id(), QStringLiteral("library-open-current"));
    ASSERT_TRUE(waitForDocument([](const Formation& document) { return document.sunValue() == 300; }));

    // Save as a copy: the tab now edits the copy, and what is planted next goes there only.
    chooseInEditorMenu(QStringLiteral("archive-save-as"));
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
    ASSERT_TRUE(testing::await(mainController().editingTabs()->flushAll(), "saving every tab"));

    openLibrary();
    openFromDetail(original.id(), QStringLiteral("library-open-current"));
    ASSERT_TRUE(waitFor([&] { return shownArchive() == original.id(); })) << "the copy's tab came up instead";
    EXPECT_TRUE(mainDocument().objects().isEmpty());
    EXPECT_EQ(mainDocument().sunValue(), 300);
    EXPECT_TRUE(waitFor([&] { return shownTitle() == u"原稿"; })) << shownTitle().toStdString();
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

    clickBrowserControl(picker, QStringLiteral("library-item-") + chosen.id());
    ASSERT_TRUE(waitForDocument([&](const Formation& document) {
        return document.mapId() == expected.mapId() &&
               document.objects().size() == expected.objects().size() &&
               document.sunValue() == expected.sunValue();
    })) << "the picked preset did not reach the editor";
    EXPECT_EQ(mainController().session()->name(), row->name());
    EXPECT_TRUE(waitFor([&] { return !toolboxController().state().presetGroup; })) << "the list closes";
}

// Mean difference of two equally sized pictures over the channels of the pixels in a box of
// `radius` board units around `at` (the board is 800 x 600 units, whatever the picture's size).
double differenceAround(const QImage& a, const QImage& b, QPointF at, double radius) {
    const double sx = a.width() / BoardGeometry::kBoardWidth;
    const double sy = a.height() / BoardGeometry::kBoardHeight;
    const QRect box = QRectF((at.x() - radius) * sx, (at.y() - radius) * sy, 2 * radius * sx, 2 * radius * sy)
                          .toRect()
                          .intersected(a.rect());
    return box.isEmpty() ? 0 : meanDifference(a, b, box);
}

// Every exported picture of a formation shows its plant, zombie and item where the formation puts
// them, and the bare lawn elsewhere: each picture is held against the same export of the lawn without
// pieces. The exports from the toolbox (to a file and to the clipboard) and from the library's menu.
TEST_F(LibraryRequestsTest, ExportedPicturesShowThePiecesWhereTheFormationPutsThem) {
    const auto piece = [](const char* type, int row, int col) {
        return Piece(PieceArgs{.id = newId(), .type = QString::fromLatin1(type), .row = row, .col = col});
    };
    const Formation full(FormationArgs{
        .mapId = QStringLiteral("day"),
        .pieces = QList<Piece>{piece("sunflower", 1, 1), piece("zombie", 3, 6), piece("grave", 0, 7)}});
    const Formation lawn(FormationArgs{.mapId = QStringLiteral("day")});
    const ArchiveRecord withPieces = storeDocument(QStringLiteral("有子"), full);
    const ArchiveRecord without = storeDocument(QStringLiteral("空地"), lawn);

    const auto expectPiecesWhereTheyStand = [&](const QImage& picture, const QImage& bare, const char* how) {
        SCOPED_TRACE(how);
        ASSERT_FALSE(picture.isNull());
        ASSERT_EQ(picture.size(), bare.size());
        const BoardGeometry geometry(full);
        for (const Piece& shown : full.objects()) {
            EXPECT_GT(differenceAround(picture, bare, geometry.cellCenter(shown.row(), shown.col()), 12), 20.0)
                << shown.type().toStdString() << " not drawn at row " << shown.row() << ", column " << shown.col();
        }
        // Cells far from every piece show the lawn as it is.
        for (const auto& [row, col] : {std::pair{4, 2}, std::pair{2, 4}}) {
            EXPECT_LT(differenceAround(picture, bare, geometry.cellCenter(row, col), 12), 2.0)
                << "something drawn at row " << row << ", column " << col;
        }
    };

    // The toolbox's picture of the formation open in the editor, to a file and to the clipboard.
    const auto toolboxPictures = [&](const ArchiveRecord& record, const QString& file) -> std::pair<QImage, QImage> {
        openLibrary();
        openFromDetail(record.id(), QStringLiteral("library-open-current"));
        EXPECT_TRUE(waitFor([&] { return shownArchive() == record.id(); }));
        EXPECT_TRUE(waitInStep());
        const QString path = QDir(home_.path()).filePath(file);
        run().panels->answers.push_back(path);
        showToolboxTab(4);
        click(toolboxButton(QStringLiteral("生成图片")));
        QWidget* popup = waitForWindow(QStringLiteral("formation-image-popup"));
        if (!popup) {
            ADD_FAILURE() << "no image popup";
            return {};
        }
        click(popup->findChild<QPushButton*>(QStringLiteral("formation-export-image")));
        EXPECT_TRUE(waitFor([&] { return QFile::exists(path) && QFileInfo(path).size() > 0; })) << "nothing written";
        const std::size_t copies = run().clipboard->images.size();
        popup = waitForWindow(QStringLiteral("formation-image-popup"));
        if (!popup) {
            click(toolboxButton(QStringLiteral("生成图片")));
            popup = waitForWindow(QStringLiteral("formation-image-popup"));
        }
        if (!popup) {
            ADD_FAILURE() << "no image popup for the copy";
            return {};
        }
        click(popup->findChild<QPushButton*>(QStringLiteral("formation-copy-image")));
        EXPECT_TRUE(waitFor([&] { return run().clipboard->images.size() > copies; })) << "nothing copied";
        QImage copied;
        if (run().clipboard->images.size() > copies) copied.loadFromData(run().clipboard->images.back(), "PNG");
        if (QWidget* open = waitForWindow(QStringLiteral("formation-image-popup"), 200)) open->close();
        return {QImage(path, "PNG"), copied};
    };
    const auto [toolboxFull, copiedFull] = toolboxPictures(withPieces, QStringLiteral("full.png"));
    const auto [toolboxBare, copiedBare] = toolboxPictures(without, QStringLiteral("bare.png"));
    expectPiecesWhereTheyStand(toolboxFull, toolboxBare, "toolbox export");
    expectPiecesWhereTheyStand(copiedFull, copiedBare, "toolbox copy");

    // The library's own export of each archive, from the archive's menu.
    const auto libraryPicture = [&](const ArchiveRecord& record, const QString& file) {
        openLibrary();
        showSection(QStringLiteral("我的存档"));
        waitForArchiveRow(record.id());
        const QString path = QDir(home_.path()).filePath(file);
        run().panels->answers.push_back(path);
        chooseInMenu(QStringLiteral("archive:") + record.id(), QStringLiteral("export-image"));
        EXPECT_TRUE(waitFor([&] { return QFile::exists(path) && QFileInfo(path).size() > 0; })) << "nothing written";
        return QImage(path, "PNG");
    };
    expectPiecesWhereTheyStand(libraryPicture(withPieces, QStringLiteral("library-full.png")),
                               libraryPicture(without, QStringLiteral("library-bare.png")), "library export");
}

}  // namespace
}  // namespace nuv::e2e
