#pragma once

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/archive_bundle.h"
#include "domain/archive_record.h"
#include "domain/formation.h"
#include "domain/json.h"

class QThreadPool;

namespace nuv {

// The named arguments of FormationRepository::saveArchive.
struct SaveArchiveOptions {
    QString note = {};
    // An existing archive keeps its stored note and tags; `note` and `tags` are then ignored.
    bool preserveMetadata = false;
    QStringList tags = {};
    // A new archive's name is made free among archives and drafts ("阵型（2）").
    bool uniqueName = false;
    // Update this archive instead of creating one under the identifier argument.
    std::optional<QString> updateId = std::nullopt;
};

// Every archive that could be read, most recently updated first, and how many stored rows could
// not be read (they are left in the database and logged, so one damaged row hides nothing else).
struct ArchiveListing {
    std::vector<ArchiveRecord> archives;
    int skipped = 0;
};

// How many archives a library holds and the sum of their modification times. Every change of an
// archive moves its time on, so a list that agrees with the file on both is not out of date
// (unless the file was written without touching the times).
struct ArchiveListingStamp {
    std::int64_t count = 0;
    std::int64_t updatedSum = 0;
    bool operator==(const ArchiveListingStamp&) const = default;
};

class ArchiveDuplicateGroup {
  public:
    ArchiveDuplicateGroup(ArchiveRecord keeper, std::vector<ArchiveRecord> duplicates)
        : keeper_(std::move(keeper)), duplicates_(std::move(duplicates)) {}
    // The archive that stays: the one changed least recently.
    const ArchiveRecord& keeper() const noexcept { return keeper_; }
    const std::vector<ArchiveRecord>& duplicates() const noexcept { return duplicates_; }

  private:
    ArchiveRecord keeper_;
    std::vector<ArchiveRecord> duplicates_;
};

// A proposal of removeDuplicateArchives; only the repository that made it can carry it out, and
// only while none of the archives it looked at (nor their versions) has changed.
class ArchiveDedupPlan {
  public:
    const std::vector<ArchiveDuplicateGroup>& groups() const noexcept { return groups_; }
    // Archive identifier to the canonical JSON text of its row / of its version rows.
    const std::map<QString, std::string>& rowFingerprints() const noexcept { return rowFingerprints_; }
    const std::map<QString, std::string>& versionFingerprints() const noexcept {
        return versionFingerprints_;
    }
    int removableCount() const noexcept;

  private:
    friend class FormationRepository;
    ArchiveDedupPlan(std::vector<ArchiveDuplicateGroup> groups, std::shared_ptr<const int> owner,
                     std::map<QString, std::string> rows, std::map<QString, std::string> versions)
        : groups_(std::move(groups)),
          owner_(std::move(owner)),
          rowFingerprints_(std::move(rows)),
          versionFingerprints_(std::move(versions)) {}

    std::vector<ArchiveDuplicateGroup> groups_;
    std::shared_ptr<const int> owner_;
    std::map<QString, std::string> rowFingerprints_;
    std::map<QString, std::string> versionFingerprints_;
};

struct ArchiveDedupResult {
    int removed = 0;
};

// How a collection import went (importArchives).
struct ArchiveImportCounts {
    int imported = 0;
    // Entries whose content an archive, or an earlier entry of the same import, already has.
    int skipped = 0;
    // Stored entries whose archive name differs from the entry's name.
    int renamed = 0;
    // Why storing an entry failed: the entries counted before it stay stored, the rest were not
    // tried. None when every entry was done.
    std::optional<QString> failure;
};

struct RepositoryOptions {
    // Microseconds since the Unix epoch; called on the repository's worker thread, so it must be
    // thread-safe. Empty: the system clock.
    std::function<std::int64_t()> nowMicros;
    // Opens the connection without write access, as SQLite itself does for a file the process may
    // not write; open() then refuses it like such a file. For tests, which run as any user.
    bool readOnly = false;
    // How long a statement waits for another program's lock on the file before it fails. For
    // tests, which hold such locks; the program keeps 5,000 ms.
    int busyTimeoutMs = 5000;
    // How long the background fill of import digests waits after finding the file locked by
    // another program before it tries again. For tests; the program keeps a second.
    int fingerprintFillRetryMs = 1000;
};

// The archive database. Every operation is one job; jobs run one at a time, in the order they
// were asked for, on the repository's own worker thread with its own SQLite connection, and a
// transaction always runs whole inside one job. A failed job does not stop the jobs behind it.
// Results are futures (co_await them from a coroutine); errors are NuvError subclasses with the
// Chinese user text. Operations may be called from any thread. Destroying the repository waits
// for the jobs already queued.
class FormationRepository : public std::enable_shared_from_this<FormationRepository> {
  public:
    // Opens (creating) the database file, or a private in-memory database for ":memory:", and
    // brings its layout up to version 4. Fails with StateError on a newer layout (the file stays
    // untouched), on a failed integrity check ("数据库完整性检查失败"), when the file or its folder
    // cannot be written ("无法写入存档数据库…", naming the file) or with SQLite's error.
    static QCoro::Task<std::shared_ptr<FormationRepository>> open(QString path,
                                                                  RepositoryOptions options = {});

    // open() in two halves, for an opening that runs ahead of whoever uses it: `startOpening`
    // queues the opening on a new repository's worker and returns at once; `finishOpening`
    // awaits it and answers the repository, or fails as open() does. Whatever holds an unfinished
    // opening must not let go of it on the GUI thread: the repository waits for its queued jobs.
    struct PendingOpening {
        QString path;
        std::shared_ptr<FormationRepository> repository;
        QFuture<void> opened;
    };
    static PendingOpening startOpening(QString path, RepositoryOptions options = {});
    static QCoro::Task<std::shared_ptr<FormationRepository>> finishOpening(PendingOpening opening);

