// Archive database at the size of real libraries: 10,000 and 100,000 archives of 40 objects with
// three versions each. Each path runs beside a bare SQLite baseline on the same file with the same
// pragmas, and the ratio of their wall times is printed at the end (the repository's work runs on
// its worker thread, so every figure is real time):
//  - one saved edit through the repository against a bare transaction writing the same two rows;
//  - the de-duplication plan (on the pool) against the least work for the same groups on one thread
//    (every row read and its duplicate content digested, then the rows and versions of each archive
//    that has a duplicate read again);
//  - a new archive under a name that is taken (save-as, an import, an added preset: the free name is
//    looked up) against a bare transaction inserting the same row;
//  - an import of 1,800 entries (named like archives, every tenth one's content already archived)
//    with the archives' digests kept, with none kept (a library of an older build) and while the
//    background fill of digests runs, against one bare transaction inserting the rows it stores,
//    and the import with kept digests also against the bare indexed lookup of the same digests
//    followed by that transaction (importBareLookup; its lookups alone are its lookupMs);
//    the background fill itself from no digest to all, with the longest wait of a user's job asked
//    meanwhile, how many waited over 50 ms, and the longest of 50 bare one-row commits right after
//    (what the disk makes any commit wait at the time);
//  - de-duplication, plan and removal.
// The import, fill and de-duplication rows run each in a fresh child process of this program and
// report its peak resident memory (VmHWM) beside the time: the goal is a peak, which one process
// running every row would carry from row to row. What they change is put back, untimed.
// The libraries are written once with bare inserts into a cache folder under the temporary folder
// and kept there between runs.
#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "library/archive_dedup_dialog.h"
#include "library/archive_files.h"
#include "platform/app_language.h"
#include "domain/formation.h"
#include "domain/json.h"
#include "storage/formation_repository.h"
#include "storage_bench_support.h"

