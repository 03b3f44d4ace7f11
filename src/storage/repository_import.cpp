#include "storage/repository_core.h"

#include <sqlite3.h>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "domain/errors.h"
#include "storage/archive_names.h"
#include "storage/row_pipeline.h"

namespace nuv {

using namespace repo;

namespace {

// Entries written in one transaction: few enough that another connection waiting for the file is
// not kept long, many enough that the commits (each one waits for the disk) cost little.
constexpr qsizetype kImportBatch = 200;
// A batch that finds the file locked by another program (each try waits the busy timeout, 5 s)
// is tried again this many times before the import gives up: a lock held for a while in the middle
// of an import delays it instead of ending it.
constexpr int kBusyTries = 6;
// What one step of the background fill aims to spend reading and digesting. A job queued while it
// runs ends its reading at once and waits only for the digests of what it read.
constexpr double kFillStepMs = 15;
// Digests the fill keeps in one transaction, written in a step of its own with no reading. A job
// queued during the commit waits for it. Each digest lands on a page of its own in both indexes,
// so at 100,000 archives the commit of 256 takes about as long as a reading step (1,024 took 50
// ms); fewer commits would leave fewer of them for another program's writes to hold up (a second
// at worst, whatever the commit's size).
constexpr std::size_t kFillWriteRows = 256;
// Archives the fill looks at with one statement while it finds those without a digest (from an
// index); a step runs such statements while it has time and no job waits.
constexpr std::int64_t kFillListRows = 2048;
// An import takes the digests that are not kept by reading only those archives while they are at
// most this share of the library; beyond it one pass over the whole table costs less.
constexpr std::size_t kStaleReadShare = 4;

// The SHA-256 of ArchiveBundle::importFingerprint(), made the same way from the document's tree.
QByteArray treeDigest(Json tree) {
    for (Json& object : tree["objects"]) object.erase("id");
    const std::string text = writeJson(tree);
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256);
}

QByteArray fingerprintDigest(const Formation& document) {
    return treeDigest(document.toJson());
}

// The fingerprint digest of a stored document; empty when it does not decode (it matches nothing).
QByteArray storedDigest(const QByteArray& text) {
    try {
        return fingerprintDigest(
            Formation::fromJson(parseDocumentJson(std::string_view(text.constData(), std::size_t(text.size())))));
    } catch (const NuvError&) {
        return QByteArray();
    } catch (const nlohmann::json::exception&) {
        return QByteArray();
    }
}

// An archive read back for its digest, by row identifier.
struct StaleRow {
    std::int64_t rowid = 0;
    QByteArray id;
    std::int64_t updatedAt = 0;
    QByteArray text;
    QByteArray digest;
};

// Digests the rows' documents on `pool` (the shared pool when none), dropping each text once done.
void digestRows(std::vector<StaleRow>& rows, QThreadPool* pool = nullptr) {
    const auto digest = [](StaleRow& row) {
        row.digest = storedDigest(row.text);
        row.text = QByteArray();
    };
    if (pool)
        QtConcurrent::blockingMap(pool, rows, digest);
    else
        QtConcurrent::blockingMap(rows, digest);
}

// Sets the connection's busy timeout to `ms` for as long as it lives.
class BusyTimeout {
  public:
    BusyTimeout(NativeSqlite& db, int ms, int restore) : db_(db), restore_(restore) { db_.setBusyTimeout(ms); }
    ~BusyTimeout() { db_.setBusyTimeout(restore_); }
    BusyTimeout(const BusyTimeout&) = delete;
    BusyTimeout& operator=(const BusyTimeout&) = delete;

  private:
    NativeSqlite& db_;
    int restore_;
};

bool isBusy(const std::exception& error) {
    const auto* sqlite = dynamic_cast<const SqliteError*>(&error);
    return sqlite && sqlite->code() == SQLITE_BUSY;
}

}  // namespace

struct FormationRepository::Core::Fill {
    // Found so far, and where the search goes on in the listing index's order (newest first).
    bool listed = false;
    std::int64_t afterTime = std::numeric_limits<std::int64_t>::max();
    QString afterId;
    std::vector<std::int64_t> rows;
    std::size_t next = 0;
    std::size_t batch = 8;
    // Digested, not yet written.
    std::vector<StaleRow> pending;
    // Two threads of its own: the fill leaves the shared pool to the work a user waits for.
    QThreadPool pool;
    Fill() { pool.setMaxThreadCount(2); }
};

FormationRepository::Core::~Core() = default;