    FormationRepository(const FormationRepository&) = delete;
    FormationRepository& operator=(const FormationRepository&) = delete;
    ~FormationRepository();

    // Archives and versions.
    QFuture<ArchiveRecord> saveArchive(Formation document, QString id, QString name,
                                       SaveArchiveOptions options = {});
    QFuture<ArchiveListing> listArchives();
    // listArchives() without reading a single document, for a first look at a large library:
    // each record's summary is not known (ArchiveSummary::known is false) and its document is read
    // back when asked, as long as the archive was not changed since. Rows whose document is damaged
    // are listed too; the full listing leaves them out. A database in memory gives the full listing.
    QFuture<ArchiveListing> listArchiveHeads();
    QFuture<std::optional<ArchiveRecord>> archiveById(QString id);
    // The rows of these archives as listArchives() would list them, one per identifier in order:
    // none for an archive that is gone or that the listing would leave out. For updating a list in
    // place after a change of a few archives.
    QFuture<std::vector<std::optional<ArchiveRecord>>> listArchivesById(QStringList ids);
    QFuture<ArchiveListingStamp> listingStamp();
    // The most recently updated archive that `preferred` accepts, else the most recently updated
    // one; none in an empty library. Rows are read one at a time until one is accepted, and none
    // is kept, so the cost does not follow the library's size. `preferred` runs on the worker.
    // Unreadable rows are passed over, as the listing does.
    QFuture<std::optional<ArchiveRecord>> latestArchive(std::function<bool(const ArchiveRecord&)> preferred);
    QFuture<void> deleteArchive(QString id);
    // An empty list completes at once without queuing a job.
    QFuture<void> deleteArchives(QStringList ids);
    // Newest first (by creation time, then by insertion order).
    QFuture<std::vector<ArchiveVersion>> listVersions(QString archiveId);
    // `expectedFingerprint` is documentFingerprint() of the document the caller holds.
    QFuture<ArchiveRecord> restoreArchiveVersion(QString archiveId, QString expectedFingerprint,
                                                 QString expectedName, QString versionId);
    QFuture<QString> uniqueDocumentName(QString name, QSet<QString> reservedNames = {});
    QFuture<void> updateArchiveMetadata(QString id, bool favorite);

    // Stores each entry whose import fingerprint (ArchiveBundle::importFingerprint) neither an
    // archive nor an earlier entry has as a new archive under a free name, with its note, tags and
    // favourite mark; the others are skipped. The archives' fingerprints are kept as digests and
    // each entry's is looked up among them; those of archives changed since their digest was kept
    // are taken once per import. Entries are written in transactions of a few hundred, so that other
    // connections reach the file in between; the future's progress value is the number of entries
    // done (its maximum the number of entries), reported after each transaction.
    QFuture<ArchiveImportCounts> importArchives(QList<ArchiveBundleEntry> entries);
    // Whether an archive has the formation's import fingerprint; read on the worker and the pool,
    // keeping no listing.
    QFuture<bool> hasImportFingerprint(Formation document);
    // Fills in, in the background, the import fingerprint digests of the archives that have none
    // kept (a library written by an older build), so that the next import need not decode the
    // library. Runs as a chain of short jobs among the others: a job queued meanwhile runs before
    // the next one and ends a reading step early, so it waits for a few milliseconds of reading or
    // for one commit of a few hundred digests. It waits out another program's lock instead of failing,
    // and ends when every archive that lacked a digest at the start has one, or when the
    // repository closes; whatever it did is kept. Run it from a thread with an event loop; one
    // engine's repository per file is enough.
    QCoro::Task<void> fillImportFingerprints();

    // De-duplication.
    QFuture<ArchiveDedupPlan> planDuplicateArchives(QSet<QString> protectedIds);
    QFuture<ArchiveDedupResult> removeDuplicateArchives(ArchiveDedupPlan plan, QSet<QString> openIds);

    // Stored preferences and the drafts of the earlier layout.
    QFuture<void> rememberEditorWorkspace(Json workspace);
    // The stored workspace when it is an object of "version" 1; otherwise (also unreadable) none.
    QFuture<std::optional<Json>> editorWorkspace();
    // Remembered only when the archive exists.
    QFuture<void> rememberOpenedArchive(QString archiveId);
    QFuture<std::optional<ArchiveRecord>> lastOpenedArchive();
    // Sorted by identifier.
    QFuture<QStringList> listFavoritePresets();
    QFuture<std::vector<DraftRecord>> listDrafts();
    QFuture<void> discardSavedDraft(QString draftId);
    QFuture<std::optional<QString>> archiveForLegacyDraft(QString draftId);

    // The compact JSON text of the document, as stored and as compared on restore.
    static QString documentFingerprint(const Formation& document);

    class Core;

  private:
    explicit FormationRepository(RepositoryOptions options);

    template <typename Fn>
    auto submit(Fn fn) -> QFuture<std::invoke_result_t<Fn&, Core&>>;
    // As submit(); the job also gets a function that reports its progress value to the future.
    template <typename Fn>
    auto submitReporting(Fn fn)
        -> QFuture<std::invoke_result_t<Fn&, Core&, const std::function<void(int, int)>&>>;

    std::shared_ptr<Core> core_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace nuv
