#pragma once

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "domain/archive_record.h"
#include "domain/formation.h"
#include "storage/formation_repository.h"
#include "storage/serial_queue.h"

namespace nuv {

// Save states of a session, shown translated by the tab strip and the editor window.
inline constexpr char16_t kSessionUnchanged[] = u"尚无修改";
inline constexpr char16_t kSessionSaving[] = u"保存中";
inline constexpr char16_t kSessionSaved[] = u"已保存";
inline constexpr char16_t kSessionSaveFailed[] = u"保存失败";

inline constexpr char16_t kDefaultDocumentName[] = u"新建阵型";

// One undo step.
struct EditCommand {
    Formation before;
    Formation after;
    QString beforeName;
    QString afterName;
};

// The named construction parameters of EditorSession. An absent document is a formation with all
// defaults; an absent id is a fresh identifier.
struct EditorSessionOptions {
    std::optional<Formation> document = std::nullopt;
    QString name = QString::fromUtf16(kDefaultDocumentName);
    std::optional<QString> id = std::nullopt;
    std::optional<QString> sourceArchiveId = std::nullopt;
    std::optional<QString> savedFingerprint = std::nullopt;
    bool readOnly = false;
    // False only for the toolbox's session, which never writes to its repository.
    bool persistDraft = true;
    qint64 revision = 0;
    // Absent: derived (a fresh untouched blank document is not written until it changes).
    std::optional<bool> deferInitialSave = std::nullopt;
};

// One open document of the editor: the formation being edited, its name, undo and redo, its link
// to an archive and the saving of every change into that archive. Each change queues a snapshot;
// save steps run one at a time and write the queued snapshots oldest first through
// FormationRepository::saveArchive. The first save of an unlinked session creates an archive under
// the session's id and links the session to it.
//
// Sessions are shared (the tabs, the editor page and running save steps hold them), hence made by
// create(); a running save step keeps its session alive until it ends and, once the session is
// disposed, notifies nobody. GUI thread only.
class EditorSession : public QObject, public std::enable_shared_from_this<EditorSession> {
    Q_OBJECT

  public:
    static std::shared_ptr<EditorSession> create(std::shared_ptr<FormationRepository> repository,
                                                 EditorSessionOptions options = {});
    // A session for a draft of the earlier database layout: its first save goes into the archive
    // the draft was migrated into (or a new one) and then removes the draft row.
    static std::shared_ptr<EditorSession> fromDraft(std::shared_ptr<FormationRepository> repository,
                                                    const DraftRecord& draft);
    // The session to show when no workspace is stored: the archive opened last, else the most
    // recently updated archive that is not an untouched blank, else the most recent one, else a
    // blank session.
    static QCoro::Task<std::shared_ptr<EditorSession>> resume(
        std::shared_ptr<FormationRepository> repository);

    ~EditorSession() override;

    const std::shared_ptr<FormationRepository>& repository() const noexcept { return repository_; }
    const Formation& document() const noexcept { return document_; }
    // The JSON text of the document; documents are compared by it.
    const QString& documentText() const noexcept { return documentText_; }
    const QString& name() const noexcept { return name_; }
    const QString& id() const noexcept { return id_; }
    const std::optional<QString>& archiveId() const noexcept { return archiveId_; }
    // Linked to an archive (from then on every save updates it).
    bool isLinked() const noexcept { return archived_; }
    const std::optional<QString>& savedFingerprint() const noexcept { return savedFingerprint_; }
    bool readOnly() const noexcept { return readOnly_; }
    bool persistDraft() const noexcept { return persistDraft_; }
    const QString& status() const noexcept { return status_; }
    const std::optional<QString>& saveError() const noexcept { return saveError_; }
    qint64 revision() const noexcept { return revision_; }
    qint64 savedRevision() const noexcept { return savedRevision_; }
    // Raised by execute and reloadSavedArchive only, never by undo or redo.
    qint64 editCount() const noexcept { return editCount_; }
    const std::vector<EditCommand>& undoStack() const noexcept { return undoStack_; }
    const std::vector<EditCommand>& redoStack() const noexcept { return redoStack_; }
    bool isDisposed() const noexcept { return disposed_; }

