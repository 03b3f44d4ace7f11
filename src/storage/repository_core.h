#pragma once

// The repository's worker-side state and operations. Each concern of it lives in its own file:
// repository_schema.cpp, repository_listing.cpp, repository_archives.cpp, repository_dedup.cpp,
// repository_preferences.cpp. Not part of the storage layer's interface.

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "storage/formation_repository.h"
#include "storage/native_sqlite.h"
#include "storage/stored_documents.h"
#include "storage/stored_rows.h"

namespace nuv {

// Everything a job touches. Lives as long as the repository or a job still running; used on the
// worker thread only (one job at a time), so it needs no lock.
class FormationRepository::Core {
  public:
    explicit Core(RepositoryOptions options)
        : fillRetryMs(options.fingerprintFillRetryMs),
          nowMicros_(options.nowMicros ? std::move(options.nowMicros)
                                       : std::function<std::int64_t()>(repo::systemMicros)),
          busyTimeoutMs_(options.busyTimeoutMs) {
        rowPool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    }
    ~Core();

    std::shared_ptr<const int> owner = std::make_shared<const int>(0);
    // How long the background fill of digests waits before trying a file that was locked again.
    const int fillRetryMs;
    // Set when the repository closes: a fill step then ends at once.
    std::atomic<bool> closing{false};
    // Jobs queued and not started yet: a step of the fill gives way to them.
    std::atomic<int> queuedJobs{0};
    int jobsWaiting() const noexcept { return queuedJobs.load(std::memory_order_relaxed); }

    std::vector<SqlRow> q(SqlText sql, const std::vector<SqlValue>& values = {}) {
        return db_->query(sql, values);
    }

    std::int64_t nowMicros() const { return nowMicros_(); }
    std::int64_t nowMs() const { return repo::floorDiv(nowMicros_(), 1000); }

    template <typename Body>
    auto transaction(Body&& body) -> decltype(body()) {
        q("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                q("COMMIT");
            } else {
                auto result = body();
                q("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                q("ROLLBACK");
            } catch (...) {
                // The first error is the one worth reporting; SQLite may already have rolled back.
            }
            throw;
        }
    }

    // Reads that pass over the whole file (the integrity check) go through a memory map of its
    // first 256 MiB: page by page system reads cost them several times as long. The map is given
    // back when they end, so the file's pages do not stay counted in the program's memory.
    class MappedReads {
      public:
        explicit MappedReads(Core& core) : core_(core) { run("PRAGMA mmap_size=268435456"); }
        ~MappedReads() { run("PRAGMA mmap_size=0"); }
        MappedReads(const MappedReads&) = delete;
        MappedReads& operator=(const MappedReads&) = delete;

      private:
        void run(SqlText pragma) noexcept {
            try {
                core_.q(pragma);
            } catch (...) {
                // Without a map the reads are slower, never different.
            }
        }
        Core& core_;
    };

    void open(const QString& path, bool readOnly);

    ArchiveRecord saveArchive(const Formation& document, const QString& id, QString name,
                              const SaveArchiveOptions& options);
    ArchiveListing listArchives(bool headsOnly);
    std::optional<ArchiveRecord> archiveById(const QString& id);
    std::vector<std::optional<ArchiveRecord>> listArchivesById(const QStringList& ids);
    ArchiveListingStamp listingStamp();
    std::optional<ArchiveRecord> latestArchive(const std::function<bool(const ArchiveRecord&)>& preferred);
    void deleteArchives(const QStringList& ids);
    std::vector<ArchiveVersion> listVersions(const QString& archiveId);
    ArchiveRecord restoreArchiveVersion(const QString& archiveId, const QString& fingerprint,
                                        const QString& name, const QString& versionId);
    QString uniqueDocumentName(const QString& name, const QSet<QString>& reserved);
    void updateArchiveMetadata(const QString& id, bool favorite);

    // `report(done, total)` after each transaction.
    ArchiveImportCounts importArchives(const QList<ArchiveBundleEntry>& entries,
                                       const std::function<void(int, int)>& report);

