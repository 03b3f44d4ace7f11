/*
 * Checks how the library browser shows archives whose documents are read only when needed, and how
 * it fits very long texts. Tests build a LibraryBrowser from hand-made or stored records, select
 * an archive through the model, and run the event loop until the detail pane and tiles settle,
 * because reads finish later. The rule behind the read tests is that a locked database or a
 * changed archive is no sign of damage: only text that does not decode marks an archive broken.
 * The browser borrows the fixture's language, assets and thumbnail cache, so each test lets it go
 * first.
 */
#include "library/archive_tags_dialog.h"
#include "library/formation_thumbnail.h"
#include "library/library_browser.h"
#include "library/library_document_reads.h"
#include "library/library_results.h"
#include "library/library_widgets.h"
#include "editor/asset_bundle.h"
#include "editor/original_assets.h"
#include "library_test_support.h"
#include "storage/native_sqlite.h"
#include "storage/storage_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

namespace nuv {
namespace {

using testing::await;

// Every control of `window` lies inside it (hidden ones aside).
void expectInside(QWidget* window) {
    // Across: a scrolled pane may be taller than the window, never wider.
    const QRect inside = window->rect();
    // Widgets without an object name are passed over too, as a failure could not say which one it
    // was. mapTo() turns a nested position into window coordinates. QRect::right() is left + width
    // - 1 on both sides of the comparison, so a widget exactly as wide as the window still passes.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->objectName().isEmpty()) continue;
        const QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(shown.left() >= inside.left() && shown.right() <= inside.right()) << widget->objectName().toStdString() << " at " << shown.x() << ","
                                            << shown.y() << " " << shown.width() << "x" << shown.height()
                                            << " outside " << inside.width() << "x" << inside.height();
    }
}

// The view borrows the bytes of utf8 and is used only within this call. The message is the one
// given for text that cannot be read as JSON.
Formation decodeText(const QByteArray& utf8) {
    return Formation::fromJson(readJson(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                        QStringLiteral("存储的文档已损坏")));
}

// A listed archive whose document is fetched by `fetch`, as a quick listing leaves it.
ArchiveRecord fetched(const QString& id, ArchiveDocument::Fetch fetch) {
    // The id's length is added in milliseconds: "busy" gets 4, while "changed" and "damaged" both
    // get 7 and so share one time.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + id.size());
    // known = false says that the summary has not been read, so the empty map and the 0 cannons
    // are not facts about the archive.
    return ArchiveRecord(id, id, QString(), {}, false,
                         std::make_shared<const ArchiveDocument>(std::move(fetch), &decodeText),
                         ArchiveSummary{.mapId = {}, .cannonCount = 0, .known = false}, time, time);
}

class LibraryDocumentReadsTest : public ::testing::Test {
  protected:
    // Only onRefresh has to return a task; the other callbacks do nothing, as these tests look at
    // reading and layout.
    std::unique_ptr<LibraryBrowser> make(QList<ArchiveRecord> archives) {
        LibraryBrowserInputs inputs;
        inputs.archives = std::move(archives);
        LibraryBrowserCallbacks callbacks;
        callbacks.onRefresh = []() -> QCoro::Task<void> { co_return; };
        callbacks.onNewFormation = [] {};
        callbacks.onImportProject = [] {};
        callbacks.onImportString = [] {};
        callbacks.onOpenArchive = [](const ArchiveRecord&) {};
        callbacks.onArchiveAction = [](const QString&, const ArchiveRecord&) {};
        auto browser = std::make_unique<LibraryBrowser>(language, assets, std::move(inputs), std::move(callbacks),
                                                        &thumbnails);
        // Set before show(), so that reads refused early are asked again soon and the waits in the
        // tests stay short.
        browser->documentReads().setRetryDelay(20);
        browser->resize(900, 700);
        browser->show();
        QCoreApplication::processEvents();
        return browser;
    }
    // Gives an empty string when there is no label, so a polling condition simply stays false
    // instead of meeting a null pointer.
    static QString facts(const LibraryBrowser& browser) {
        auto* label = browser.findChild<QLabel*>(QStringLiteral("library-detail-facts"));
        return label ? label->text() : QString();
    }
    // Selects by the row key, which is "archive:" followed by the id, then lets the browser react
    // before the caller looks at it.
    static void show(LibraryBrowser& browser, const QString& id) {
        browser.model().update([&](LibraryBrowserState& s) { s.selectedKey = QStringLiteral("archive:") + id; });
        QCoreApplication::processEvents();
    }
    // Walks every row of the results model, not only the tiles in view.
    static int brokenTiles(const LibraryBrowser& browser) {
        int broken = 0;
        for (const LibraryEntry& entry : browser.results()->rowsModel().rows())
            broken += browser.results()->isBroken(entry) ? 1 : 0;
        return broken;
    }

