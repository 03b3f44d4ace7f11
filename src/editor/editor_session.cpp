/*
 * Holds one open formation with its undo history and saves it to the repository as an archive.
 * Each accepted edit replaces document, fingerprint and name, raises the revision and, when
 * persistence is on, calls flush, which queues a snapshot and starts a step that works through the
 * queue. Revisions tell what still has to be saved, while fingerprints tell whether the content
 * differs. Sessions must be made through the factory methods, since saving needs a shared pointer
 * to the session.
 */
#include "editor/editor_session.h"

#include <qcoro/qcorofuture.h>
#include <QRegularExpression>
#include <algorithm>
#include <exception>

#include "domain/errors.h"

namespace nuv {

namespace {

QString fingerprintOf(const Formation& document) {
    return FormationRepository::documentFingerprint(document);
}

// The document as the formation reader reads it back from its own JSON object.
Formation readBack(const Formation& document) {
    return Formation::fromJson(document.toJson());
}

// Putting off the first save applies to a plain new document: no archive, revision 0, the default
// name and no content. It then reaches the repository only after an edit or a forced flush.
bool derivedDeferInitialSave(const EditorSessionOptions& options) {
    if (options.sourceArchiveId || options.revision != 0 ||
        options.name != QString::fromUtf16(kDefaultDocumentName)) {
        return false;
    }
    return !options.document || isEmptyDocument(*options.document);
}

// The default name, optionally with a full-width bracketed number or " (n)".
bool isBlankName(const QString& name) {
    // Matches 新建阵型, 新建阵型（2） and 新建阵型 (2), but not 新建阵型2, which counts as a name the user chose.
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("新建阵型(?:（\\d+）| \\(\\d+\\))?")));
    return pattern.match(name).hasMatch();
}

}  // namespace

bool isEmptyDocument(const Formation& document) {
    return fingerprintOf(document) == fingerprintOf(Formation());
}

// saving_ starts as a finished future, so it can be awaited before anything was flushed. Deferral
// is derived from the other options only when they leave it open.
EditorSession::EditorSession(std::shared_ptr<FormationRepository> repository, EditorSessionOptions options)
    : repository_(std::move(repository)),
      document_(options.document.value_or(Formation())),
      documentText_(fingerprintOf(document_)),
      name_(options.name),
      id_(options.id.value_or(newId())),
      archiveId_(options.sourceArchiveId),
      savedFingerprint_(options.savedFingerprint),
      readOnly_(options.readOnly),
      persistDraft_(options.persistDraft),
      revision_(options.revision),
      savedRevision_(options.revision),
      archived_(options.sourceArchiveId.has_value()),
      deferInitialSave_(options.deferInitialSave.value_or(derivedDeferInitialSave(options))),
      saving_(QtFuture::makeReadyFuture()) {}

EditorSession::~EditorSession() = default;

std::shared_ptr<EditorSession> EditorSession::make(std::shared_ptr<FormationRepository> repository,
                                                   EditorSessionOptions options,
                                                   std::optional<QString> legacyDraftId) {
    std::shared_ptr<EditorSession> session(new EditorSession(std::move(repository), std::move(options)));
    session->legacyDraftId_ = legacyDraftId;
    session->draftToDiscard_ = std::move(legacyDraftId);
    // Runs after construction because flush calls shared_from_this, which needs an owning shared
    // pointer, and after both draft ids are set because the first save step reads them.
    session->startInitialSave();
    return session;
}

std::shared_ptr<EditorSession> EditorSession::create(std::shared_ptr<FormationRepository> repository,
                                                     EditorSessionOptions options) {
    return make(std::move(repository), std::move(options), std::nullopt);
}

// The draft keeps its id and revision and is saved at once, even when empty. Passing its id to
// make lets the first save look for an archive already made from this draft, and has the draft
// discarded after a successful save.
std::shared_ptr<EditorSession> EditorSession::fromDraft(std::shared_ptr<FormationRepository> repository,
                                                        const DraftRecord& draft) {
    EditorSessionOptions options;
    options.document = readBack(draft.document());
    options.id = draft.id();
    options.name = draft.name();
    options.revision = draft.revision();
    options.deferInitialSave = false;
    return make(std::move(repository), std::move(options), draft.id());
}