void FormationRepository::Core::writeFillDigests() {
    std::vector<StaleRow>& pending = fill_->pending;
    if (pending.empty()) return;
    transaction([&] {
        // Kept only for the archive as it was read: one changed since (by a save, an import or
        // another program) keeps no digest of what it was. Checked in the listing index, which
        // holds both columns: the table's row has them behind its document.
        for (const StaleRow& row : pending) {
            const QString id = QString::fromUtf8(row.id);
            q("INSERT OR REPLACE INTO archive_fingerprints SELECT ?,?,? WHERE EXISTS(SELECT 1 FROM archives INDEXED "
              "BY archives_listed WHERE updated_at=? AND id=?)",
              {id, row.updatedAt, QString::fromLatin1(row.digest.toHex()), row.updatedAt, id});
        }
    });
    pending.clear();
}

void FormationRepository::Core::finishFill() noexcept {
    if (!fill_ || !db_) return;
    try {
        const BusyTimeout noWaiting(*db_, 0, busyTimeoutMs_);
        writeFillDigests();
    } catch (const std::exception& error) {
        // Only work lost: the next opening's fill digests those archives again.
        qWarning().noquote() << "import fingerprints not kept:" << failureText(error);
    }
    fill_.reset();
}

FormationRepository::Core::FillStep FormationRepository::Core::fillFingerprintStep() {
    if (closing || !db_) return FillStep::Done;
    const BusyTimeout noWaiting(*db_, 0, busyTimeoutMs_);
    try {
        if (!fill_) fill_ = std::make_shared<Fill>();
        Fill& fill = *fill_;
        QElapsedTimer timer;
        timer.start();
        // A step ends early for a job queued while it runs (each step still does one piece of work,
        // so the fill ends however many jobs arrive).
        const auto stepOver = [&] { return jobsWaiting() > 0 || double(timer.nsecsElapsed()) / 1e6 > kFillStepMs; };
        if (!fill.listed) {
            // From the covering index alone, a range of it at a time: no document is read to find
            // the archives to do.
            do {
                const std::vector<SqlRawRow> listed = db_->queryRaw(
                    "SELECT a.rowid,a.updated_at,a.id,f.archive_id FROM archives a LEFT JOIN archive_fingerprints f "
                    "ON f.archive_id=a.id AND f.updated_at=a.updated_at WHERE a.updated_at<=? AND NOT(a.updated_at=? "
                    "AND a.id<=?) ORDER BY a.updated_at DESC,a.id LIMIT ?",
                    {fill.afterTime, fill.afterTime, fill.afterId, kFillListRows});
                for (const SqlRawRow& row : listed) {
                    const auto* rowid = std::get_if<std::int64_t>(&row[0]);
                    const auto* time = std::get_if<std::int64_t>(&row[1]);
                    const auto* id = std::get_if<QByteArray>(&row[2]);
                    if (!rowid || !time || !id) continue;
                    fill.afterTime = *time;
                    fill.afterId = QString::fromUtf8(*id);
                    if (std::holds_alternative<std::nullptr_t>(row[3])) fill.rows.push_back(*rowid);
                }
                if (std::int64_t(listed.size()) < kFillListRows) fill.listed = true;
            } while (!fill.listed && !stepOver());
            if (!fill.listed) return FillStep::More;
            // Read in the order of the file.
            std::sort(fill.rows.begin(), fill.rows.end());
            if (fill.rows.empty()) {
                fill_.reset();
                return FillStep::Done;
            }
            return FillStep::More;
        }
        // A write is a step of its own: its commit waits for the disk, and so does every job queued
        // behind it, so the step does nothing else.
        if (fill.pending.size() >= kFillWriteRows || (fill.next == fill.rows.size() && !fill.pending.empty())) {
            // One that finds the file locked keeps its digests for the next try.
            writeFillDigests();
            if (fill.next < fill.rows.size()) return FillStep::More;
            fill_.reset();
            return FillStep::Done;
        }
        if (fill.next == fill.rows.size()) {
            fill_.reset();
            return FillStep::Done;
        }
        std::size_t end = std::min({fill.rows.size(), fill.next + fill.batch,
                                    fill.next + (kFillWriteRows - fill.pending.size())});
        std::vector<StaleRow> taken;
        taken.reserve(end - fill.next);
        for (std::size_t i = fill.next; i < end; ++i) {
            // Reads from a busy disk can take far longer than the last step's did.
            if (i > fill.next && stepOver()) {
                end = i;
                break;
            }
            // Passed over when a save, an import or another program's edit kept its digest since.
            for (SqlRawRow& row : db_->queryRaw(
                     "SELECT a.id,a.updated_at,a.document FROM archives a WHERE a.rowid=? AND NOT EXISTS(SELECT "
                     "1 FROM archive_fingerprints f WHERE f.archive_id=a.id AND f.updated_at=a.updated_at)",
                     {fill.rows[i]})) {
                auto* id = std::get_if<QByteArray>(&row[0]);
                const auto* time = std::get_if<std::int64_t>(&row[1]);
                auto* text = std::get_if<QByteArray>(&row[2]);
                if (!id || !time || !text) continue;
                taken.push_back({fill.rows[i], std::move(*id), *time, std::move(*text), {}});
            }
        }
        digestRows(taken, &fill.pool);
        const double perRow = double(timer.nsecsElapsed()) / 1e6 / double(std::max<std::size_t>(1, end - fill.next));
        fill.batch = std::clamp<std::size_t>(std::size_t(kFillStepMs / std::max(perRow, 0.01)), 1, 512);
        fill.next = end;
        std::move(taken.begin(), taken.end(), std::back_inserter(fill.pending));
        return FillStep::More;
    } catch (const std::exception& error) {
        if (isBusy(error)) return FillStep::Busy;
        throw;
    }
}

