/*
 * Turns repository calls into jobs on a private one-thread pool and hands back futures, so that
 * the storage work in Core runs off the caller's thread and one job at a time. submit() carries
 * the calls, and submitReporting() does the same for a job that tells its progress. Opening is
 * itself the first job, queued by startOpening() and awaited by finishOpening(). The fingerprint
 * fill is a coroutine that queues one small step after another between the other jobs, and the
 * destructor waits for the queue to empty.
 */
#include "storage/formation_repository.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <QDebug>
#include <QPromise>
#include <QThreadPool>
#include <chrono>

#include "domain/errors.h"
#include "storage/repository_core.h"

namespace nuv {

using namespace repo;

// Adds up the duplicates of the groups: two groups with 2 and 1 duplicates give 3, a plan without
// groups 0.
int ArchiveDedupPlan::removableCount() const noexcept {
    int count = 0;
    for (const auto& group : groups_) count += static_cast<int>(group.duplicates().size());
    return count;
}

// Makes the core and the thread but opens nothing: startOpening() queues core.open() as the first
// job, so that later calls run after it.
FormationRepository::FormationRepository(RepositoryOptions options)
    : core_(std::make_shared<Core>(std::move(options))), pool_(std::make_unique<QThreadPool>()) {
    // One thread that never expires: the connection's jobs run strictly one after another, in the
    // order queued (equal priorities keep their order in the pool's queue).
    pool_->setMaxThreadCount(1);
    pool_->setExpiryTimeout(-1);
}

FormationRepository::~FormationRepository() {
    // Set before finishFill() is queued, so that it already holds when that job runs.
    core_->closing = true;
    // Behind the jobs already queued: the background fill keeps what it digested.
    pool_->start([core = core_] { core->finishFill(); });
    // Blocks until the queued jobs have run. The tasks hold the core and not the repository, so
    // their end does not start this destructor on the pool's own thread, where it would wait for
    // itself.
    pool_->waitForDone();
}

// The promise is fulfilled by a plain pool task, not by QtConcurrent::run: a future made by
// QtConcurrent carries its runnable, and waiting on it (result(), waitForFinished()) takes a job
// that has not started off the pool and runs it on the waiting thread, so that the connection
// would be used from two threads at once, inside another job's transaction and out of order.
template <typename Fn>
auto FormationRepository::submit(Fn fn) -> QFuture<std::invoke_result_t<Fn&, Core&>> {
    using Result = std::invoke_result_t<Fn&, Core&>;
    // Shared because QPromise can only be moved, while the task that captures it must be copyable.
    auto promise = std::make_shared<QPromise<Result>>();
    // Started when queued, as QtConcurrent does: a future that was never started counts as done.
    promise->start();
    QFuture<Result> future = promise->future();
    // std::function needs a copyable callable; the job itself is moved once, into shared state.
    auto job = std::make_shared<Fn>(std::move(fn));
    // Counts the jobs that wait, not the one that runs: it goes up before start(), or the pool
    // could lower it first, and down as the job begins. One save queued while a fill step runs
    // makes it 1.
    ++core_->queuedJobs;
    pool_->start([promise, job, core = core_] {
        --core->queuedJobs;
        try {
            if constexpr (std::is_void_v<Result>) {
                (*job)(*core);
            } else {
                promise->addResult((*job)(*core));
            }
        } catch (...) {
            // An exception must not leave the pool's task; stored here, it is thrown again where
            // the future's result is taken or awaited.
            promise->setException(std::current_exception());
        }
        // Comes last, once the result or the exception is stored, since it wakes those who wait
        // for the future.
        promise->finish();
    });
    return future;
}

// Works as submit() does, but the job also gets a function for its progress and must return a
// value, since there is no branch for void.
template <typename Fn>
auto FormationRepository::submitReporting(Fn fn)
    -> QFuture<std::invoke_result_t<Fn&, Core&, const std::function<void(int, int)>&>> {
    using Report = std::function<void(int, int)>;
    using Result = std::invoke_result_t<Fn&, Core&, const Report&>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    auto job = std::make_shared<Fn>(std::move(fn));
    ++core_->queuedJobs;
    pool_->start([promise, job, core = core_] {
        --core->queuedJobs;
        // Holds the promise by reference, so a job may call it while it runs but must not keep it.
        const Report report = [&promise](int done, int total) {
            // The range goes first because QPromise ignores a value outside it: report(3, 10) sets
            // 0 to 10, then 3.
            promise->setProgressRange(0, total);
            promise->setProgressValue(done);
        };
        try {
            promise->addResult((*job)(*core, report));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QCoro::Task<std::shared_ptr<FormationRepository>> FormationRepository::open(QString path,
                                                                            RepositoryOptions options) {
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice when the
    // awaited operation throws.
    QCoro::Task<std::shared_ptr<FormationRepository>> finishing =
        finishOpening(startOpening(std::move(path), std::move(options)));
    co_return co_await std::move(finishing);
}

// Queues the opening at once and returns without waiting, so the caller can do other work before
// finishOpening() awaits it.
FormationRepository::PendingOpening FormationRepository::startOpening(QString path, RepositoryOptions options) {
    // Read here because options is moved into the constructor next.
    const bool readOnly = options.readOnly;
    // Owned by a shared_ptr from the start: fillImportFingerprints() depends on one for
    // weak_from_this().
    std::shared_ptr<FormationRepository> repository(new FormationRepository(std::move(options)));
    // Copies the path, since PendingOpening takes the original below.
    auto job = [path, readOnly](Core& core) { core.open(path, readOnly); };
    QFuture<void> opened = repository->submit(std::move(job));
    return PendingOpening{std::move(path), std::move(repository), std::move(opened)};
}

QCoro::Task<std::shared_ptr<FormationRepository>> FormationRepository::finishOpening(PendingOpening opening) {
    QFuture<void> opened = opening.opened;
    // Throws what core.open() threw; the caller then gets no repository.
    co_await opened;
    co_return std::move(opening.repository);
}

// The fingerprint is the document's JSON text itself, not a digest of it, so it grows with the
// document.
QString FormationRepository::documentFingerprint(const Formation& document) {
    return jsonTextOf(document.toJson());
}

// The arguments move into the job, which runs on its own time after this call has queued it; the
// references the core receives point into that job and hold until it ends.
QFuture<ArchiveRecord> FormationRepository::saveArchive(Formation document, QString id, QString name,
                                                        SaveArchiveOptions options) {
    return submit(
        [document = std::move(document), id = std::move(id), name = std::move(name),
         options = std::move(options)](Core& core) { return core.saveArchive(document, id, name, options); });
}

QFuture<ArchiveListing> FormationRepository::listArchives() {
    return submit([](Core& core) { return core.listArchives(false); });
}

// The same core call as in listArchives(), told apart by the flag alone.
QFuture<ArchiveListing> FormationRepository::listArchiveHeads() {
    return submit([](Core& core) { return core.listArchives(true); });
}

QFuture<std::optional<ArchiveRecord>> FormationRepository::archiveById(QString id) {
    return submit([id = std::move(id)](Core& core) { return core.archiveById(id); });
}

QFuture<std::vector<std::optional<ArchiveRecord>>> FormationRepository::listArchivesById(QStringList ids) {
    return submit([ids = std::move(ids)](Core& core) { return core.listArchivesById(ids); });
}

QFuture<ArchiveListingStamp> FormationRepository::listingStamp() {
    return submit([](Core& core) { return core.listingStamp(); });
}

// The predicate travels to the pool's thread with the job, so it must not touch what belongs to
// the calling thread alone.
QFuture<std::optional<ArchiveRecord>> FormationRepository::latestArchive(
    std::function<bool(const ArchiveRecord&)> preferred) {
    return submit([preferred = std::move(preferred)](Core& core) { return core.latestArchive(preferred); });
}

QFuture<void> FormationRepository::deleteArchive(QString id) {
    return deleteArchives(QStringList{std::move(id)});
}

QFuture<void> FormationRepository::deleteArchives(QStringList ids) {
    // The list a, b, a becomes a, b. An empty list queues nothing and returns a future that is
    // already finished.
    ids.removeDuplicates();
    if (ids.isEmpty()) return QtFuture::makeReadyFuture();
    return submit([ids = std::move(ids)](Core& core) { core.deleteArchives(ids); });
}

QFuture<std::vector<ArchiveVersion>> FormationRepository::listVersions(QString archiveId) {
    return submit([archiveId = std::move(archiveId)](Core& core) { return core.listVersions(archiveId); });
}

QFuture<ArchiveRecord> FormationRepository::restoreArchiveVersion(QString archiveId,
                                                                  QString expectedFingerprint,
                                                                  QString expectedName, QString versionId) {
    // Copies the four strings: references to the parameters could dangle by the time the job runs.
    return submit([=](Core& core) {
        return core.restoreArchiveVersion(archiveId, expectedFingerprint, expectedName, versionId);
    });
}

QFuture<QString> FormationRepository::uniqueDocumentName(QString name, QSet<QString> reservedNames) {
    return submit([name = std::move(name), reserved = std::move(reservedNames)](Core& core) {
        return core.uniqueDocumentName(name, reserved);
    });
}

QFuture<void> FormationRepository::updateArchiveMetadata(QString id, bool favorite) {
    return submit([id = std::move(id), favorite](Core& core) { core.updateArchiveMetadata(id, favorite); });
}

// Goes through submitReporting(), so the future carries the progress as well as the final counts.
QFuture<ArchiveImportCounts> FormationRepository::importArchives(QList<ArchiveBundleEntry> entries) {
    return submitReporting([entries = std::move(entries)](Core& core, const std::function<void(int, int)>& report) {
        return core.importArchives(entries, report);
    });
}

QFuture<bool> FormationRepository::hasImportFingerprint(Formation document) {
    return submit([document = std::move(document)](Core& core) { return core.hasImportFingerprint(document); });
}

namespace {

// Holds the repository only while it queues a step, never across an await: closing it ends the
// fill after the step that runs.
QCoro::Task<void> fillFingerprints(std::weak_ptr<FormationRepository> weak,
                                   std::function<QFuture<FormationRepository::Core::FillStep>(
                                       FormationRepository&)> step,
                                   int retryMs) {
    using Step = FormationRepository::Core::FillStep;
    // Each turn queues one step and awaits it, so jobs queued during a step run before the next
    // one: with a save queued meanwhile the order is step, save, step.
    for (;;) {
        QFuture<Step> running;
        {
            // An empty pointer means that the repository is gone, which ends the fill without an
            // error.
            const std::shared_ptr<FormationRepository> repository = weak.lock();
            if (!repository) co_return;
            running = step(*repository);
        }
        Step done = Step::Done;
        try {
            done = co_await running;
        } catch (const std::exception& error) {
            // Kept digests only spare an import work; the import takes any missing ones itself.
            qWarning().noquote() << "import fingerprints not filled:" << failureText(error);
            // The failure is logged and does not reach whoever awaits the fill.
            co_return;
        }
        if (done == Step::Done) co_return;
        if (done == Step::Busy) {
            // A timer keeps the thread free, and the repository is not held, so it may close
            // during the wait. An outcome other than Done or Busy queues the next step at once.
            auto waiting = QCoro::sleepFor(std::chrono::milliseconds(retryMs));
            co_await waiting;
        }
    }
}

}  // namespace

// Needs a repository owned by a shared_ptr: otherwise weak_from_this() is empty and the fill ends
// before its first step.
QCoro::Task<void> FormationRepository::fillImportFingerprints() {
    return fillFingerprints(
        weak_from_this(),
        [](FormationRepository& repository) {
            return repository.submit([](Core& core) { return core.fillFingerprintStep(); });
        },
        core_->fillRetryMs);
}

QFuture<ArchiveDedupPlan> FormationRepository::planDuplicateArchives(QSet<QString> protectedIds) {
    return submit([protectedIds = std::move(protectedIds)](Core& core) {
        // The plan takes along the core's owner mark and the row and version fingerprints, which
        // removeDuplicateArchives() hands back to the core.
        auto parts = core.planDuplicates(protectedIds);
        return ArchiveDedupPlan(std::move(parts.groups), core.owner, std::move(parts.rows),
                                std::move(parts.versions));
    });
}

QFuture<ArchiveDedupResult> FormationRepository::removeDuplicateArchives(ArchiveDedupPlan plan,
                                                                         QSet<QString> openIds) {
    return submit([plan = std::move(plan), openIds = std::move(openIds)](Core& core) {
        // Thrown inside the job, so the refusal arrives through the future, and before the core is
        // asked to remove anything.
        if (plan.owner_ != core.owner) throw StateError(QStringLiteral("去重计划属于其他存档库，请重新检查"));
        return ArchiveDedupResult{
            core.removeDuplicates(plan.groups_, plan.rowFingerprints_, plan.versionFingerprints_, openIds)};
    });
}

// Jobs run in the order queued, so an editorWorkspace() called after this one reads once this
// write is over.
QFuture<void> FormationRepository::rememberEditorWorkspace(Json workspace) {
    return submit(
        [workspace = std::move(workspace)](Core& core) { core.rememberEditorWorkspace(workspace); });
}

QFuture<std::optional<Json>> FormationRepository::editorWorkspace() {
    return submit([](Core& core) { return core.editorWorkspace(); });
}

QFuture<void> FormationRepository::rememberOpenedArchive(QString archiveId) {
    return submit([id = std::move(archiveId)](Core& core) { core.rememberOpenedArchive(id); });
}

QFuture<std::optional<ArchiveRecord>> FormationRepository::lastOpenedArchive() {
    return submit([](Core& core) { return core.lastOpenedArchive(); });
}

QFuture<QStringList> FormationRepository::listFavoritePresets() {
    return submit([](Core& core) { return core.listFavoritePresets(); });
}

QFuture<std::vector<DraftRecord>> FormationRepository::listDrafts() {
    return submit([](Core& core) { return core.listDrafts(); });
}

// A void job stores no result; its future tells only that it finished or what it threw.
QFuture<void> FormationRepository::discardSavedDraft(QString draftId) {
    return submit([id = std::move(draftId)](Core& core) { core.discardSavedDraft(id); });
}

// An empty optional is an ordinary result here; a failure arrives as an exception instead.
QFuture<std::optional<QString>> FormationRepository::archiveForLegacyDraft(QString draftId) {
    return submit([id = std::move(draftId)](Core& core) { return core.archiveForLegacyDraft(id); });
}

}  // namespace nuv
