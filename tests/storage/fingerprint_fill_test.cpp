#include <QCryptographicHash>
#include <QThread>
#include <QTimer>
#include <map>

#include "domain/archive_bundle.h"
#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::docText;
using testing::FakeClock;
using testing::formation;
using testing::TempDatabase;

constexpr int kArchives = 300;

// A library as an older build leaves it: archives and no kept digests, one of them damaged.
class OlderLibrary : public ::testing::Test {
  protected:
    TempDatabase file;
    FakeClock clock{2'000'000'000'000};

    void SetUp() override {
        auto repo = open();  // the layout of this build, then the rows as an older build writes them
        repo.reset();
        NativeSqlite db(file.path);
        db.query("BEGIN");
        for (int i = 0; i < kArchives; ++i)
            db.query("INSERT INTO archives VALUES(?,?,'','[]',0,?,?,?)",
                     {QStringLiteral("a%1").arg(i), QStringLiteral("阵型%1").arg(i),
                      docText(formation(i, QStringLiteral("p%1").arg(i))), std::int64_t{i}, std::int64_t{i}});
        db.query("INSERT INTO archives VALUES('broken','坏','','[]',0,'{\"objects\":7}',5,5)");
        db.query("COMMIT");
    }

    std::shared_ptr<FormationRepository> open(int busyTimeoutMs = 5000) {
        RepositoryOptions options{clock.source()};
        options.busyTimeoutMs = busyTimeoutMs;
        options.fingerprintFillRetryMs = 5;
        return await(FormationRepository::open(file.path, std::move(options)));
    }

    // The digest an import compares, computed afresh from the document ("" when it does not decode).
    static QString freshDigest(const QString& document) {
        try {
            const Formation decoded = Formation::fromJson(readJson(document, {}));
            return QString::fromLatin1(
                QCryptographicHash::hash(ArchiveBundle::importFingerprint(decoded).toUtf8(),
                                         QCryptographicHash::Sha256)
                    .toHex());
        } catch (const std::exception&) {
            return QString();
        }
    }

    // Archive identifier to (kept digest, fresh digest) for every archive whose kept digest is of
    // its present time; `missing` counts the others.
    std::map<QString, std::pair<QString, QString>> keptDigests(int* missing) {
        NativeSqlite db(file.path);
        std::map<QString, std::pair<QString, QString>> digests;
        *missing = 0;
        for (const SqlRow& row :
             db.query("SELECT a.id,a.document,f.digest FROM archives a LEFT JOIN archive_fingerprints f ON "
                      "f.archive_id=a.id AND f.updated_at=a.updated_at")) {
            if (sqlIsNull(row.at(u"digest"))) {
                ++*missing;
                continue;
            }
            digests[sqlTextValue(row.at(u"id"), "id")] = {sqlTextValue(row.at(u"digest"), "digest"),
                                                         freshDigest(sqlTextValue(row.at(u"document"), "document"))};
        }
        return digests;
    }

    void expectEveryDigestFresh(int archives = kArchives + 1) {
        int missing = 0;
        const auto digests = keptDigests(&missing);
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(digests.size(), std::size_t(archives));
        for (const auto& [id, pair] : digests) EXPECT_EQ(pair.first, pair.second) << id.toStdString();
        EXPECT_EQ(digests.at(QStringLiteral("broken")).first, QString());
    }
};

// Archives saved by this repository and changed by another program while the fill runs end up
// with the digest of what they hold now; an import then needs no decode of the library to skip
// what it has, and takes the one archive changed after the fill by itself.
TEST_F(OlderLibrary, FillKeepsTheDigestOfEveryArchiveAsItIsNow) {
    auto repo = open();
    QCoro::Task<void> filling = repo->fillImportFingerprints();
    // Queued behind the fill's first step, before its others.
    QFuture<ArchiveRecord> saving = repo->saveArchive(formation(5000, QStringLiteral("q")), QString(), QStringLiteral("阵型7"),
                                                      {.preserveMetadata = true, .updateId = QStringLiteral("a7")});
    {
        NativeSqlite other(file.path);
        other.query("UPDATE archives SET document=?,updated_at=updated_at+1 WHERE id='a9'", {docText(formation(5001, QStringLiteral("q")))});
    }
    await(saving);
    await(filling);
    expectEveryDigestFresh();

    {
        NativeSqlite other(file.path);
        other.query("UPDATE archives SET document=?,updated_at=updated_at+1 WHERE id='a11'",
                    {docText(formation(5002, QStringLiteral("q")))});
    }
    const auto entry = [](int sun) {
        return ArchiveBundleEntry(QStringLiteral("e%1").arg(sun), QString(), {}, false,
                                  formation(sun, QStringLiteral("other")));
    };
    const ArchiveImportCounts counts =
        await(repo->importArchives({entry(3), entry(5000), entry(5001), entry(5002), entry(7), entry(9), entry(11)}));
    EXPECT_EQ(counts.skipped, 4);   // 3, and the three changed documents
    EXPECT_EQ(counts.imported, 3);  // what 7, 9 and 11 held before
    expectEveryDigestFresh(kArchives + 4);
}