// Chooses the last opened archive, else the first listed one that reads and has content or a name
// of its own, else the first that reads at all. With none of these it starts a new session.
QCoro::Task<std::shared_ptr<EditorSession>> EditorSession::resume(
    std::shared_ptr<FormationRepository> repository) {
    auto lastFuture = repository->lastOpenedArchive();
    std::optional<ArchiveRecord> archive = co_await lastFuture;
    if (!archive) {
        auto listFuture = repository->listArchives();
        const ArchiveListing listing = co_await listFuture;
        // Listed documents are decoded on demand; one that does not read as a formation is
        // passed over here.
        const auto touched =
            std::find_if(listing.archives.begin(), listing.archives.end(), [](const ArchiveRecord& a) {
                const std::optional<Formation> document = a.peekDocument();
                return document && !(isBlankName(a.name()) && isEmptyDocument(*document));
            });
        const auto readable =
            std::find_if(listing.archives.begin(), listing.archives.end(),
                         [](const ArchiveRecord& a) { return a.peekDocument().has_value(); });
        if (touched != listing.archives.end()) {
            archive = *touched;
        } else if (readable != listing.archives.end()) {
            archive = *readable;
        }
    }
    if (!archive) co_return create(std::move(repository));
    EditorSessionOptions options;
    options.document = archive->document();
    options.name = archive->name();
    options.id = archive->id();
    options.sourceArchiveId = archive->id();
    // Matches the session's own fingerprint, so startInitialSave reports the archive as saved
    // without writing it again.
    options.savedFingerprint = fingerprintOf(archive->document());
    co_return create(std::move(repository), std::move(options));
}

void EditorSession::startInitialSave() {
    if (!persistDraft_ || readOnly_ || deferInitialSave_) return;
    if (archived_ && savedFingerprint_ == documentText_) {
        status_ = QString::fromUtf16(kSessionSaved);
        return;
    }
    // Revision and saved revision are equal at the start; -1 lies below any starting revision from
    // 0 up, so flush sees something to save.
    savedRevision_ = -1;
    status_ = QString::fromUtf16(kSessionSaving);
    flush();
}

void EditorSession::setDocument(Formation document) {
    applyDocument(std::move(document));
}

void EditorSession::applyDocument(Formation document) {
    // documentText_ must always describe document_, and has to be computed before the document is
    // moved away.
    documentText_ = fingerprintOf(document);
    document_ = std::move(document);
}

// Returns false and leaves the session alone when it is read-only or when neither name nor content
// would change. A missing or blank name keeps the current one.
bool EditorSession::execute(const Formation& document, const std::optional<QString>& name) {
    const QString trimmed = name ? name->trimmed() : QString();
    const QString newName = trimmed.isEmpty() ? name_ : trimmed;
    if (readOnly_) return false;
    if (newName == name_ && fingerprintOf(document) == documentText_) return false;
    // The history and the session hold the form read back from JSON, so the document is the same
    // as one loaded from its own output.
    Formation next = readBack(document);
    undoStack_.push_back(EditCommand{document_, next, name_, newName});
    // The undone edits started from a state that this edit replaces, so they can no longer be
    // redone.
    redoStack_.clear();
    ++editCount_;
    applyDocument(std::move(next));
    name_ = newName;
    sessionChanged();
    return true;
}

void EditorSession::rename(const QString& name) {
    if (name.trimmed().isEmpty()) return;
    execute(document_, name);
}

void EditorSession::undo() {
    if (!canUndo()) return;
    // The command holds both states and just moves to the other stack. Undoing raises the revision
    // through sessionChanged, so the restored state is saved like a new edit.
    EditCommand command = std::move(undoStack_.back());
    undoStack_.pop_back();
    applyDocument(command.before);
    name_ = command.beforeName;
    redoStack_.push_back(std::move(command));
    sessionChanged();
}

void EditorSession::redo() {
    if (!canRedo()) return;
    EditCommand command = std::move(redoStack_.back());
    redoStack_.pop_back();
    applyDocument(command.after);
    name_ = command.afterName;
    undoStack_.push_back(std::move(command));
    sessionChanged();
}