namespace {

using namespace nuv;
using nuv::bench::awaitTask;
using nuv::bench::Clock;
using nuv::bench::makeFormation;
using nuv::bench::msSince;
using nuv::bench::openBlocking;
using nuv::bench::statusKb;

constexpr int kVersionsPerArchive = 3;


void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// A connection with the pragmas the repository sets.
sqlite3* openBare(const QString& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    exec(db, "PRAGMA busy_timeout=5000");
    exec(db, "PRAGMA foreign_keys=ON");
    return db;
}

// A text column of the row the statement stands on, as SQLite holds it.
std::string_view columnText(sqlite3_stmt* stmt, int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string_view(data ? data : "", std::size_t(sqlite3_column_bytes(stmt, column)));
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& text(int i, const std::string& value) {
        sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int i, std::int64_t value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    void run() {
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        }
        check(rc, db_);
        sqlite3_reset(stmt_);
    }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};


std::string archiveId(int i) {
    return "archive-" + std::to_string(i);
}

// Archive i holds formation i, except that every tenth repeats the one before it (one duplicate
// group of two per ten archives); each archive has three older versions.
void writeLibrary(const QString& path, int count) {
    openBlocking(path);  // the schema, as the application makes it
    sqlite3* db = openBare(path);
    exec(db, "BEGIN");
    Statement archive(db, "INSERT INTO archives VALUES(?,?,'','[]',0,?,?,?)");
    Statement version(db, "INSERT INTO archive_versions VALUES(?,?,?,'','[]',?,?)");
    std::string previous;
    for (int i = 0; i < count; ++i) {
        const std::string doc = i % 10 == 9 ? previous : writeJson(makeFormation(i).toJson());
        const std::string id = archiveId(i);
        const std::string name = "阵型" + std::to_string(i);
        const std::int64_t t = 1'700'000'000'000 + std::int64_t{i} * 10;
        archive.text(1, id)
            .text(2, name)
            .text(3, doc)
            .integer(4, t)
            .integer(5, t + kVersionsPerArchive)
            .run();
        for (int v = 0; v < kVersionsPerArchive; ++v)
            version.text(1, id + "-v" + std::to_string(v))
                .text(2, id)
                .text(3, name)
                .text(4, doc)
                .integer(5, t + v)
                .run();
        previous = doc;
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The library of `count` archives, written once into a cache folder and kept between runs.
// Runs edit it in place (copying 4 GB for every run would leave the disk busy writing back for
// the rest of the run); the edits add a few hundred versions and never make new duplicates.
QString library(int count) {
    const QString folder = QDir::temp().filePath(QStringLiteral("nuv-bench-storage-scale-1"));
    QDir().mkpath(folder);
    const QString cached = QDir(folder).filePath(QStringLiteral("library-%1.sqlite").arg(count));
    if (!QFile::exists(cached)) {
        const QString part = cached + QStringLiteral(".part");
        QFile::remove(part);
        writeLibrary(part, count);
        if (!QFile::rename(part, cached)) throw std::runtime_error("cannot keep the library");
    }
    return cached;
}

// Documents that no archive holds and no earlier run saved (the sun value follows the clock), so
// that every save changes its archive and saved archives are nobody's duplicates.
constexpr int kFreshDocuments = 4096;
std::vector<Formation> freshDocuments(int offset) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int base = 1'000'000 + static_cast<int>(seconds % 10'000) * 2 * kFreshDocuments + offset;
    std::vector<Formation> documents;
    documents.reserve(kFreshDocuments);
    for (int i = 0; i < kFreshDocuments; ++i) documents.push_back(makeFormation(base + i));
    return documents;
}

// Both edit benchmarks visit the archives in the same order, each one once before any again.
int target(std::int64_t n, int count) {
    return static_cast<int>((n * 7919) % count);
}

void saveEditRepository(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto repository = openBlocking(library(count));
    const std::vector<Formation> documents = freshDocuments(0);
    std::int64_t n = 0;
    for (auto _ : state) {
        const QString id = QString::fromStdString(archiveId(target(n, count)));
        const Formation& document = documents[static_cast<std::size_t>(n % kFreshDocuments)];
        benchmark::DoNotOptimize(repository
                                     ->saveArchive(document, QString(),
                                                   QStringLiteral("阵型%1").arg(target(n, count)),
                                                   {.preserveMetadata = true, .updateId = id})
                                     .result());
        ++n;
    }
}

void saveEditBare(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    sqlite3* db = openBare(library(count));
    std::vector<std::string> documents;
    for (const Formation& document : freshDocuments(kFreshDocuments))
        documents.push_back(writeJson(document.toJson()));
    {
        Statement insert(db, "INSERT INTO archive_versions VALUES(?,?,?,'','[]',?,?)");
        Statement update(db,
                         "UPDATE archives SET name=?,note='',tags='[]',document=?,updated_at=? WHERE id=?");
        std::int64_t n = 0;
        // Version identifiers unique across the calls of this function on one working copy.
        std::int64_t t = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        for (auto _ : state) {
            const std::string id = archiveId(target(n, count));
            const std::string name = "阵型" + std::to_string(target(n, count));
            const std::string& doc = documents[static_cast<std::size_t>(n % kFreshDocuments)];
            exec(db, "BEGIN IMMEDIATE");
            insert.text(1, "bare-" + std::to_string(t))
                .text(2, id)
                .text(3, name)
                .text(4, doc)
                .integer(5, t)
                .run();
            update.text(1, name).text(2, doc).integer(3, t).text(4, id).run();
            exec(db, "COMMIT");
            ++n;
            ++t;
        }
    }
    sqlite3_close(db);
}

// New archives are named like existing ones ("阵型7" is taken), so each save looks for a free
// name. They are removed again, untimed, once the benchmark is done.
constexpr int kNewArchives = 40;

void removeNewArchives(const QString& path, const char* pattern) {
    sqlite3* db = openBare(path);
    Statement remove(db, "DELETE FROM archives WHERE id LIKE ?");
    remove.text(1, pattern).run();
    sqlite3_close(db);
}

void newArchiveRepository(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString path = library(count);
    {
        auto repository = openBlocking(path);
        const std::vector<Formation> documents = freshDocuments(2 * kFreshDocuments);
        std::int64_t n = 0;
        for (auto _ : state) {
            const Formation& document = documents[static_cast<std::size_t>(n % kFreshDocuments)];
            const QString id = QStringLiteral("new-repository-%1").arg(n);
            benchmark::DoNotOptimize(repository
                                         ->saveArchive(document, id,
                                                       QStringLiteral("阵型%1").arg(target(n, count)),
                                                       {.uniqueName = true})
                                         .result());
            ++n;
        }
    }
    removeNewArchives(path, "new-repository-%");
}

void newArchiveBare(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString path = library(count);
    sqlite3* db = openBare(path);
    std::vector<std::string> documents;
    for (const Formation& document : freshDocuments(3 * kFreshDocuments))
        documents.push_back(writeJson(document.toJson()));
    {
        Statement insert(db, "INSERT INTO archives VALUES(?,?,'','[]',0,?,?,?)");
        std::int64_t n = 0;
        const std::int64_t t = 1'800'000'000'000;
        for (auto _ : state) {
            exec(db, "BEGIN IMMEDIATE");
            insert.text(1, "new-bare-" + std::to_string(n))
                .text(2, "阵型" + std::to_string(target(n, count)) + "（2）")
                .text(3, documents[static_cast<std::size_t>(n % kFreshDocuments)])
                .integer(4, t + n)
                .integer(5, t + n)
                .run();
            exec(db, "COMMIT");
            ++n;
        }
    }
    sqlite3_close(db);
    removeNewArchives(path, "new-bare-%");
}

void planRepository(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto repository = openBlocking(library(count));
    for (auto _ : state) {
        const auto plan = repository->planDuplicateArchives({}).result();
        // Every tenth archive repeats the one before; edits of earlier runs may have parted a few.
        if (plan.removableCount() < count / 20 || plan.removableCount() > count / 10)
            state.SkipWithError("wrong plan");
    }
}

// The least work for the plan's information on one thread: every row read once, its document
// parsed and its duplicate content (document without the pieces' identifiers, note, tags,
// favourite flag) digested in a canonical form (the sorted-key JSON text); then the rows and the
// versions of every archive whose digest is shared, read again whole.
void planBare(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    sqlite3* db = openBare(library(count));
    {
        Statement archives(db, "SELECT id,note,tags,favorite,document,updated_at FROM archives");
        Statement row(db, "SELECT * FROM archives WHERE id=?");
        Statement versions(db, "SELECT * FROM archive_versions WHERE archive_id=? ORDER BY id");
        const auto text = columnText;
        for (auto _ : state) {
            std::map<QByteArray, std::vector<std::string>> buckets;
            int rc;
            sqlite3_stmt* stmt = archives.get();
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                nlohmann::json content;  // keys sorted
                content["document"] = nlohmann::json::parse(text(stmt, 4));
                for (auto& object : content["document"]["objects"]) object.erase("id");
                content["note"] = text(stmt, 1);
                content["tags"] = nlohmann::json::parse(text(stmt, 2));
                content["favorite"] = sqlite3_column_int64(stmt, 3);
                const std::string canonical = content.dump();
                buckets[QCryptographicHash::hash(QByteArrayView(canonical.data(), qsizetype(canonical.size())),
                                                 QCryptographicHash::Sha256)]
                    .emplace_back(text(stmt, 0));
            }
            check(rc, db);
            sqlite3_reset(stmt);
            std::size_t bytes = 0;
            auto readAll = [&](sqlite3_stmt* s) {
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                    for (int c = 0; c < sqlite3_column_count(s); ++c) {
                        benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                        bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
                    }
                }
                check(rc, db);
                sqlite3_reset(s);
            };
            for (const auto& [digest, ids] : buckets) {
                if (ids.size() < 2) continue;
                for (const std::string& id : ids) {
                    row.text(1, id);
                    readAll(row.get());
                    versions.text(1, id);
                    readAll(versions.get());
                }
            }
            benchmark::DoNotOptimize(bytes);
        }
    }
    sqlite3_close(db);
}

// --- rows in a child process: imports, the background fill, de-duplication

constexpr int kImportEntries = 1'800;

// Named like archives ("阵型i" is taken: each stored one is renamed); every tenth holds the content
// of an archive (other piece identifiers would not matter) and is skipped; the others hold
// formations that no archive and no edit of these benchmarks has (sun values above them).
// Of 12 pieces, so that a collection file of them stays under its 8 MiB limit.
QList<ArchiveBundleEntry> importEntries() {
    QList<ArchiveBundleEntry> entries;
    for (int i = 0; i < kImportEntries; ++i) {
        // The skipped ones as archive i - 1 holds its formation, of 40 pieces.
        Formation document = i % 10 == 9 ? makeFormation(i - 1) : makeFormation(90'000'000 + i, 12);
        entries.append(ArchiveBundleEntry(QStringLiteral("阵型%1").arg(i), QStringLiteral("导入"), {QStringLiteral("t")},
                                          i % 50 == 0, std::move(document)));
    }
    return entries;
}

// The entries as a collection file holds them.
QString collectionText(const QList<ArchiveBundleEntry>& entries) {
    Json archives = Json::array();
    for (const ArchiveBundleEntry& entry : entries)
        archives.push_back(Json{{"name", toUtf8(entry.name())},
                                {"note", toUtf8(entry.note())},
                                {"tags", Json::array({toUtf8(entry.tags().at(0))})},
                                {"favorite", entry.favorite()},
                                {"document", entry.document().toJson()}});
    return QString::fromStdString(
        writeJson(Json{{"type", "nuvstudio.archive-collection"}, {"version", 1}, {"archives", std::move(archives)}}));
}
constexpr int kImportStored = kImportEntries - kImportEntries / 10;

template <typename T>
T awaitFuture(QFuture<T> future) {
    auto wrap = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; };
    return awaitTask(wrap(std::move(future)));
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void dropDigests(const QString& path) {
    sqlite3* db = openBare(path);
    exec(db, "DELETE FROM archive_fingerprints");
    sqlite3_close(db);
}

// Inserts the entries that `skipped` does not name, renamed as an import would, in one bare
// transaction; answers how many.
template <typename Skipped>
long long insertBare(sqlite3* db, const QList<ArchiveBundleEntry>& entries, Skipped skipped) {
    Statement insert(db, "INSERT INTO archives VALUES(?,?,?,?,?,?,?,?)");
    long long count = 0;
    exec(db, "BEGIN IMMEDIATE");
    for (int i = 0; i < int(entries.size()); ++i) {
        if (skipped(i)) continue;
        const ArchiveBundleEntry& entry = entries[i];
        insert.text(1, "bare-import-" + std::to_string(i))
            .text(2, toUtf8(entry.name() + QStringLiteral("（2）")))
            .text(3, toUtf8(entry.note()))
            .text(4, writeJson(Json::array({toUtf8(entry.tags().at(0))})))
            .integer(5, entry.favorite() ? 1 : 0)
            .text(6, writeJson(entry.document().toJson()))
            .integer(7, 1'900'000'000'000 + i)
            .integer(8, 1'900'000'000'000 + i)
            .run();
        ++count;
    }
    exec(db, "COMMIT");
    return count;
}

// What a child does, named on its command line: "--child <what> <library>". It prints the
// milliseconds of the measured part, its peak resident memory in KiB since the library was open,
// and a count to check.
int runChild(const std::string& what, const QString& path) {
    QList<ArchiveBundleEntry> entries = importEntries();
    QString collection;
    if (what == "import-collection") {
        collection = collectionText(entries);
        entries.clear();
    }
    if (what == "import-first") dropDigests(path);
    auto repository = openBlocking(path);
    if (what == "import-kept" || what == "import-collection" || what == "import-bare-lookup")
        awaitTask(repository->fillImportFingerprints());
    if (what == "fill" || what == "import-during-fill") dropDigests(path);
    resetPeak();
    double ms = 0;
    long long count = 0;
    double extra = 0;  // the fill's longest wait of a user's job
    long long slowWaits = 0;
    double bareCommit = 0;
    const auto start = Clock::now();
    if (what == "import-first" || what == "import-kept" || what == "import-during-fill") {
        std::optional<QCoro::Task<void>> filling;
        if (what == "import-during-fill") filling.emplace(repository->fillImportFingerprints());
        const ArchiveImportCounts counts = awaitFuture(repository->importArchives(entries));
        ms = msSince(start);
        count = counts.failure ? -1 : counts.imported;
        if (filling) awaitTask(std::move(*filling));
    } else if (what == "import-collection") {
        // As the library page does with a picked file: recognised and imported, decoding on the pool.
        if (!ArchiveBundle::recognizes(collection)) return 3;
        const ArchiveImportResult result = awaitTask(ArchiveFiles::importCollection(repository, collection));
        ms = msSince(start);
        count = result.imported();
    } else if (what == "import-bare") {
        repository.reset();
        sqlite3* db = openBare(path);
        count = insertBare(db, entries, [](int i) { return i % 10 == 9; });
        ms = msSince(start);
        sqlite3_close(db);
    } else if (what == "import-bare-lookup") {
        // The least work for the answers of an import with kept digests: each entry's digest (taken
        // beforehand, untimed; the import takes them on the pool) looked up through the digests'
        // index, counted only while its archive is as it was then, and one bare transaction
        // inserting the entries not found. The lookups alone are the fourth figure.
        repository.reset();
        std::vector<std::string> digests;
        for (const ArchiveBundleEntry& entry : entries) {
            const QByteArray fingerprint = ArchiveBundle::importFingerprint(entry.document()).toUtf8();
            digests.push_back(QCryptographicHash::hash(fingerprint, QCryptographicHash::Sha256).toHex().toStdString());
        }
        sqlite3* db = openBare(path);
        const auto bareStart = Clock::now();
        std::vector<bool> found(entries.size());
        {
            Statement lookup(db,
                             "SELECT 1 FROM archive_fingerprints f INDEXED BY archive_fingerprints_by_digest WHERE "
                             "f.digest=? AND EXISTS(SELECT 1 FROM archives a INDEXED BY archives_listed WHERE "
                             "a.updated_at=f.updated_at AND a.id=f.archive_id) LIMIT 1");
            for (std::size_t i = 0; i < digests.size(); ++i) {
                lookup.text(1, digests[i]);
                found[i] = sqlite3_step(lookup.get()) == SQLITE_ROW;
                sqlite3_reset(lookup.get());
            }
        }
        extra = msSince(bareStart);
        count = insertBare(db, entries, [&found](int i) { return bool(found[std::size_t(i)]); });
        ms = msSince(bareStart);
        sqlite3_close(db);
    } else if (what == "fill") {
        // A user's job asked every 20 ms meanwhile: how long the longest one waited for its answer,
        // and how many waited over 50 ms.
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            const auto asked = Clock::now();
            repository->listVersions(QStringLiteral("archive-1")).then(&probe, [&extra, &slowWaits, asked](const auto&) {
                const double waited = msSince(asked);
                extra = std::max(extra, waited);
                if (waited > 50) ++slowWaits;
            });
        });
        probe.start();
        awaitTask(repository->fillImportFingerprints());
        ms = msSince(start);
        probe.stop();
        sqlite3* db = openBare(path);
        {
            // What the disk makes any commit wait right after: the longest of 50 bare one-row
            // commits (a save waits as long for its own).
            Statement keep(db, "INSERT OR REPLACE INTO editor_preferences VALUES('bench-commit-probe','x')");
            for (int i = 0; i < 50; ++i) {
                const auto committing = Clock::now();
                exec(db, "BEGIN IMMEDIATE");
                keep.run();
                exec(db, "COMMIT");
                bareCommit = std::max(bareCommit, msSince(committing));
            }
            exec(db, "DELETE FROM editor_preferences WHERE key='bench-commit-probe'");
        }
        Statement missing(db,
                          "SELECT count(*) FROM archives a LEFT JOIN archive_fingerprints f ON f.archive_id=a.id AND "
                          "f.updated_at=a.updated_at WHERE f.archive_id IS NULL");
        if (sqlite3_step(missing.get()) == SQLITE_ROW) count = sqlite3_column_int64(missing.get(), 0);
        sqlite3_reset(missing.get());
        sqlite3_close(db);
    } else if (what == "dedup") {
        // As the library window runs it: the plan, the confirmation dialog showing it, the removal.
        ArchiveDedupPlan plan = awaitFuture(repository->planDuplicateArchives({}));
        const double planned = msSince(start);
        double shown = 0;
        {
            const AppLanguage language{QString(), nullptr};
            const auto showing = Clock::now();
            ArchiveDedupDialog dialog(language, plan);
            dialog.show();
            QCoreApplication::processEvents();
            shown = msSince(showing);
        }
        const auto removing = Clock::now();
        const ArchiveDedupResult result = awaitFuture(repository->removeDuplicateArchives(std::move(plan), {}));
        ms = msSince(start);
        count = result.removed;
        std::fprintf(stderr, "dedup: %d removable; plan %.0f ms, dialog shown in %.0f ms, removal %.0f ms\n",
                     static_cast<int>(count), planned, shown, msSince(removing));
    } else {
        return 2;
    }
    std::printf("%.3f %lld %lld %.3f %lld %.3f\n", ms, static_cast<long long>(statusKb("VmHWM:")), count, extra,
                slowWaits, bareCommit);
    return 0;
}

