/*
 * Checks what opening a repository does to its database file: older layouts are brought to version
 * 4, missing indexes are created, legacy drafts are copied into archives, and newer, damaged or
 * unwritable files are refused with their bytes unchanged. The helpers build old files with plain
 * SQL and inspect the schema over connections of their own, so those checks do not depend on the
 * repository's view of the file. The last two tests cover separate memory databases and two
 * repositories writing to one file.
 */
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QSet>
#include <iostream>
#include <set>

#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::docText;
using testing::errorOf;
using testing::FakeClock;
using testing::fileBytes;
using testing::formation;
using testing::openRepository;
using testing::TempDatabase;

// Returns a set, so a comparison ignores the order in which tables were created but still fails on
// an extra table as well as on a missing one.
QSet<QString> tableNames(const QString& path) {
    NativeSqlite db(path);
    QSet<QString> names;
    for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type='table'"))
        names.insert(std::get<QString>(row.at("name")));
    return names;
}

std::int64_t userVersion(const QString& path) {
    NativeSqlite db(path);
    return std::get<std::int64_t>(db.query("PRAGMA user_version")[0].at("user_version"));
}

// The columns of the index on archive_versions, in order; empty when there is none.
QStringList versionIndexColumns(const QString& path) {
    NativeSqlite db(path);
    QStringList columns;
    // The automatic index behind a TEXT PRIMARY KEY has a null sql column, so this condition
    // leaves the indexes made with CREATE INDEX.
    for (const auto& index : db.query("SELECT name FROM sqlite_master WHERE type='index' AND "
                                      "tbl_name='archive_versions' AND sql IS NOT NULL")) {
        (void)index;
        // The name is fixed, so the outer loop just decides how often these columns are appended.
        // A second index on the table would list them twice, and an index under another name would
        // list nothing; two columns therefore mean one index with exactly this name.
        for (const auto& column : db.query("PRAGMA index_info(archive_versions_by_archive)"))
            columns.append(std::get<QString>(column.at("name")));
    }
    return columns;
}

// The columns of each index the application made on archives, by index name.
std::map<QString, QStringList> archiveIndexes(const QString& path) {
    NativeSqlite db(path);
    std::map<QString, QStringList> indexes;
    for (const auto& index : db.query("SELECT name FROM sqlite_master WHERE type='index' AND "
                                      "tbl_name='archives' AND sql IS NOT NULL")) {
        const QString name = std::get<QString>(index.at("name"));
        for (const auto& column : db.query("SELECT name FROM pragma_index_info(?)", {name}))
            indexes[name].append(std::get<QString>(column.at("name")));
    }
    return indexes;
}

// Should give 1 after an upgrade both for files whose drafts table lacked the column and for files
// that already had it; adding it again to the latter would be an SQL error.
int fingerprintColumns(const QString& path) {
    NativeSqlite db(path);
    int count = 0;
    for (const auto& row : db.query("PRAGMA table_info(drafts)"))
        if (row.at("name") == SqlValue(QStringLiteral("saved_fingerprint"))) ++count;
    return count;
}

// The layouts the program wrote before version 4: drafts from version 1 (the fingerprint column
// came later, so files exist with and without it), archives and versions from 2 (without cascading
// deletes), the preference tables from 3.
void buildLayout(const QString& path, int version, bool withFingerprint) {
    NativeSqlite db(path);
    // The conditions add up: version 3 passes all three and gets six tables, version 1 gets the
    // two draft tables, and version 0 passes none.
    if (version >= 1) {
        if (withFingerprint)
            db.query(
                "CREATE TABLE drafts(id TEXT PRIMARY KEY,name TEXT NOT NULL,map_id TEXT NOT NULL,document "
                "TEXT NOT "
                "NULL,revision INTEGER NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,"
                "source_archive_id TEXT,thumbnail TEXT,saved_fingerprint TEXT)");
        else
            db.query(
                "CREATE TABLE drafts(id TEXT PRIMARY KEY,name TEXT NOT NULL,map_id TEXT NOT NULL,document "
                "TEXT NOT "
                "NULL,revision INTEGER NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER NOT NULL,"
                "source_archive_id TEXT,thumbnail TEXT)");
        db.query("CREATE TABLE deleted_drafts(id TEXT PRIMARY KEY,deleted_at INTEGER NOT NULL)");
    }
    if (version >= 2) {
        db.query(
            "CREATE TABLE archives(id TEXT PRIMARY KEY,name TEXT NOT NULL,note TEXT NOT NULL,tags TEXT NOT "
            "NULL,"
            "favorite INTEGER NOT NULL,document TEXT NOT NULL,created_at INTEGER NOT NULL,updated_at INTEGER "
            "NOT "
            "NULL)");
        db.query(
            "CREATE TABLE archive_versions(id TEXT PRIMARY KEY,archive_id TEXT NOT NULL,name TEXT NOT "
            "NULL,note "
            "TEXT NOT NULL,tags TEXT NOT NULL,document TEXT NOT NULL,created_at INTEGER NOT NULL)");
    }
    if (version >= 3) {
        db.query("CREATE TABLE preset_preferences(preset_id TEXT PRIMARY KEY,favorite INTEGER NOT NULL)");
        db.query("CREATE TABLE editor_preferences(key TEXT PRIMARY KEY,value TEXT NOT NULL)");
    }
    switch (version) {
        case 1:
            db.query("PRAGMA user_version=1");
            break;
        case 2:
            db.query("PRAGMA user_version=2");
            break;
        case 3:
            db.query("PRAGMA user_version=3");
            break;
        default:
            break;
    }
}

