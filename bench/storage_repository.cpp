// Archive database speed, side by side:
//  - one edit saved through the repository (old state kept as a version row, archive updated, the
//    worker-thread hop included) against a bare SQLite transaction writing the same two rows;
//  - listArchives and the de-duplication plan over 10,000 archives (every tenth a duplicate).
// Runs on a file in a temporary folder with SQLite's default durability, like the application.
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <memory>

#include "domain/formation.h"
#include "storage/formation_repository.h"
#include "storage_bench_support.h"
#include "storage/native_sqlite.h"

namespace {

using namespace nuv;
using nuv::bench::makeFormation;
using nuv::bench::openBlocking;



// Times a full save: one archive is seeded before the loop, and each iteration then updates that
// same archive through updateId and blocks on the future, so saves never overlap.
void saveEditThroughRepository(benchmark::State& state) {
    QTemporaryDir dir;
    auto repository = openBlocking(dir.filePath(QStringLiteral("formations.sqlite")));
    // Waited for here so that the seed save is over before the timed loop starts.
    repository->saveArchive(makeFormation(0), QStringLiteral("a"), QStringLiteral("阵型")).waitForFinished();
    // Both are built outside the loop to keep that work untimed. The seed has variant 0, then the
    // saves go 1, 2, 1, 2, so each one changes the stored document.
    const Formation documents[2] = {makeFormation(1), makeFormation(2)};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            repository
                ->saveArchive(documents[i++ % 2], QString(), QStringLiteral("阵型"),
                              {.preserveMetadata = true, .updateId = QStringLiteral("a")})
                .result());
    }
}

// SQLITE_ROW and SQLITE_DONE count as success because sqlite3_step answers with them rather than
// SQLITE_OK.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The same two rows written with prepared statements and nothing else.
void saveEditBareSqlite(benchmark::State& state) {
    QTemporaryDir dir;
    openBlocking(dir.filePath(QStringLiteral("formations.sqlite")));  // the same schema
    sqlite3* db = nullptr;
    check(sqlite3_open(dir.filePath(QStringLiteral("formations.sqlite")).toUtf8().constData(), &db), db);
    // Serialised ahead of the loop, so the timed part holds only SQLite work.
    const std::string docs[2] = {writeJson(makeFormation(1).toJson()), writeJson(makeFormation(2).toJson())};
    // The UPDATE below needs this row: with no match it would change nothing and still step to
    // SQLITE_DONE, which check accepts.
    check(sqlite3_exec(db, "INSERT INTO archives VALUES('a','阵型','','[]',0,'{}',1,1)", nullptr, nullptr,
                       nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO archive_versions VALUES(?,'a','阵型','','[]',?,?)", -1, &insert,
                             nullptr),
          db);
    check(sqlite3_prepare_v2(db, "UPDATE archives SET document=?,updated_at=? WHERE id='a'", -1, &update,
                             nullptr),
          db);
    // Serves as version id suffix, timestamp and document selector. It starts past the seeded
    // row's time of 1: the first pass writes "a-2" with docs[0], the next "a-3" with docs[1].
    std::int64_t n = 2;
    for (auto _ : state) {
        const std::string id = "a-" + std::to_string(n);
        const std::string& doc = docs[n % 2];
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so id and doc must stay
        // alive and unchanged until the step is done.
        sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, n);
        check(sqlite3_step(insert), db);
        // A stepped statement refuses new bindings until it is reset, and the next iteration binds
        // it again.
        sqlite3_reset(insert);
        sqlite3_bind_text(update, 1, doc.data(), static_cast<int>(doc.size()), SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, n);
        check(sqlite3_step(update), db);
        sqlite3_reset(update);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        ++n;
    }
    // Statements go before the connection, since sqlite3_close refuses to close while any is
    // unfinalized.
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
}

// 10,000 archives written in one transaction; every tenth repeats the document before it.
struct Library {
    // Declared before the repository so that it is destroyed after it: the folder is removed only
    // once this handle has been released.
    QTemporaryDir dir;
    std::shared_ptr<FormationRepository> repository;

    explicit Library(int count) {
        const QString path = dir.filePath(QStringLiteral("formations.sqlite"));
        // Creates the tables the inserts below rely on; the returned handle is dropped at once.
        openBlocking(path);
        NativeSqlite db(path);
        db.query("BEGIN");
        for (int i = 0; i < count; ++i) {
            // Row 9 gets the document of variant 8, row 19 that of 18, and so on, which gives
            // count / 10 duplicates.
            const QString doc =
                FormationRepository::documentFingerprint(makeFormation(i % 10 == 9 ? i - 1 : i));
            db.query("INSERT INTO archives VALUES(?,?,'','[]',0,?,?,?)",
                     {QStringLiteral("id%1").arg(i), QStringLiteral("阵型%1").arg(i), doc, std::int64_t{i},
                      std::int64_t{i}});
        }
        // Must come before the repository is opened, as another connection does not see
        // uncommitted rows.
        db.query("COMMIT");
        repository = openBlocking(path);
    }
};

void listArchives(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(library.repository->listArchives().result());
}

// Planning has to leave the archives in place, since each iteration expects the same count again:
// 1,000 for 10,000 archives.
void planDuplicates(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto plan = library.repository->planDuplicateArchives({}).result();
        if (plan.removableCount() != static_cast<int>(state.range(0)) / 10) state.SkipWithError("wrong plan");
    }
}

BENCHMARK(saveEditThroughRepository)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveEditBareSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(listArchives)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(planDuplicates)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before any benchmark runs, because openBlocking may run a QEventLoop.
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so whatever remains is reported as unrecognised
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