struct ChildFigures {
    double ms = 0;
    double peakMb = 0;
    long long count = 0;
    double extra = 0;
    long long slowWaits = 0;
    double bareCommit = 0;
};

std::optional<ChildFigures> child(const char* what, const QString& path) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), QString::fromLatin1(what), path});
    if (!process.waitForFinished(3'600'000) || process.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 6) return std::nullopt;
    return ChildFigures{fields[0].toDouble(), fields[1].toDouble() / 1024, fields[2].toLongLong(), fields[3].toDouble(),
                        fields[4].toLongLong(), fields[5].toDouble()};
}

// Takes out what an import stored (its entries' note), untimed.
void removeImported(const QString& path) {
    sqlite3* db = openBare(path);
    exec(db, "DELETE FROM archives WHERE note='导入' OR id LIKE 'bare-import-%'");
    sqlite3_close(db);
}

// Puts back the archives that a removal folded into their keepers: each becomes an archive again
// with its document and its own versions ("<id>-v<n>"), and the version that held it goes.
void restoreDuplicates(const QString& path) {
    sqlite3* db = openBare(path);
    exec(db, "BEGIN IMMEDIATE");
    {
        Statement folded(db, "SELECT id,name,note,tags,document,created_at FROM archive_versions WHERE id LIKE "
                             "'%-dedup-%'");
        Statement archive(db, "INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)");
        // By the keeper's versions (an index), then their identifiers.
        Statement versions(db, "UPDATE archive_versions SET archive_id=? WHERE archive_id=? AND substr(id,1,?)=?");
        Statement drop(db, "DELETE FROM archive_versions WHERE id=?");
        const auto column = [](sqlite3_stmt* stmt, int c) { return std::string(columnText(stmt, c)); };
        struct Folded {
            std::string versionId, keeper, id, name, note, tags, document;
            std::int64_t updatedAt;
        };
        std::vector<Folded> all;
        while (sqlite3_step(folded.get()) == SQLITE_ROW) {
            Folded f{column(folded.get(), 0), {}, {}, column(folded.get(), 1), column(folded.get(), 2),
                     column(folded.get(), 3), column(folded.get(), 4), sqlite3_column_int64(folded.get(), 5)};
            // "<keeper>-dedup-<id>-<microseconds>"
            f.keeper = f.versionId.substr(0, f.versionId.find("-dedup-"));
            const std::size_t from = f.versionId.find("-dedup-") + 7;
            f.id = f.versionId.substr(from, f.versionId.rfind('-') - from);
            all.push_back(std::move(f));
        }
        sqlite3_reset(folded.get());
        for (const Folded& f : all) {
            archive.text(1, f.id)
                .text(2, f.name)
                .text(3, f.note)
                .text(4, f.tags)
                .text(5, f.document)
                .integer(6, f.updatedAt - kVersionsPerArchive)
                .integer(7, f.updatedAt)
                .run();
            const std::string own = f.id + "-v";
            versions.text(1, f.id).text(2, f.keeper).integer(3, std::int64_t(own.size())).text(4, own).run();
            drop.text(1, f.versionId).run();
        }
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

void reportChild(benchmark::State& state, const char* what, std::optional<ChildFigures> figures,
                 long long expected) {
    if (!figures) {
        state.SkipWithError("child failed");
        return;
    }
    if (expected >= 0 && figures->count != expected)
        state.SkipWithError(("wrong count " + std::to_string(figures->count)).c_str());
    state.SetIterationTime(figures->ms / 1000);
    state.counters["peakMB"] = figures->peakMb;
    state.counters["count"] = double(figures->count);
    (void)what;
}

void importInChild(benchmark::State& state, const char* what, long long expected) {
    const QString path = library(static_cast<int>(state.range(0)));
    // Also before: a run stopped half-way may have left an import behind.
    removeImported(path);
    for (auto _ : state) {
        reportChild(state, what, child(what, path), expected);
        removeImported(path);
    }
}

void importKept(benchmark::State& state) { importInChild(state, "import-kept", kImportStored); }
void importFirst(benchmark::State& state) { importInChild(state, "import-first", kImportStored); }
void importDuringFill(benchmark::State& state) { importInChild(state, "import-during-fill", kImportStored); }
void importBare(benchmark::State& state) { importInChild(state, "import-bare", kImportStored); }
void importBareLookup(benchmark::State& state) {
    const QString path = library(static_cast<int>(state.range(0)));
    removeImported(path);
    for (auto _ : state) {
        const std::optional<ChildFigures> figures = child("import-bare-lookup", path);
        reportChild(state, "import-bare-lookup", figures, kImportStored);
        if (figures) state.counters["lookupMs"] = figures->extra;
        removeImported(path);
    }
}
void importCollection(benchmark::State& state) { importInChild(state, "import-collection", kImportStored); }

void fillDigests(benchmark::State& state) {
    const QString path = library(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::optional<ChildFigures> figures = child("fill", path);
        reportChild(state, "fill", figures, 0);
        if (figures) {
            state.counters["longestUserWaitMs"] = figures->extra;
            state.counters["waitsOver50ms"] = double(figures->slowWaits);
            state.counters["bareCommitMaxMs"] = figures->bareCommit;
        }
    }
}

void dedupRemoval(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString path = library(count);
    restoreDuplicates(path);  // what a run stopped half-way may have left removed
    for (auto _ : state) {
        std::optional<ChildFigures> figures = child("dedup", path);
        // Every tenth archive repeats the one before; edits of earlier runs may have parted a few.
        reportChild(state, "dedup", figures, -1);
        if (figures && (figures->count < count / 20 || figures->count > count / 10))
            state.SkipWithError("wrong removal");
        restoreDuplicates(path);
    }
}

// Prints each repository path's real time over its bare baseline's once every run is reported.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions where there are several, else the one run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[key] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times_[key] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [key, median] : medians_) times_[key] = median;
        const std::pair<const char*, const char*> pairs[] = {{"saveEditRepository", "saveEditBare"},
                                                             {"planRepository", "planBare"},
                                                             {"newArchiveRepository", "newArchiveBare"},
                                                             {"importKept", "importBare"},
                                                             {"importKept", "importBareLookup"},
                                                             {"importFirst", "importBare"},
                                                             {"importDuringFill", "importBare"},
                                                             {"importCollection", "importBare"}};
        for (int count : {10'000, 100'000}) {
            for (const auto& [path, bare] : pairs) {
                const std::string suffix = "/" + std::to_string(count);
                const auto a = times_.find(path + suffix);
                const auto b = times_.find(bare + suffix);
                if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
                std::printf("%-20s %7d archives: %10.3f vs %10.3f (%s) = %.2fx\n", path, count, a->second,
                            b->second, benchmark::GetTimeUnitString(benchmark::kMillisecond),
                            a->second / b->second);
            }
        }
    }

  private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

// The plans first: the edits change documents, and could make duplicates of their own.
BENCHMARK(planRepository)->Arg(10'000)->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(planBare)->Arg(10'000)->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond);
// A save waits for the disk; the shared disk's latency wanders, so saves take the median of five.
BENCHMARK(saveEditRepository)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(saveEditBare)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(newArchiveRepository)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(kNewArchives)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(newArchiveBare)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(kNewArchives)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Each in a child process; the import with kept digests after the fill, which keeps them.
BENCHMARK(importBare)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(importBareLookup)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(importFirst)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(importDuringFill)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fillDigests)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(importKept)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(importCollection)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Last: the removal is put back, but without the digests of the archives it put back.
BENCHMARK(dedupRemoval)->Arg(10'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        try {
            return runChild(argv[2], QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", qPrintable(failureText(error)));
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