// Closing while the fill runs ends it after the step under way: what was queued is done, the
// digests made so far are kept and right, and the next opening's fill does the rest.
TEST_F(OlderLibrary, ClosingDuringTheFillLosesNothing) {
    auto repo = open();
    QCoro::Task<void> filling = repo->fillImportFingerprints();
    // Each answer comes after the fill's step queued before it: the list of archives to do, then
    // a first few digested.
    for (int i = 0; i < 2; ++i) await(repo->listVersions(QStringLiteral("a1")));
    QFuture<ArchiveRecord> saving = repo->saveArchive(formation(6000), QStringLiteral("new"), QStringLiteral("新"));
    repo.reset();
    ASSERT_TRUE(saving.isFinished());
    await(filling);

    int missing = 0;
    for (const auto& [id, pair] : keptDigests(&missing)) EXPECT_EQ(pair.first, pair.second) << id.toStdString();
    EXPECT_LT(missing, kArchives + 1);
    NativeSqlite db(file.path);
    EXPECT_EQ(sqlIntValue(db.query("SELECT count(*) AS n FROM archives").at(0).at(u"n"), "n"), kArchives + 2);

    repo = open();
    await(repo->fillImportFingerprints());
    int after = 0;
    keptDigests(&after);
    EXPECT_EQ(after, 0);
}

// The archives without a digest are found a range of the library at a time; ranges that end
// inside a run of archives changed at the same time miss none of them.
TEST(LargeOlderLibrary, FillFindsEveryArchiveAcrossItsSearchSteps) {
    TempDatabase file;
    FakeClock clock;
    auto open = [&] {
        RepositoryOptions options{clock.source()};
        return await(FormationRepository::open(file.path, std::move(options)));
    };
    open().reset();
    constexpr int kMany = 17'000;  // past the first range, which ends inside a run
    {
        NativeSqlite db(file.path);
        db.query("BEGIN");
        for (int i = 0; i < kMany; ++i)
            db.query("INSERT INTO archives VALUES(?,?,'','[]',0,?,?,?)",
                     {QStringLiteral("a%1").arg(i), QStringLiteral("n"), docText(formation(i % 5)),
                      std::int64_t{i / 1000}, std::int64_t{i / 1000}});
        db.query("COMMIT");
    }
    auto repo = open();
    await(repo->fillImportFingerprints());
    NativeSqlite db(file.path);
    const auto missing = db.query(
        "SELECT count(*) AS n FROM archives a LEFT JOIN archive_fingerprints f ON f.archive_id=a.id AND "
        "f.updated_at=a.updated_at WHERE f.archive_id IS NULL");
    EXPECT_EQ(sqlIntValue(missing.at(0).at(u"n"), "n"), 0);
}