// The full set at version 4: the six tables of the version 3 layout plus legacy_draft_archives and
// archive_fingerprints. Tests compare it as a whole, so a new table has to be added here too.
const QSet<QString> kAllTables{QStringLiteral("drafts"),
                               QStringLiteral("deleted_drafts"),
                               QStringLiteral("archives"),
                               QStringLiteral("archive_versions"),
                               QStringLiteral("preset_preferences"),
                               QStringLiteral("editor_preferences"),
                               QStringLiteral("legacy_draft_archives"),
                               QStringLiteral("archive_fingerprints")};

TEST(RepositoryOpen, EveryOlderLayoutIsBroughtToVersion4AndOpensAgain) {
    // Version 0 has no drafts table, so the fingerprint column makes a difference from version 1
    // on; that gives seven cases instead of eight.
    const struct {
        int version;
        bool withFingerprint;
    } cases[] = {{0, false}, {1, false}, {1, true}, {2, false}, {2, true}, {3, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " column " << c.withFingerprint);
        TempDatabase file;
        buildLayout(file.path, c.version, c.withFingerprint);
        FakeClock clock;
        {
            // The inner block lets go of this repository before the file is inspected and opened
            // again. The save shows that the upgraded tables accept an archive, whichever layout
            // they came from.
            auto repository = openRepository(file.path, clock);
            await(repository->saveArchive(formation(), QStringLiteral("a"), QStringLiteral("阵型")));
        }
        EXPECT_EQ(userVersion(file.path), 4);
        EXPECT_EQ(tableNames(file.path), kAllTables);
        EXPECT_EQ(fingerprintColumns(file.path), 1);
        EXPECT_EQ(versionIndexColumns(file.path),
                  (QStringList{QStringLiteral("archive_id"), QStringLiteral("created_at")}));
        // A second opening (also by another instance that migrated first) passes through unchanged.
        auto again = openRepository(file.path, clock);
        // The archive saved during the first opening is still the one entry, so the second opening
        // neither lost nor doubled it.
        EXPECT_EQ(await(again->listArchives()).archives.size(), 1u);
    }
}