    // The formation file the document was last read from or written to; carried, not used.
    const std::optional<QString>& filePath() const noexcept { return filePath_; }
    const std::optional<QString>& fileFormat() const noexcept { return fileFormat_; }
    const std::optional<QString>& lastFileBackup() const noexcept { return lastFileBackup_; }
    void setFilePath(std::optional<QString> path) { filePath_ = std::move(path); }
    void setFileFormat(std::optional<QString> format) { fileFormat_ = std::move(format); }
    void setLastFileBackup(std::optional<QString> path) { lastFileBackup_ = std::move(path); }

    // Direct writes without an undo step, a save or a notification: the toolbox takes the main
    // window's state over into its own non-saving session this way.
    void setDocument(Formation document);
    void setName(QString name) { name_ = std::move(name); }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Makes `document` the document as one undo step, renamed to `name` when that is not blank.
    // False when read-only or nothing changes. Throws the formation reader's error when the
    // document does not read back.
    bool execute(const Formation& document, const std::optional<QString>& name = std::nullopt);
    void rename(const QString& name);
    bool canUndo() const noexcept { return !readOnly_ && !undoStack_.empty(); }
    bool canRedo() const noexcept { return !readOnly_ && !redoStack_.empty(); }
    void undo();
    void redo();

    // Queues the current revision and completes when every queued save step has ended. Never
    // fails: look at saveError() afterwards. A deferred blank is written only with `forceSave`.
    QFuture<void> flush(bool forceSave = false);
    // Links the session to an archive the caller has just written. StateError while snapshots
    // are still queued.
    QCoro::Task<void> markArchived(QString archiveId, QString fingerprint,
                                   std::optional<QString> name = std::nullopt);
    // Replaces the document by the linked archive's content as one undo step, without saving.
    QCoro::Task<void> reloadSavedArchive(ArchiveRecord record);

    void dispose();

  signals:
    // The document, name or save state changed.
    void changed();

  private:
    struct Snapshot {
        qint64 revision;
        Formation document;
        QString name;
    };

    EditorSession(std::shared_ptr<FormationRepository> repository, EditorSessionOptions options);
    static std::shared_ptr<EditorSession> make(std::shared_ptr<FormationRepository> repository,
                                               EditorSessionOptions options,
                                               std::optional<QString> legacyDraftId);
    void startInitialSave();
    void applyDocument(Formation document);
    void sessionChanged();
    void notify();
    static QCoro::Task<void> runStep(std::shared_ptr<EditorSession> self,
                                     std::shared_ptr<QPromise<void>> done);
    QCoro::Task<void> saveStep();

    std::shared_ptr<FormationRepository> repository_;
    Formation document_;
    QString documentText_;
    QString name_;
    QString id_;
    std::optional<QString> archiveId_;
    std::optional<QString> savedFingerprint_;
    bool readOnly_ = false;
    bool persistDraft_ = true;
    std::optional<QString> filePath_;
    std::optional<QString> fileFormat_;
    std::optional<QString> lastFileBackup_;
    QString status_ = QString::fromUtf16(kSessionUnchanged);
    std::optional<QString> saveError_;
    qint64 revision_ = 0;
    qint64 savedRevision_ = 0;
    qint64 editCount_ = 0;
    std::vector<EditCommand> undoStack_;
    std::vector<EditCommand> redoStack_;

    bool archived_ = false;
    bool deferInitialSave_ = false;
    std::optional<QString> legacyDraftId_;
    std::optional<QString> draftToDiscard_;
    // Oldest first; the head stays queued while it is written, and after a failure.
    std::deque<Snapshot> pending_;
    SerialQueue saveQueue_;
    // Completes when the last chained save step has ended.
    QFuture<void> saving_;
    bool disposed_ = false;
};

using EditorSessionPtr = std::shared_ptr<EditorSession>;

// True for the document every new formation starts as (compared by JSON text).
bool isEmptyDocument(const Formation& document);

}  // namespace nuv