void FormationRepository::Core::keepFingerprint(const QString& id, std::int64_t updatedAt, const Json& tree) {
    q("INSERT OR REPLACE INTO archive_fingerprints VALUES(?,?,?)",
      {id, updatedAt, QString::fromLatin1(treeDigest(tree).toHex())});
}

void FormationRepository::Core::keepFingerprintTime(const QString& id, std::int64_t was, std::int64_t now) {
    q("UPDATE archive_fingerprints SET updated_at=? WHERE archive_id=? AND updated_at=?", {now, id, was});
}

QSet<QByteArray> FormationRepository::Core::presentFingerprints(const std::vector<QByteArray>& wanted) {
    // Every archive has a digest kept for its present time when as many kept digests are of their
    // archive's present time as there are archives (one at most per archive): counted from the
    // kept digests' side, each looked up in the listing index, which holds both columns.
    // Otherwise the archives without one (an older build wrote them, or the fill has not reached
    // them) are found in that index, without reading a document; their digests are taken from
    // their documents (on the pool) and kept for the next time. The kept digests are then looked
    // up by digest, one entry at a time. Both counts in one statement, of one state of the file.
    const std::int64_t missing = repo::integer(
        q("SELECT (SELECT count(*) FROM archives)-(SELECT count(*) FROM archive_fingerprints f WHERE EXISTS(SELECT 1 "
          "FROM archives a INDEXED BY archives_listed WHERE a.updated_at=f.updated_at AND a.id=f.archive_id)) AS n")
            .at(0),
        "n");
    std::vector<std::int64_t> staleRows;
    if (missing != 0) {
        for (const SqlRawRow& row : db_->queryRaw(
                 "SELECT a.rowid FROM archives a INDEXED BY archives_listed WHERE NOT EXISTS(SELECT 1 FROM "
                 "archive_fingerprints f WHERE f.archive_id=a.id AND f.updated_at=a.updated_at)")) {
            if (const auto* rowid = std::get_if<std::int64_t>(&row[0])) staleRows.push_back(*rowid);
        }
        // Read in the order of the file.
        std::sort(staleRows.begin(), staleRows.end());
    }
    QSet<QByteArray> present;
    if (!staleRows.empty()) {
        const QSet<QByteArray> wantedSet(wanted.begin(), wanted.end());
        std::vector<StaleRow> taken;
        const auto keep = [&](StaleRow& row) {
            if (wantedSet.contains(row.digest)) present.insert(row.digest);
            taken.push_back(std::move(row));
        };
        const std::int64_t total = repo::integer(q("SELECT count(*) AS n FROM archives").at(0), "n");
        if (std::int64_t(staleRows.size() * kStaleReadShare) <= total) {
            // A few left (the background fill did most): only those rows are read, by row
            // identifier, and digested on the pool a batch at a time.
            std::vector<StaleRow> batch;
            for (std::size_t i = 0; i < staleRows.size(); ++i) {
                for (SqlRawRow& row : db_->queryRaw("SELECT id,updated_at,document FROM archives WHERE rowid=?",
                                                    {staleRows[i]})) {
                    auto* id = std::get_if<QByteArray>(&row[0]);
                    const auto* time = std::get_if<std::int64_t>(&row[1]);
                    auto* text = std::get_if<QByteArray>(&row[2]);
                    if (!id || !time || !text) continue;
                    batch.push_back({staleRows[i], std::move(*id), *time, std::move(*text), {}});
                }
                if (batch.size() >= 256 || i + 1 == staleRows.size()) {
                    digestRows(batch);
                    for (StaleRow& row : batch) keep(row);
                    batch.clear();
                }
            }
        } else {
            pipelineRawRows<StaleRow>(
                *db_, "SELECT rowid,id,updated_at,document FROM archives", 512,
                [&staleRows](const SqlRawRow& row, StaleRow& entry) {
                    const auto* rowid = std::get_if<std::int64_t>(&row[0]);
                    const auto* id = std::get_if<QByteArray>(&row[1]);
                    const auto* time = std::get_if<std::int64_t>(&row[2]);
                    const auto* text = std::get_if<QByteArray>(&row[3]);
                    if (!rowid || !id || !time || !text ||
                        !std::binary_search(staleRows.begin(), staleRows.end(), *rowid))
                        return;
                    entry.id = *id;
                    entry.updatedAt = *time;
                    entry.digest = storedDigest(*text);
                },
                [&](StaleRow& entry) {
                    if (!entry.id.isEmpty()) keep(entry);
                });
        }
        try {
            transaction([&] {
                for (const StaleRow& entry : taken)
                    q("INSERT OR REPLACE INTO archive_fingerprints VALUES(?,?,?)",
                      {QString::fromUtf8(entry.id), entry.updatedAt, QString::fromLatin1(entry.digest.toHex())});
            });
        } catch (const NuvError& error) {
            // Kept digests only spare the next import some work.
            qWarning().noquote() << "import fingerprints not kept:" << error.message();
        }
    }
    // A kept digest counts while its archive is as it was then (the listing index holds both).
    for (const QByteArray& digest : wanted) {
        if (digest.isEmpty() || present.contains(digest)) continue;
        if (!db_->queryRaw("SELECT 1 FROM archive_fingerprints f INDEXED BY archive_fingerprints_by_digest WHERE "
                           "f.digest=? AND EXISTS(SELECT 1 FROM archives a INDEXED BY archives_listed WHERE "
                           "a.updated_at=f.updated_at AND a.id=f.archive_id) LIMIT 1",
                           {QString::fromLatin1(digest.toHex())})
                 .empty())
            present.insert(digest);
    }
    return present;
}