// Takes a current file, removes its indexes and opens it again. The indexes must return while the
// version stays 4, the set of tables stays the same and the stored archive and its version remain
// readable.
TEST(RepositoryOpen, AVersion4FileGainsTheIndexesAndStaysReadableAsBefore) {
    TempDatabase file;
    FakeClock clock;
    {
        auto repository = openRepository(file.path, clock);
        await(repository->saveArchive(formation(1), QStringLiteral("a"), QStringLiteral("阵型")));
        // Saving with updateId changes archive "a" instead of adding another, and leaves one entry
        // in its history. That is why one archive and one version are expected further down.
        await(repository->saveArchive(formation(2), QString(), QStringLiteral("阵型"),
                                      {.updateId = QStringLiteral("a")}));
    }
    {
        // As an earlier build left it: the same tables, no index.
        NativeSqlite db(file.path);
        db.query("DROP INDEX archive_versions_by_archive");
        db.query("DROP INDEX archives_by_name");
        db.query("DROP INDEX archives_listed");
    }
    // Without these two checks the test could pass with the old indexes still in place, proving
    // nothing about the reopening.
    ASSERT_TRUE(versionIndexColumns(file.path).isEmpty());
    ASSERT_TRUE(archiveIndexes(file.path).empty());
    auto repository = openRepository(file.path, clock);
    EXPECT_EQ(versionIndexColumns(file.path),
              (QStringList{QStringLiteral("archive_id"), QStringLiteral("created_at")}));
    // archives_listed holds every column of archives except document. SQLite can thus answer a
    // listing sorted by updated_at from the index alone, without reading the large documents; a
    // column added to such a listing must be added to the index to keep this.
    const std::map<QString, QStringList> indexes = {
        {QStringLiteral("archives_by_name"), {QStringLiteral("name")}},
        {QStringLiteral("archives_listed"),
         QStringList{QStringLiteral("updated_at"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note"),
                     QStringLiteral("tags"), QStringLiteral("favorite"), QStringLiteral("created_at")}}};
    EXPECT_EQ(archiveIndexes(file.path), indexes);
    EXPECT_EQ(await(repository->listArchiveHeads()).archives.size(), 1u);
    EXPECT_EQ(userVersion(file.path), 4);
    EXPECT_EQ(tableNames(file.path), kAllTables);
    EXPECT_EQ(await(repository->listVersions(QStringLiteral("a"))).size(), 1u);
    // What an earlier build runs on the file still works: its writes keep the index up to date.
    NativeSqlite earlier(file.path);
    // Foreign keys are a setting of each connection and by default off in SQLite, so it must be
    // turned on here for deleting the archive to take its versions along.
    earlier.query("PRAGMA foreign_keys=ON");
    earlier.query("INSERT INTO archive_versions VALUES('a-old','a','阵型','','[]',?,5)",
                  {docText(formation(3))});
    earlier.query("DELETE FROM archives WHERE id='a'");
    // integrity_check also compares indexes with their tables, so an entry missed by the plain
    // INSERT or DELETE above would be reported here.
    EXPECT_TRUE(earlier.query("PRAGMA integrity_check")[0].at("integrity_check") ==
                SqlValue(QStringLiteral("ok")));
    EXPECT_TRUE(await(repository->listVersions(QStringLiteral("a"))).empty());
}

// A library that could not keep an edit is refused when it is opened, naming the file, and is left
// as it was. Root writes whatever the permissions say, so the permission cases need another user;
// the read-only connection (what SQLite makes of a 0444 file for anyone else) runs for everyone.
TEST(RepositoryOpen, ADatabaseThatCannotBeWrittenIsRefusedAtOpening) {
    enum class Block { ReadOnlyConnection, FileMode0444, FolderMode0555 };
    for (const Block block : {Block::ReadOnlyConnection, Block::FileMode0444, Block::FolderMode0555}) {
        SCOPED_TRACE(static_cast<int>(block));
        const bool needsPermissions = block == Block::FileMode0444 || block == Block::FolderMode0555;
        if (needsPermissions && ::geteuid() == 0) {
            std::cout << "[  SKIPPED ] case " << static_cast<int>(block)
                      << ": root ignores file modes (run as another user to see it)\n";
            // Goes on to the next case instead of using GTEST_SKIP, which would end the test and
            // report it as skipped although the read-only case has already run.
            continue;
        }
        TempDatabase file;
        FakeClock clock;
        {
            auto repository = openRepository(file.path, clock);
            await(repository->saveArchive(formation(1), QStringLiteral("a"), QStringLiteral("阵型")));
        }
        // Read after the first repository has gone out of scope, so the bytes include the archive
        // it saved and can be compared after the refused opening.
        const QByteArray before = fileBytes(file.path);
        RepositoryOptions options{clock.source()};
        switch (block) {
            case Block::ReadOnlyConnection:
                options.readOnly = true;
                break;
            case Block::FileMode0444:
                ASSERT_EQ(::chmod(file.path.toUtf8().constData(), 0444), 0);
                break;
            case Block::FolderMode0555:
                // The file itself stays writable here, but SQLite has to create its journal beside
                // it, so a write fails in a folder that accepts no new files.
                ASSERT_EQ(::chmod(file.dir.path().toUtf8().constData(), 0555), 0);
                break;
        }
        const QString error = errorOf([&] { await(FormationRepository::open(file.path, options)); });
        // The message must name the path; comparing just the start leaves room for further detail
        // after it.
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("无法写入存档数据库，请检查该文件及所在文件夹的写入权限：") + file.path))
            << error.toStdString();
        // Compared before the modes are put back below, so nothing but the refused opening can
        // have touched the file.
        EXPECT_EQ(fileBytes(file.path), before);
        ::chmod(file.dir.path().toUtf8().constData(), 0755);
        ::chmod(file.path.toUtf8().constData(), 0644);
        // Once it can be written again it opens as before.
        auto reopened = openRepository(file.path, clock);
        EXPECT_TRUE(await(reopened->archiveById(QStringLiteral("a"))));
    }
}

