#include <QFutureWatcher>
#include <QThread>
#include <set>

#include "domain/archive_bundle.h"
#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::FakeClock;
using testing::formation;
using testing::openRepository;
using testing::TempDatabase;

class Import : public ::testing::Test {
  protected:
    TempDatabase file;
    FakeClock clock{1'000'000};
    std::shared_ptr<FormationRepository> repo = openRepository(file.path, clock);

    static ArchiveBundleEntry entry(const QString& name, const Formation& document, bool favorite = false) {
        return ArchiveBundleEntry(name, QStringLiteral("备注"), {QStringLiteral("t")}, favorite, document);
    }
    // Imports, collecting the progress values the future reports on the way.
    ArchiveImportCounts import(QList<ArchiveBundleEntry> entries, std::vector<int>* progress = nullptr) {
        QFuture<ArchiveImportCounts> importing = repo->importArchives(std::move(entries));
        QFutureWatcher<ArchiveImportCounts> watcher;
        if (progress)
            QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &watcher,
                             [progress](int done) { progress->push_back(done); });
        watcher.setFuture(importing);
        return await(importing);
    }
    std::map<QString, ArchiveRecord> byName() {
        std::map<QString, ArchiveRecord> archives;
        for (const ArchiveRecord& a : await(repo->listArchives()).archives) archives.emplace(a.name(), a);
        return archives;
    }
    void raw(SqlText sql) {
        NativeSqlite db(file.path);
        db.query(sql);
    }
};

// More entries than one transaction takes, all named like an archive: every stored one is renamed,
// contents already archived (also with other piece identifiers) or met earlier are skipped.
TEST_F(Import, StoresNewContentOnceUnderFreeNamesOverSeveralTransactions) {
    await(repo->saveArchive(formation(1, QStringLiteral("p")), QStringLiteral("a"), QStringLiteral("阵型")));
    raw("INSERT INTO archives VALUES('broken','坏','','[]',0,'{\"schemaVersion\":1,\"objects\":7}',1,1)");
    QList<ArchiveBundleEntry> entries;
    entries.append(entry(QStringLiteral("阵型"), formation(1, QStringLiteral("other"))));
    for (int i = 1; i < 450; ++i)
        entries.append(entry(QStringLiteral("阵型"), formation(1000 + (i == 2 ? 1 : i), QStringLiteral("x")),
                             i == 5));
    std::vector<int> progress;
    const ArchiveImportCounts counts = import(entries, &progress);
    EXPECT_FALSE(counts.failure.has_value());
    EXPECT_EQ(counts.imported, 448);
    EXPECT_EQ(counts.skipped, 2);
    EXPECT_EQ(counts.renamed, 448);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 450);

    const auto archives = byName();
    EXPECT_EQ(archives.size(), 450u);  // "阵型", "坏" and 448 new ones, all under different names
    const ArchiveRecord& favourite = archives.at(QStringLiteral("阵型（5）"));
    EXPECT_TRUE(favourite.favorite());
    EXPECT_GT(favourite.updatedAt(), favourite.createdAt());
    EXPECT_EQ(favourite.note(), QStringLiteral("备注"));
    EXPECT_EQ(favourite.tags(), QStringList{QStringLiteral("t")});
    EXPECT_FALSE(archives.at(QStringLiteral("阵型（4）")).favorite());

    EXPECT_TRUE(await(repo->hasImportFingerprint(formation(1, QStringLiteral("q")))));
    EXPECT_FALSE(await(repo->hasImportFingerprint(formation(2))));
}

// The digests kept from one import serve the next only while their archive is unchanged: an
// archive changed (here by another connection, which keeps no digest) or removed since is seen as
// it is now.
TEST_F(Import, KeptDigestsFollowChangesMadeSinceTheLastImport) {
    await(repo->saveArchive(formation(1), QStringLiteral("a"), QStringLiteral("甲")));
    await(repo->saveArchive(formation(2), QStringLiteral("b"), QStringLiteral("乙")));
    EXPECT_EQ(import({entry(QStringLiteral("x"), formation(3))}).imported, 1);
    {
        NativeSqlite other(file.path);
        other.query("PRAGMA foreign_keys=ON");
        other.query("UPDATE archives SET document=?,updated_at=updated_at+1 WHERE id='a'",
                    {testing::docText(formation(4))});
        other.query("DELETE FROM archives WHERE id='b'");
    }
    const ArchiveImportCounts counts = import({entry(QStringLiteral("was a"), formation(1)),
                                               entry(QStringLiteral("a now"), formation(4)),
                                               entry(QStringLiteral("was b"), formation(2)),
                                               entry(QStringLiteral("x again"), formation(3))});
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.skipped, 2);
    const auto archives = byName();
    EXPECT_TRUE(archives.count(QStringLiteral("was a")));
    EXPECT_TRUE(archives.count(QStringLiteral("was b")));
    EXPECT_TRUE(await(repo->hasImportFingerprint(formation(4))));
    EXPECT_FALSE(await(repo->hasImportFingerprint(formation(5))));
}

// Another program holding the file's write lock for a while delays the batches it meets; the
// import then goes on and stores everything.
TEST(ImportWhileLocked, ABatchThatFindsTheFileLockedIsTriedAgain) {
    TempDatabase file;
    FakeClock clock;
    RepositoryOptions options{clock.source()};
    options.busyTimeoutMs = 100;  // six tries: 600 ms of waiting at least
    auto repo = await(FormationRepository::open(file.path, std::move(options)));
    QList<ArchiveBundleEntry> entries;
    for (int i = 0; i < 450; ++i)
        entries.append(ArchiveBundleEntry(QStringLiteral("e%1").arg(i), QString(), {}, false, formation(i)));
    NativeSqlite other(file.path);
    other.query("BEGIN IMMEDIATE");
    QFuture<ArchiveImportCounts> importing = repo->importArchives(entries);
    QThread::msleep(250);
    other.query("COMMIT");
    const ArchiveImportCounts counts = await(importing);
    EXPECT_FALSE(counts.failure.has_value()) << counts.failure.value_or(QString()).toStdString();
    EXPECT_EQ(counts.imported, 450);
    EXPECT_EQ(await(repo->listArchives()).archives.size(), 450u);
}

// An entry that cannot be stored ends the import: the entries before it stay, in its transaction
// and in the ones before, and nothing after it is tried.
TEST_F(Import, AFailingEntryKeepsWhatWasStoredBeforeIt) {
    raw("CREATE TRIGGER refuse BEFORE INSERT ON archives WHEN NEW.name='bad' BEGIN SELECT "
        "RAISE(ABORT,'refused'); END");
    QList<ArchiveBundleEntry> entries;
    for (int i = 0; i < 260; ++i)
        entries.append(entry(i == 230 ? QStringLiteral("bad") : QStringLiteral("e%1").arg(i), formation(i)));
    const ArchiveImportCounts counts = import(entries);
    ASSERT_TRUE(counts.failure.has_value());
    EXPECT_TRUE(counts.failure->contains(QStringLiteral("refused"))) << counts.failure->toStdString();
    EXPECT_EQ(counts.imported, 230);
    const auto archives = byName();
    EXPECT_EQ(archives.size(), 230u);
    EXPECT_TRUE(archives.count(QStringLiteral("e229")));
    EXPECT_FALSE(archives.count(QStringLiteral("e231")));
}

}  // namespace
}  // namespace nuv