// Deferral has to end and the revision has to rise before flush, which would otherwise return
// early or find nothing new to queue.
void EditorSession::sessionChanged() {
    deferInitialSave_ = false;
    ++revision_;
    saveError_.reset();
    status_ = QString::fromUtf16(kSessionSaving);
    if (persistDraft_) flush();
    notify();
}

void EditorSession::notify() {
    if (!disposed_) emit changed();
}

// Queues the current state and returns a future that finishes when this attempt ends, whether or
// not the save succeeded; saveError_ tells which. Without persistence, when read-only or while
// deferred without force, it returns the earlier future.
QFuture<void> EditorSession::flush(bool forceSave) {
    if (!persistDraft_ || readOnly_) return saving_;
    if (deferInitialSave_) {
        if (!forceSave) return saving_;
        deferInitialSave_ = false;
        savedRevision_ = -1;
        status_ = QString::fromUtf16(kSessionSaving);
    }
    // One revision is queued at most once. With revision 3 and saved revision 2, the first flush
    // adds a snapshot; a second flush before it is saved adds none, but still starts a step, which
    // retries a snapshot left by a failure.
    const bool queued = std::any_of(pending_.begin(), pending_.end(),
                                    [this](const Snapshot& s) { return s.revision == revision_; });
    if (savedRevision_ < revision_ && !queued) pending_.push_back(Snapshot{revision_, document_, name_});
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    saving_ = done->future();
    // Runs on by itself; the frame holds the session until the step has ended.
    QCoro::Task<void> detached = runStep(shared_from_this(), done);
    return saving_;
}

QCoro::Task<void> EditorSession::runStep(std::shared_ptr<EditorSession> self,
                                         std::shared_ptr<QPromise<void>> done) {
    try {
        auto step = self->saveQueue_.run([self] { return self->saveStep(); });
        co_await step;
    } catch (...) {
        // saveStep records its own failures; nothing else can reach here but is kept from the loop.
    }
    // Reached after an exception as well, so whoever awaits saving_ is not left waiting.
    done->finish();
}

// Saves snapshots oldest first and removes each one only after it is stored. A failure ends the
// step with the head still queued, so a later flush tries it again.
QCoro::Task<void> EditorSession::saveStep() {
    // The caller (runStep) holds the session for the whole step.
    while (!pending_.empty()) {
        try {
            // Taken as a copy because the queue can grow during the awaits and the front entry may
            // be replaced below.
            const Snapshot head = pending_.front();
            if (legacyDraftId_) {
                auto migratedFuture = repository_->archiveForLegacyDraft(*legacyDraftId_);
                const std::optional<QString> migrated = co_await migratedFuture;
                // Cleared after the lookup succeeded: if the lookup throws, the next step asks
                // again.
                legacyDraftId_.reset();
                if (migrated) {
                    auto listFuture = repository_->listArchives();
                    const ArchiveListing listing = co_await listFuture;
                    const auto found =
                        std::find_if(listing.archives.begin(), listing.archives.end(),
                                     [&](const ArchiveRecord& a) { return a.id() == *migrated; });
                    if (found == listing.archives.end()) throw StateError(QStringLiteral("来源存档已不存在"));
                    archiveId_ = found->id();
                    archived_ = true;
                    savedFingerprint_ = fingerprintOf(head.document);
                    if (name_ == head.name) name_ = found->name();
                    // The draft already has an archive, so the snapshot takes that archive's name
                    // and the loop starts over. With the draft id cleared and archived_ set, the
                    // next pass updates the archive instead of creating a second one. The
                    // session's own name follows only if it was not changed meanwhile.
                    pending_.front() = Snapshot{head.revision, head.document, found->name()};
                    continue;
                }
            }
            const bool wasLinked = archived_;
            SaveArchiveOptions options;
            options.note = QString();
            options.preserveMetadata = true;
            // A first save asks for a unique name; a linked session updates its archive by id.
            options.uniqueName = !wasLinked;
            if (wasLinked) options.updateId = archiveId_;
            auto saveFuture = repository_->saveArchive(head.document, id_, head.name, options);
            const ArchiveRecord stored = co_await saveFuture;
            // The repository may store a first save under another name. If "A" is stored as "A
            // (2)", waiting snapshots still called "A" take the new name, so that they do not
            // rename the archive back; those renamed by the user keep theirs. Index 0 is the
            // snapshot just stored.
            if (!wasLinked && stored.name() != head.name) {
                for (std::size_t i = 1; i < pending_.size(); ++i) {
                    if (pending_[i].name == head.name) pending_[i].name = stored.name();
                }
                if (name_ == head.name) name_ = stored.name();
            }
            archived_ = true;
            archiveId_ = stored.id();
            savedFingerprint_ = fingerprintOf(head.document);
            savedRevision_ = head.revision;
            // The draft goes only once its content is in an archive. If discarding fails, the id
            // is kept and the snapshot stays queued, so the retry updates the archive now linked
            // and discards again.
            if (draftToDiscard_) {
                auto discardFuture = repository_->discardSavedDraft(*draftToDiscard_);
                co_await discardFuture;
                draftToDiscard_.reset();
            }
            pending_.pop_front();
            saveError_.reset();
            // Edits made during the awaits keep the status at saving.
            const bool more = !pending_.empty() || revision_ != savedRevision_;
            status_ = QString::fromUtf16(more ? kSessionSaving : kSessionSaved);
            notify();
        } catch (...) {
            saveError_ = failureText(std::current_exception());
            status_ = QString::fromUtf16(kSessionSaveFailed);
            notify();
            co_return;
        }
    }
}