bool FormationRepository::Core::hasImportFingerprint(const Formation& document) {
    const QByteArray digest = fingerprintDigest(document);
    return presentFingerprints({digest}).contains(digest);
}

ArchiveImportCounts FormationRepository::Core::importArchives(const QList<ArchiveBundleEntry>& entries,
                                                              const std::function<void(int, int)>& report) {
    const int total = static_cast<int>(entries.size());
    report(0, total);
    std::vector<QByteArray> digests(entries.size());
    QtConcurrent::blockingMap(digests, [&](QByteArray& digest) {
        digest = fingerprintDigest(entries[&digest - digests.data()].document());
    });
    QSet<QByteArray> known = presentFingerprints(digests);

    ArchiveImportCounts counts;
    qsizetype next = 0;
    int busyTries = 0;
    while (next < entries.size() && !counts.failure) {
        const qsizetype start = next;
        const qsizetype end = std::min(entries.size(), next + kImportBatch);
        const ArchiveImportCounts before = counts;
        std::vector<QByteArray> added;  // to the known digests by this batch
        try {
            transaction([&] {
                for (; next < end; ++next) {
                    const ArchiveBundleEntry& entry = entries[next];
                    const QByteArray& digest = digests[std::size_t(next)];
                    if (known.contains(digest)) {
                        ++counts.skipped;
                        continue;
                    }
                    // One entry at a time inside the batch: a failing entry takes back only its
                    // own statements, and the entries before it are committed with the batch.
                    q("SAVEPOINT import_entry");
                    try {
                        const QString id = newId();
                        const QString name = availableName(entry.name(), takenNames(entry.name()));
                        const std::int64_t t = nowMs();
                        q("INSERT INTO archives VALUES(?,?,?,?,0,?,?,?)",
                          {id, name, entry.note(), jsonTextOf(tagsJson(entry.tags())),
                           jsonTextOf(entry.document().toJson()), t, t});
                        std::int64_t updatedAt = t;
                        if (entry.favorite()) {
                            updatedAt = nextArchiveTimestamp(id, t);
                            q("UPDATE archives SET favorite=1,updated_at=? WHERE id=?", {updatedAt, id});
                        }
                        q("INSERT OR REPLACE INTO archive_fingerprints VALUES(?,?,?)",
                          {id, updatedAt, QString::fromLatin1(digest.toHex())});
                        q("RELEASE import_entry");
                        ++counts.imported;
                        if (name != entry.name()) ++counts.renamed;
                        known.insert(digest);
                        added.push_back(digest);
                    } catch (const std::exception& error) {
                        q("ROLLBACK TO import_entry");
                        q("RELEASE import_entry");
                        counts.failure = failureText(error);
                        return;
                    }
                }
            });
        } catch (const std::exception& error) {
            // The batch itself could not begin or commit: none of it stays.
            counts = before;
            for (const QByteArray& digest : added) known.remove(digest);
            if (isBusy(error) && ++busyTries < kBusyTries) {
                next = start;
                continue;
            }
            counts.failure = failureText(error);
            return counts;
        }
        busyTries = 0;
        report(static_cast<int>(next), total);
    }
    return counts;
}

}  // namespace nuv
