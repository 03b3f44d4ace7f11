#include "storage/repository_core.h"

#include <sqlite3.h>
#include <QCryptographicHash>
#include <QDebug>
#include <QtConcurrent/QtConcurrentMap>
#include <unordered_map>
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

}  // namespace

void FormationRepository::Core::keepFingerprint(const QString& id, std::int64_t updatedAt, const Json& tree) {
    q("INSERT OR REPLACE INTO archive_fingerprints VALUES(?,?,?)",
      {id, updatedAt, QString::fromLatin1(treeDigest(tree).toHex())});
}

void FormationRepository::Core::keepFingerprintTime(const QString& id, std::int64_t was, std::int64_t now) {
    q("UPDATE archive_fingerprints SET updated_at=? WHERE archive_id=? AND updated_at=?", {now, id, was});
}

QSet<QByteArray> FormationRepository::Core::storedFingerprints() {
    // The kept digests of the archives unchanged since; the others are taken from their documents
    // (on the pool, in raw batches) and kept for the next time.
    QSet<QByteArray> known;
    std::unordered_map<QByteArray, std::int64_t> stale;  // identifier -> updated_at
    db_->queryRawBatches(
        "SELECT a.id,a.updated_at,f.digest FROM archives a LEFT JOIN archive_fingerprints f ON "
        "f.archive_id=a.id AND f.updated_at=a.updated_at",
        {}, 4096, [&](std::vector<SqlRawRow>& rows) {
            for (SqlRawRow& row : rows) {
                const auto* id = std::get_if<QByteArray>(&row[0]);
                const auto* time = std::get_if<std::int64_t>(&row[1]);
                if (!id || !time) continue;
                if (const auto* digest = std::get_if<QByteArray>(&row[2])) {
                    if (!digest->isEmpty()) known.insert(QByteArray::fromHex(*digest));
                } else {
                    stale.emplace(*id, *time);
                }
            }
        });
    if (stale.empty()) return known;
    struct Taken {
        QByteArray id;
        std::int64_t updatedAt = 0;
        QByteArray digest;
        bool wanted = false;
    };
    std::vector<Taken> taken;
    pipelineRawRows<Taken>(
        *db_, "SELECT id,updated_at,document FROM archives", 512,
        [&stale](const SqlRawRow& row, Taken& entry) {
            const auto* id = std::get_if<QByteArray>(&row[0]);
            const auto* time = std::get_if<std::int64_t>(&row[1]);
            const auto* text = std::get_if<QByteArray>(&row[2]);
            if (!id || !time || !text) return;
            const auto found = stale.find(*id);
            if (found == stale.end() || found->second != *time) return;
            entry.wanted = true;
            entry.id = *id;
            entry.updatedAt = *time;
            entry.digest = storedDigest(*text);
        },
        [&](Taken& entry) {
            if (!entry.wanted) return;
            if (!entry.digest.isEmpty()) known.insert(entry.digest);
            taken.push_back(std::move(entry));
        });
    try {
        transaction([&] {
            for (const Taken& entry : taken)
                q("INSERT OR REPLACE INTO archive_fingerprints VALUES(?,?,?)",
                  {QString::fromUtf8(entry.id), entry.updatedAt, QString::fromLatin1(entry.digest.toHex())});
        });
    } catch (const NuvError& error) {
        // Kept digests only spare the next import some work.
        qWarning().noquote() << "import fingerprints not kept:" << error.message();
    }
    return known;
}

bool FormationRepository::Core::hasImportFingerprint(const Formation& document) {
    return storedFingerprints().contains(fingerprintDigest(document));
}

ArchiveImportCounts FormationRepository::Core::importArchives(const QList<ArchiveBundleEntry>& entries,
                                                              const std::function<void(int, int)>& report) {
    const int total = static_cast<int>(entries.size());
    report(0, total);
    QSet<QByteArray> known = storedFingerprints();
    std::vector<QByteArray> digests(entries.size());
    QtConcurrent::blockingMap(digests, [&](QByteArray& digest) {
        digest = fingerprintDigest(entries[&digest - digests.data()].document());
    });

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
            const auto* sqlite = dynamic_cast<const SqliteError*>(&error);
            if (sqlite && sqlite->code() == SQLITE_BUSY && ++busyTries < kBusyTries) {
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