QCoro::Task<void> EditorSession::markArchived(QString archiveId, QString fingerprint,
                                              std::optional<QString> name) {
    auto self = shared_from_this();
    // A copy is awaited because a flush in the meantime replaces saving_.
    auto saving = saving_;
    co_await saving;
    // Snapshots are left here after a failed save or when edits arrived during the wait; changing
    // the link now would send them to another archive.
    if (!pending_.empty()) throw StateError(QStringLiteral("仍有未保存的修改，不能切换存档关联"));
    deferInitialSave_ = false;
    archiveId_ = archiveId;
    savedFingerprint_ = fingerprint;
    archived_ = true;
    if (name && !name->trimmed().isEmpty()) name_ = name->trimmed();
    savedRevision_ = revision_;
    saveError_.reset();
    status_ = QString::fromUtf16(kSessionSaved);
    // The archive holds other content than the session, so the saved revision drops to -1 to make
    // flush queue the current document for the new link.
    if (documentText_ != fingerprint) {
        savedRevision_ = -1;
        auto flushed = flush();
        co_await flushed;
    }
    notify();
}

// Replaces the session's content with the stored archive as one undoable edit. Unlike execute it
// does not flush: the content comes from the archive, so the raised revision is marked as saved
// straight away.
QCoro::Task<void> EditorSession::reloadSavedArchive(ArchiveRecord record) {
    auto self = shared_from_this();
    auto saving = saving_;
    co_await saving;
    if (!pending_.empty()) throw StateError(QStringLiteral("存在未保存的修改，不能替换当前存档"));
    if (archived_ && archiveId_ != record.id()) {
        throw ArgumentError(QStringLiteral("只能重新加载当前关联的存档"));
    }
    Formation next = readBack(record.document());
    undoStack_.push_back(EditCommand{document_, next, name_, record.name()});
    redoStack_.clear();
    ++editCount_;
    deferInitialSave_ = false;
    applyDocument(std::move(next));
    name_ = record.name();
    archiveId_ = record.id();
    savedFingerprint_ = documentText_;
    archived_ = true;
    // The session is now tied to this archive, so a later save must neither look up the draft's
    // archive nor discard the draft.
    legacyDraftId_.reset();
    draftToDiscard_.reset();
    ++revision_;
    savedRevision_ = revision_;
    saveError_.reset();
    status_ = QString::fromUtf16(kSessionSaved);
    notify();
}

// Silences the session without stopping its saving: a running step holds the session and still
// works through the queue.
void EditorSession::dispose() {
    disposed_ = true;
    disconnect(this, &EditorSession::changed, nullptr, nullptr);
}

}  // namespace nuv