    bool hasImportFingerprint(const Formation& document);
    // Those of the import fingerprint digests `wanted` that an archive has now.
    QSet<QByteArray> presentFingerprints(const std::vector<QByteArray>& wanted);
    // Keeps the digest of the archive's document (its tree) as of `updatedAt`; inside a transaction.
    void keepFingerprint(const QString& id, std::int64_t updatedAt, const Json& tree);
    // A kept digest of the archive at `was` holds at `now` too (its document did not change).
    void keepFingerprintTime(const QString& id, std::int64_t was, std::int64_t now);

    // One bounded step of filling in the digests that are not kept (archives written by an older
    // build): the first step notes which archives lack one, each later step digests as many of them
    // as fit in a few tens of milliseconds and keeps those digests in one short transaction. A step
    // never waits for another program's lock: it answers Busy and is tried again later.
    enum class FillStep { More, Busy, Done };
    FillStep fillFingerprintStep();
    // Keeps what the fill digested and has not written yet, and ends it; when the repository closes.
    void finishFill() noexcept;

    struct PlanParts {
        std::vector<ArchiveDuplicateGroup> groups;
        std::map<QString, std::string> rows;
        std::map<QString, std::string> versions;
    };
    PlanParts planDuplicates(const QSet<QString>& protectedIds);
    int removeDuplicates(const std::vector<ArchiveDuplicateGroup>& groups,
                         const std::map<QString, std::string>& rows,
                         const std::map<QString, std::string>& versions, const QSet<QString>& openIds);

    void rememberEditorWorkspace(const Json& workspace);
    std::optional<Json> editorWorkspace();
    void rememberOpenedArchive(const QString& id);
    std::optional<ArchiveRecord> lastOpenedArchive();
    QStringList listFavoritePresets();
    std::vector<DraftRecord> listDrafts();
    void discardSavedDraft(const QString& id);
    std::optional<QString> archiveForLegacyDraft(const QString& id);

  private:
    std::int64_t userVersion() { return repo::integer(q("PRAGMA user_version").at(0), "user_version"); }
    void refuseNewer(std::int64_t version) {
        if (version > repo::kSchemaVersion)
            throw StateError(QStringLiteral("数据库版本 %1 高于此应用支持的版本 4").arg(version));
    }
    void bringLayoutUpToDate();
    // Writes the fill's pending digests in one transaction.
    void writeFillDigests();
    void migrateDrafts();
    // The taken names that availableName() could ask about for `wished`: those of archives and
    // drafts (other than `exceptId`) that are its trimmed form or its stem with a bracketed number,
    // never the whole list.
    QSet<QString> takenNames(const QString& wished, const QString& exceptId = QString());
    std::int64_t nextArchiveTimestamp(const QString& id, std::int64_t updatedAt);
    std::vector<SqlRow> versionRowsById(const QString& id) {
        return q("SELECT * FROM archive_versions WHERE archive_id=? ORDER BY id", {id});
    }

    std::function<std::int64_t()> nowMicros_;
    int busyTimeoutMs_ = 5000;
    // The background fill: the row identifiers of the archives that had no digest when it began,
    // oldest first, how many of them are done, and how many the next step takes.
    struct Fill;
    std::shared_ptr<Fill> fill_;
    std::unique_ptr<NativeSqlite> db_;
    // The threads that the passes over every row (the listing, the de-duplication plan) work on. Not
    // the shared pool: a pass's batches keep each thread they take until they end, and the GUI
    // thread's painting of a large image waits for threads of the shared pool. Half the cores: the
    // passes mostly allocate, and with the program's two allocation arenas more threads only wait
    // on each other (100,000 rows listed in 1.09 s on 7 threads, 1.30 s on 15).
    QThreadPool rowPool_;
    // Where listed records read their documents back; none for a database in memory.
    std::shared_ptr<repo::StoredDocuments> storedDocuments_;
};

}  // namespace nuv