// Another program holding the file locked makes the fill wait and try again, never fail or hold
// the queue for the busy timeout; the jobs queued meanwhile run once the lock is gone.
TEST_F(OlderLibrary, FillWaitsOutAnotherProgramsLock) {
    auto repo = open(60'000);
    NativeSqlite other(file.path);
    other.query("BEGIN EXCLUSIVE");
    QCoro::Task<void> filling = repo->fillImportFingerprints();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    other.query("COMMIT");
    await(filling);
    expectEveryDigestFresh();
}

// The import's answers do not depend on how many digests are kept: all of them, a few missing or
// of an older time, half missing (the import then reads the whole table) or none (an older
// build's library). Archive a9 was changed by another program after the fill in every case.
struct KeptState {
    const char* name;
    SqlText damage;  // run on the file after the fill
};

class ImportAnswers : public OlderLibrary, public ::testing::WithParamInterface<KeptState> {};

TEST_P(ImportAnswers, AreTheSameWhateverDigestsAreKept) {
    {
        auto repo = open();
        await(repo->fillImportFingerprints());
    }
    {
        NativeSqlite other(file.path);
        other.query("UPDATE archives SET document=?,updated_at=updated_at+1 WHERE id='a9'",
                    {docText(formation(5001, QStringLiteral("q")))});
        other.query(GetParam().damage);
    }
    auto repo = open();
    const auto entry = [](int sun) {
        return ArchiveBundleEntry(QStringLiteral("e%1").arg(sun), QString(), {}, false,
                                  formation(sun, QStringLiteral("other")));
    };
    EXPECT_TRUE(await(repo->hasImportFingerprint(formation(150, QStringLiteral("x")))));
    EXPECT_TRUE(await(repo->hasImportFingerprint(formation(5001, QStringLiteral("x")))));
    EXPECT_FALSE(await(repo->hasImportFingerprint(formation(9, QStringLiteral("x")))));
    EXPECT_FALSE(await(repo->hasImportFingerprint(formation(7000, QStringLiteral("x")))));
    // Skipped: 3, 150, 299, 5001 (a9 now) and the second 7000; imported: 9 (what a9 held), 7000, 7001.
    const ArchiveImportCounts counts = await(repo->importArchives(
        {entry(3), entry(150), entry(9), entry(5001), entry(7000), entry(299), entry(7000), entry(7001)}));
    EXPECT_EQ(counts.skipped, 5);
    EXPECT_EQ(counts.imported, 3);
    EXPECT_FALSE(counts.failure);
    expectEveryDigestFresh(kArchives + 4);
}

INSTANTIATE_TEST_SUITE_P(
    KeptDigests, ImportAnswers,
    ::testing::Values(KeptState{"all", "SELECT 1"},
                      KeptState{"fewMissing", "DELETE FROM archive_fingerprints WHERE archive_id IN('a3','a150','a7')"},
                      KeptState{"fewOfAnOlderTime",
                                "UPDATE archive_fingerprints SET updated_at=updated_at-1 WHERE archive_id IN('a3','a299')"},
                      KeptState{"halfMissing", "DELETE FROM archive_fingerprints WHERE rowid%2=0"},
                      KeptState{"none", "DELETE FROM archive_fingerprints"}),
    [](const ::testing::TestParamInfo<KeptState>& info) { return std::string(info.param.name); });

// With another program holding the write lock, digests taken afresh cannot be kept: the answers
// then come from them, never from the digest kept of what an archive held before.
TEST_F(OlderLibrary, AnswersHoldWhenFreshDigestsCannotBeKept) {
    await(open()->fillImportFingerprints());
    NativeSqlite other(file.path);
    other.query("UPDATE archives SET document=?,updated_at=updated_at+1 WHERE id='a9'",
                {docText(formation(5001, QStringLiteral("q")))});
    auto repo = open(20);
    other.query("BEGIN IMMEDIATE");
    EXPECT_FALSE(await(repo->hasImportFingerprint(formation(9, QStringLiteral("x")))));
    EXPECT_TRUE(await(repo->hasImportFingerprint(formation(5001, QStringLiteral("x")))));
    other.query("COMMIT");
}

// Jobs that keep arriving while the fill runs are each served before its next step, and the fill
// still ends: every step does some of its work before it gives way.
TEST_F(OlderLibrary, FillEndsWhileJobsKeepArriving) {
    auto repo = open();
    constexpr int kMostJobs = 100'000;
    int asked = 0;
    int outstanding = 0;
    int askedWhenFilled = 0;
    QTimer stream;
    stream.setInterval(0);
    QObject::connect(&stream, &QTimer::timeout, &stream, [&] {
        // Three always queued, so that every step of the fill finds a job waiting behind it.
        for (; outstanding < 3 && asked < kMostJobs; ++asked, ++outstanding)
            repo->listVersions(QStringLiteral("a1")).then(&stream, [&outstanding](const auto&) { --outstanding; });
    });
    stream.start();
    auto filling = [&]() -> QCoro::Task<void> {
        co_await repo->fillImportFingerprints();
        askedWhenFilled = asked;
    };
    await(filling());
    stream.stop();
    EXPECT_LT(askedWhenFilled, kMostJobs);
    EXPECT_GT(askedWhenFilled, 3);  // more than the first three were answered while it ran
    while (outstanding > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    expectEveryDigestFresh();
}

}  // namespace
}  // namespace nuv