    QTemporaryDir dir;
    AppLanguage language{dir.path(), nullptr};
    OriginalAssets assets{AssetBundle(AssetBundle::buildRoot())};
    // Answers each request with the same small green image, so a missing picture points to the
    // document read and not to the drawing.
    FormationThumbnailCache thumbnails{[](Formation, ThumbnailStillNeeded) -> QCoro::Task<std::optional<QImage>> {
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(Qt::green);
        co_return image;
    }};
};

TEST_F(LibraryDocumentReadsTest, OnlyADocumentThatDoesNotDecodeIsShownBroken) {
    // A roof formation with 2 cannons and 3 other objects, hence the "2炮" and the 5 objects
    // expected below.
    const QByteArray valid = writeJsonText(testing::formationWith(QStringLiteral("roof"), 2, 3).toJson()).toUtf8();
    // Shared, because the fetch function holds it as well as the test, and atomic, because fetches
    // can run on another thread.
    auto busyCalls = std::make_shared<std::atomic<int>>(0);
    const QList<ArchiveRecord> archives = {
        // Busy twice, then read: waits, is asked again, and shows its five objects.
        fetched(QStringLiteral("busy"),
                [valid, busyCalls] {
                    // fetch_add returns the value before adding: the first two calls see 0 and 1
                    // and throw, the third sees 2 and returns the document.
                    if (busyCalls->fetch_add(1) < 2) throw SqliteError(SQLITE_BUSY, QStringLiteral("database is locked"));
                    return valid;
                }),
        fetched(QStringLiteral("changed"), [] () -> QByteArray {
            // Neither a lock nor damaged text: the detail shows this message as its problem, and
            // the tile must not count as broken.
            throw StateError(QStringLiteral("存档已在别处更改，请刷新存档库"));
        }),
        fetched(QStringLiteral("damaged"), [] { return QByteArray("{\"schemaVersion\":1,\"objects\":7}"); }),
    };
    auto browser = make(archives);

    show(*browser, QStringLiteral("busy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return facts(*browser).endsWith(QStringLiteral("5 个对象")); }, 5000))
        << facts(*browser).toStdString();
    // Two refusals and one good read make three; further reads are allowed.
    EXPECT_GE(busyCalls->load(), 3);
    EXPECT_TRUE(facts(*browser).contains(QStringLiteral("屋顶 · 2炮"))) << facts(*browser).toStdString();
    EXPECT_EQ(browser->findChild<QWidget*>(QStringLiteral("library-preview-broken")), nullptr);

    show(*browser, QStringLiteral("changed"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return browser->findChild<QLabel*>(QStringLiteral("library-detail-problem")) != nullptr; }, 5000));
    EXPECT_EQ(browser->findChild<QLabel*>(QStringLiteral("library-detail-problem"))->text(),
              QStringLiteral("存档已在别处更改，请刷新存档库"));
    // With no document read there is nothing to count. The damaged archive below differs: it does
    // show a count, of 0.
    EXPECT_FALSE(facts(*browser).contains(QStringLiteral("个对象")));

    // Its text is valid JSON, but "objects" is the number 7, so the read succeeds and the decoding
    // fails.
    show(*browser, QStringLiteral("damaged"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return browser->findChild<QWidget*>(QStringLiteral("library-preview-broken")) != nullptr; }, 5000));
    EXPECT_TRUE(facts(*browser).endsWith(QStringLiteral("0 个对象")));
    // The tiles agree: only the damaged one carries the broken sign.
    ASSERT_TRUE(QTest::qWaitFor([&] { return brokenTiles(*browser) == 1; }, 5000));
    const LibraryResultsModel& rows = browser->results()->rowsModel();
    EXPECT_TRUE(browser->results()->isBroken(*rows.entryAt(rows.rowOf(QStringLiteral("archive:damaged")))));
}

TEST_F(LibraryDocumentReadsTest, AWriteLockHeldElsewhereDuringTilesAndDetailLeavesNoArchiveBroken) {
    const QString path = dir.filePath(QStringLiteral("formations.sqlite"));
    {
        // This repository goes away at the end of the block and the file is opened afresh, so no
        // document it may still hold can answer a later read.
        auto repository = await(FormationRepository::open(path));
        for (int i = 0; i < 12; ++i)
            await(repository->saveArchive(testing::formationWith(QStringLiteral("pool"), i % 3, 2), newId(),
                                          QStringLiteral("阵型 %1").arg(i)));
    }
    auto repository = await(FormationRepository::open(path));
    // Names and dates only: every document is read back from the file when shown.
    const ArchiveListing heads = await(repository->listArchiveHeads());
    ASSERT_EQ(heads.archives.size(), 12u);

    // Another program takes the file's write lock before the list is shown and keeps it while
    // the first reads give up.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    // The heads had to be listed before this: outside WAL mode an exclusive transaction keeps
    // other connections from reading as well as from writing.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto browser = make(QList<ArchiveRecord>(heads.archives.begin(), heads.archives.end()));
    // Counts from here on. One signal shows that a read has met the lock and given up, which the
    // checks for broken tiles below depend on.
    QSignalSpy retried(&browser->documentReads(), &LibraryDocumentReads::retryDue);
    EXPECT_TRUE(facts(*browser).endsWith(QStringLiteral("正在读取…"))) << facts(*browser).toStdString();
    // The reads wait for the lock on their own thread; the window goes on working meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return retried.count() > 0; }, 20'000));
    // Selecting another archive and scrolling to the end asks for further documents while the lock
    // is still held.
    show(*browser, heads.archives[3].id());
    browser->results()->verticalScrollBar()->setValue(browser->results()->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(brokenTiles(*browser), 0);
    EXPECT_EQ(browser->findChild<QWidget*>(QStringLiteral("library-preview-broken")), nullptr);

    // Nothing was written, so this only releases the lock.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // No refresh is asked for: the retries alone have to bring the document in. Any object count
    // will do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return facts(*browser).endsWith(QStringLiteral(" 个对象")); }, 20'000))
        << facts(*browser).toStdString();
    browser->results()->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    // Every tile in view gets its picture; none was remembered as broken.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !browser->results()->heldThumbnails().isEmpty(); }, 20'000));
    EXPECT_EQ(brokenTiles(*browser), 0);
    EXPECT_EQ(browser->findChild<QWidget*>(QStringLiteral("library-preview-broken")), nullptr);
}

TEST_F(LibraryDocumentReadsTest, LongTagsNamesAndNotesStayInsideTheDetailAndTheTagDialog) {
    const QString tag = QString(200, u'标');
    // 200 characters with a different last one. The final E survives a cut in the middle and would
    // be lost by a cut at the end.
    const QString name = QString(199, u'N') + u'E';
    ArchiveRecord record = testing::archive(
        {.id = "long", .name = name, .note = QString(1000, u'注'), .tags = {tag, QStringLiteral("short")}});
    for (const int width : {410, 600, 900}) {
        SCOPED_TRACE(width);
        auto browser = make({record});
        browser->resize(width, 700);
        QCoreApplication::processEvents();
        // Only the 410 round selects the archive and turns on narrowDetail; at 600 and 900 the
        // detail must be there without it.
        if (width <= 500) {
            browser->model().update([](LibraryBrowserState& s) {
                s.selectedKey = QStringLiteral("archive:long");
                s.narrowDetail = true;
            });
            QCoreApplication::processEvents();
        }
        QWidget* detail = browser->findChild<QWidget*>(QStringLiteral("library-detail"));
        ASSERT_NE(detail, nullptr);
        expectInside(browser.get());
        auto* chip = browser->findChild<LibraryChip*>(QStringLiteral("library-detail-tag:") + tag);
        ASSERT_NE(chip, nullptr);
        EXPECT_TRUE(chip->isElided());
        EXPECT_EQ(chip->toolTip(), tag);
        auto* shortChip = browser->findChild<LibraryChip*>(QStringLiteral("library-detail-tag:short"));
        ASSERT_NE(shortChip, nullptr);
        // The short tag sits beside the 200-character one and must keep its full text, so only the
        // chip that is too long gets cut.
        EXPECT_FALSE(shortChip->isElided()) << shortChip->width() << " of " << shortChip->sizeHint().width();
        auto* note = browser->findChild<QLabel*>(QStringLiteral("library-detail-note"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->toolTip(), QString(1000, u'注'));
        // The note is cut at its end, unlike the name, and its tooltip keeps all 1000 characters.
        EXPECT_TRUE(note->text().endsWith(u'…')) << note->text().toStdString() << " " << note->width();
        auto* shownName = browser->findChild<QLabel*>(QStringLiteral("library-detail-name"));
        EXPECT_TRUE(shownName->text().contains(u'…'));
        EXPECT_TRUE(shownName->text().endsWith(u'E'));  // cut in the middle
        EXPECT_EQ(shownName->toolTip(), name);
    }

    // The second half puts the same long texts into the tags dialog, over a narrow window of its
    // own.
    QWidget window;
    window.resize(410, 695);
    window.show();
    std::optional<std::optional<QStringList>> answer;
    auto asking = testing::storeInto(archiveTagsDialog(&window, language, {tag, name}, {tag}), &answer);
    QDialog* dialog = nullptr;
    // The condition also stores the pointer, so dialog is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = window.findChild<QDialog*>(QStringLiteral("archive-tags-dialog"))) != nullptr; }));
    QCoreApplication::processEvents();
    expectInside(dialog);
    auto* chip = dialog->findChild<LibraryChip*>(QStringLiteral("archive-tag-choice:") + tag);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isElided());
    EXPECT_EQ(chip->toolTip(), tag);
    // Rejecting alone is not enough: the task writes into the local answer, so the test waits for
    // that before its locals go away.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
}

}  // namespace
}  // namespace nuv