// Version 5 is one above the supported 4. The table has an id column and nothing else, so the
// exact message also shows that the version is judged before the layout matters.
TEST(RepositoryOpen, ANewerFileIsRefusedAndLeftByteForByte) {
    TempDatabase file;
    {
        NativeSqlite db(file.path);
        db.query("CREATE TABLE archives(id TEXT PRIMARY KEY)");
        db.query("PRAGMA user_version=5");
    }
    const QByteArray before = fileBytes(file.path);
    FakeClock clock;
    EXPECT_EQ(errorOf([&] { openRepository(file.path, clock); }),
              QStringLiteral("数据库版本 5 高于此应用支持的版本 4"));
    EXPECT_EQ(fileBytes(file.path), before);
}

TEST(RepositoryOpen, ADamagedFileIsRefusedBeforeAnythingIsWritten) {
    TempDatabase file;
    std::int64_t root = 0;
    {
        buildLayout(file.path, 2, false);
        NativeSqlite db(file.path);
        db.query("CREATE TABLE junk(x TEXT)");
        // 300 rows of 200 characters come to about 60,000 bytes, far more than one page holds, so
        // the table spreads over many pages below its root page.
        for (int i = 0; i < 300; ++i)
            db.query("INSERT INTO junk VALUES(?)", {QString(200, QChar(u'a' + i % 26))});
        root = std::get<std::int64_t>(
            db.query("SELECT rootpage FROM sqlite_master WHERE name='junk'")[0].at("rootpage"));
    }
    {
        QFile raw(file.path);
        ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so page n starts at (n - 1) * 4096; root page 5, for
        // example, would start at byte 16384. The 4096 relies on SQLite's default page size. The
        // root of junk is not page 1, which holds the file header and sqlite_master, so the file
        // still looks like a database.
        ASSERT_TRUE(raw.seek((root - 1) * 4096));
        raw.write(QByteArray(8, '\x7f'));  // no valid b-tree page starts like this
    }
    const QByteArray before = fileBytes(file.path);
    FakeClock clock;
    // The file has version 2 and would be due for an upgrade, so the unchanged bytes below show
    // that the integrity check comes before the first upgrade step.
    EXPECT_EQ(errorOf([&] { openRepository(file.path, clock); }), QStringLiteral("数据库完整性检查失败"));
    EXPECT_EQ(fileBytes(file.path), before);
}

