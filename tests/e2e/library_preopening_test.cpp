/*
 * Checks that the library page takes over the repository opening that the host began earlier,
 * instead of starting another. The fixture reads that opening through the host, can drop it and
 * start a new one on a prepared file, and reaches the same file through a separate SQLite
 * connection. Each test gets an opening into the wanted state, clicks the library tab, then looks
 * at both sides: the host no longer holds the opening, and the page shows its repository or its
 * error. The order matters, since the file must be prepared before the opening starts and the
 * opening must be inspected before the click hands it over.
 */
#include "e2e/e2e_fixture.h"

#include "app/library_page/library_page.h"
#include "app/startup/library_preopening.h"
#include "app/toolbox/toolbox_view.h"
#include "host/first_board_paint.h"
#include "host/host_windows.h"
#include "library/library_browser.h"
#include "widgets/sidebar_tabs.h"

#include <sqlite3.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace nuv::e2e {
namespace {

// The library window's repository is opened by the host once the editor's board has shown, and
// the library engine's page, made on the first click on its tab, lists from it.
class LibraryPreopeningTest : public EndToEndTest {
  protected:
    QString dataPath() const { return QDir(supportFolder()).filePath(QStringLiteral("formations.sqlite")); }
    LibraryPreopening& preopening() const { return *host().libraryPreopening(); }
    // Null until the library view exists and contains its page, which is how clickLibraryTab tells
    // that the page has been made.
    LibraryPage* library() const {
        QWidget* view = hostWindows().libraryView();
        return view ? view->findChild<LibraryPage*>() : nullptr;
    }
    // True once loading has ended with a repository in place; a page that is still loading, or
    // whose opening failed, does not count as listed.
    bool listed() const {
        LibraryPage* page = library();
        return page && page->browser() && !page->isLoading() && page->repository();
    }
    // The opening the host started after the board showed, waited for until it has ended.
    const FormationRepository::PendingOpening* aheadFinished() const {
        // Finished covers failure too: the version test gets its refused opening from here. Null
        // means that the wait ran out.
        if (!waitFor([&] { return preopening().held() && preopening().held()->opened.isFinished(); }))
            return nullptr;
        return preopening().held();
    }
    // Lets the host's own opening end and drops it, so that the test can start one, as the host
    // does, on the file in the state it wants.
    bool dropAhead() {
        // Waits first, so the host's opening has finished with the file before a test locks or
        // alters it.
        if (!aheadFinished()) return false;
        (void)preopening().take(dataPath());
        return true;
    }
    // Returns the bare address of the repository, used for comparing identity later; ownership
    // stays with the opening.
    const FormationRepository* startAhead() {
        preopening().start(dataPath());
        return preopening().held() ? preopening().held()->repository.get() : nullptr;
    }
    void clickLibraryTab() {
        ToolboxView* view = toolbox();
        ASSERT_NE(view, nullptr);
        click(view->tabs()->tab(0));
        ASSERT_TRUE(waitFor([&] { return library() != nullptr; })) << "the library did not start";
    }
    // Another program's statement on the database file.
    static void runSql(sqlite3* db, const char* sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    // The caller owns the connection and has to close it.
    sqlite3* connect() const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(dataPath()).constData(), &db), SQLITE_OK);
        return db;
    }
    // Counts in the file itself, so the page's list is compared with a figure that did not pass
    // through the repository.
    int storedArchives() const {
        sqlite3* db = connect();
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM archives", -1, &count, nullptr);
        sqlite3_step(count);
        const int n = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
        return n;
    }
};

TEST_F(LibraryPreopeningTest, FirstListComesFromTheRepositoryOpenedAfterTheBoardShowed) {
    const FormationRepository::PendingOpening* ahead = aheadFinished();
    ASSERT_NE(ahead, nullptr) << "no opening was started once the board showed";
    EXPECT_EQ(ahead->path, dataPath());
    EXPECT_TRUE(editorWindow().firstBoardPaint().hasPainted());
    // Noted before the click, because the page takes the opening away from the host and `ahead`
    // must not be read after that.
    const FormationRepository* opened = ahead->repository.get();

    clickLibraryTab();
    ASSERT_TRUE(waitFor([&] { return listed(); })) << "the library shows no list";
    // The same address shows that the page lists from the repository opened ahead and did not open
    // a second one.
    EXPECT_EQ(library()->repository().get(), opened);
    EXPECT_FALSE(preopening().holds());
    EXPECT_EQ(library()->archives().size(), storedArchives());
    EXPECT_FALSE(library()->error().has_value());
}

TEST_F(LibraryPreopeningTest, ClickBeforeTheOpeningEndedWaitsForIt) {
    // Another program holds the file: the opening ahead waits for it at its first statement.
    ASSERT_TRUE(dropAhead());
    sqlite3* holder = connect();
    runSql(holder, "BEGIN EXCLUSIVE");
    // Started only after the lock is held; the other way round, the opening could end before the
    // click and there would be nothing to wait for.
    const FormationRepository* opened = startAhead();
    ASSERT_NE(opened, nullptr);

    clickLibraryTab();
    // This wait is expected to run out, so it gets a short limit of 300.
    EXPECT_FALSE(waitFor([&] { return listed(); }, 300)) << "listed while the file was held";
    EXPECT_FALSE(preopening().holds()) << "the page did not take the opening under way";
    EXPECT_EQ(library()->repository(), nullptr);

    // Ending the transaction releases the file, and the opening the page already took can go on
    // without another click.
    runSql(holder, "ROLLBACK");
    sqlite3_close(holder);
    ASSERT_TRUE(waitFor([&] { return listed(); })) << "the library shows no list";
    EXPECT_EQ(library()->repository().get(), opened);
    EXPECT_EQ(library()->archives().size(), storedArchives());
}

TEST_F(LibraryPreopeningTest, FailedOpeningAheadShowsWhyAndRetryOpensAgain) {
    ASSERT_TRUE(dropAhead());
    sqlite3* other = connect();
    // One above the supported version 4, so the opening ends in the refusal whose text is compared
    // below.
    runSql(other, "PRAGMA user_version=5");
    ASSERT_NE(startAhead(), nullptr);
    // The failure has to be complete before the click, so that the page meets a finished, failed
    // opening and not one under way.
    ASSERT_NE(aheadFinished(), nullptr);

    clickLibraryTab();
    auto* refusal = library()->findChild<QLabel*>(QStringLiteral("library-error"));
    ASSERT_NE(refusal, nullptr);
    ASSERT_TRUE(waitFor([&] { return refusal->isVisible(); })) << "no refusal shows";
    EXPECT_EQ(refusal->text(), QStringLiteral("无法打开存档库：数据库版本 5 高于此应用支持的版本 4"));
    EXPECT_FALSE(preopening().holds()) << "the refusal is not the opening ahead's";
    EXPECT_EQ(library()->repository(), nullptr);

    // The supported version is put back before the retry, which needs a new opening since the
    // failed one left no repository.
    runSql(other, "PRAGMA user_version=4");
    sqlite3_close(other);
    auto* retry = library()->findChild<QPushButton*>(QStringLiteral("重试"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    ASSERT_TRUE(waitFor([&] { return listed(); })) << "the retry did not open the library";
    EXPECT_FALSE(refusal->isVisible());
}

}  // namespace
}  // namespace nuv::e2e
