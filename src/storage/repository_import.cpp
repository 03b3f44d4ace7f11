#include "storage/repository_core.h"

#include <QCryptographicHash>
#include <QtConcurrent/QtConcurrentMap>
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

QByteArray fingerprintDigest(const Formation& document) {
    return QCryptographicHash::hash(ArchiveBundle::importFingerprint(document).toUtf8(),
                                    QCryptographicHash::Sha256);
}

// The digest of every stored archive's fingerprint, made on the pool from raw batches of rows and
// handed to `take` in row order; archives that do not decode give none.
template <typename Take>
void storedDigests(NativeSqlite& db, Take take) {
    pipelineRawRows<QByteArray>(
        db, "SELECT document FROM archives", 512,
        [](const SqlRawRow& row, QByteArray& digest) {
            const auto* text = std::get_if<QByteArray>(&row.at(0));
            if (!text) return;
            try {
                digest = fingerprintDigest(Formation::fromJson(
                    parseDocumentJson(std::string_view(text->constData(), std::size_t(text->size())))));
            } catch (const NuvError&) {
                digest.clear();
            } catch (const nlohmann::json::exception&) {
                digest.clear();
            }
        },
        [&](QByteArray& digest) {
            if (!digest.isEmpty()) take(std::move(digest));
        });
}

}  // namespace

bool FormationRepository::Core::hasImportFingerprint(const Formation& document) {
    const QByteArray wanted = fingerprintDigest(document);
    bool found = false;
    storedDigests(*db_, [&](QByteArray digest) { found = found || digest == wanted; });
    return found;
}

ArchiveImportCounts FormationRepository::Core::importArchives(const QList<ArchiveBundleEntry>& entries,
                                                              const std::function<void(int, int)>& report) {
    const int total = static_cast<int>(entries.size());
    report(0, total);
    QSet<QByteArray> known;
    storedDigests(*db_, [&](QByteArray digest) { known.insert(std::move(digest)); });
    std::vector<QByteArray> digests(entries.size());
    QtConcurrent::blockingMap(digests, [&](QByteArray& digest) {
        digest = fingerprintDigest(entries[&digest - digests.data()].document());
    });

    ArchiveImportCounts counts;
    qsizetype next = 0;
    while (next < entries.size() && !counts.failure) {
        const qsizetype end = std::min(entries.size(), next + kImportBatch);
        const ArchiveImportCounts before = counts;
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
                        if (entry.favorite())
                            q("UPDATE archives SET favorite=1,updated_at=? WHERE id=?",
                              {nextArchiveTimestamp(id, t), id});
                        q("RELEASE import_entry");
                        ++counts.imported;
                        if (name != entry.name()) ++counts.renamed;
                        known.insert(digest);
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
            counts.failure = failureText(error);
            return counts;
        }
        report(static_cast<int>(next), total);
    }
    return counts;
}

}  // namespace nuv