// Opens a version 3 file whose four drafts each meet a different obstacle, and follows every draft
// to the archive it ends up as.
TEST(RepositoryOpen, LegacyDraftsBecomeArchivesOnce) {
    TempDatabase file;
    buildLayout(file.path, 3, false);
    const QString doc1 = docText(formation(1));
    const QString doc2 = docText(formation(2));
    {
        NativeSqlite db(file.path);
        // Not part of the version 3 layout that buildLayout writes; added by hand so that one
        // draft can already be recorded as migrated.
        db.query("CREATE TABLE legacy_draft_archives(draft_id TEXT PRIMARY KEY,archive_id TEXT NOT NULL)");
        db.query("INSERT INTO archives VALUES('a1','阵型','','[]',0,?,10,10)", {doc1});
        // Occupies the identifier legacy-a1-2. Draft a1 cannot keep its own identifier, which an
        // archive has, and must move past this one to legacy-a1-3.
        db.query("INSERT INTO archives VALUES('legacy-a1-2','x','','[]',0,?,10,10)", {doc1});
        db.query("INSERT INTO archives VALUES('done','旧的','','[]',0,?,10,10)", {doc2});
        db.query("INSERT INTO legacy_draft_archives VALUES('old','done')");
        // Same identifier as an archive, same name as an archive, no name, already migrated.
        db.query("INSERT INTO drafts VALUES('a1','阵型','pool',?,3,100,200,NULL,NULL)", {doc1});
        db.query("INSERT INTO drafts VALUES('d2','阵型','pool',?,1,101,201,NULL,NULL)", {doc2});
        db.query("INSERT INTO drafts VALUES('d3','  ','pool',?,1,102,202,'a1',NULL)", {doc2});
        db.query("INSERT INTO drafts VALUES('old','旧的','pool',?,1,99,99,NULL,NULL)", {doc2});
    }
    FakeClock clock;
    auto repository = openRepository(file.path, clock);
    // None of the four is listed any more, including 'old', which was recorded as migrated before
    // this opening.
    EXPECT_TRUE(await(repository->listDrafts()).empty());
    EXPECT_EQ(await(repository->archiveForLegacyDraft(QStringLiteral("a1"))), QStringLiteral("legacy-a1-3"));
    EXPECT_EQ(await(repository->archiveForLegacyDraft(QStringLiteral("old"))), QStringLiteral("done"));
    const auto first = await(repository->archiveById(QStringLiteral("legacy-a1-3")));
    ASSERT_TRUE(first);
    // The archive a1 already has this name, so the first draft gets number 2 and d2, handled after
    // it, gets number 3. Handling them in another order would swap the numbers.
    EXPECT_EQ(first->name(), QStringLiteral("阵型（2）"));
    EXPECT_EQ(first->note(), QStringLiteral("由旧草稿迁入"));
    EXPECT_TRUE(first->tags().isEmpty());
    EXPECT_FALSE(first->favorite());
    EXPECT_EQ(first->document(), formation(1));
    // The draft's own times, 100 and 200, are carried over; the clock's current time is not used.
    EXPECT_EQ(first->createdAt().toMSecsSinceEpoch(), 100);
    EXPECT_EQ(first->updatedAt().toMSecsSinceEpoch(), 200);
    const auto second = await(repository->archiveById(QStringLiteral("d2")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), QStringLiteral("阵型（3）"));
    const auto unnamed = await(repository->archiveById(QStringLiteral("d3")));
    ASSERT_TRUE(unnamed);
    // The two spaces of draft d3 count as no name, so it gets the default one.
    EXPECT_EQ(unnamed->name(), QStringLiteral("新建阵型"));
    // Three archives were there before, and a1, d2 and d3 add three.
    EXPECT_EQ(await(repository->listArchives()).archives.size(), 6u);  // "old" was not copied again
}

// SQLite gives every plain :memory: connection a database of its own, so two repositories with the
// same path text must not see each other's archives.
TEST(RepositoryOpen, MemoryDatabasesArePrivate) {
    FakeClock clock;
    auto one = openRepository(QStringLiteral(":memory:"), clock);
    auto two = openRepository(QStringLiteral(":memory:"), clock);
    await(one->saveArchive(formation(), QStringLiteral("a"), QStringLiteral("阵型")));
    EXPECT_EQ(await(one->listArchives()).archives.size(), 1u);
    EXPECT_TRUE(await(two->listArchives()).archives.empty());
}

TEST(RepositoryOpen, TwoRepositoriesOnOneFileLoseNothing) {
    TempDatabase file;
    FakeClock clock;
    auto main = openRepository(file.path, clock);
    auto library = openRepository(file.path, clock);
    // Another connection holds the write lock while the library's save is queued; the save waits
    // for it (busy timeout) instead of failing.
    NativeSqlite other(file.path);
    // IMMEDIATE takes the write lock at once instead of at the first write, so the lock is held
    // before the save below is queued.
    other.query("BEGIN IMMEDIATE");
    // Must not be awaited before the COMMIT: this thread holds the lock the save is waiting for,
    // and waiting here would keep it from letting go.
    auto blocked = library->saveArchive(formation(), QStringLiteral("waited"), QStringLiteral("等待"));
    other.query("INSERT INTO archives VALUES('other','别处','','[]',0,?,1,1)", {docText(formation())});
    other.query("COMMIT");
    // The futures are collected first and awaited later, so saves from both repositories are
    // pending together and compete for the file. All identifiers differ, m0 to m19 and l0 to l19,
    // so no save replaces another.
    std::vector<QFuture<ArchiveRecord>> saves;
    for (int i = 0; i < 20; ++i) {
        saves.push_back(main->saveArchive(formation(i), QStringLiteral("m%1").arg(i), QStringLiteral("主")));
        saves.push_back(
            library->saveArchive(formation(i), QStringLiteral("l%1").arg(i), QStringLiteral("库")));
    }
    await(blocked);
    // Awaiting each future rethrows its error, so a failed save is reported as such and not just
    // as a wrong count.
    for (auto& save : saves) await(save);
    // "waited" and "other" make 2, and twenty saves from each repository make 40. Both
    // repositories must count the archives written by the other.
    EXPECT_EQ(await(main->listArchives()).archives.size(), 42u);
    EXPECT_EQ(await(library->listArchives()).archives.size(), 42u);
}

}  // namespace
}  // namespace nuv
