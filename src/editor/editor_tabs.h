#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "domain/json.h"
#include "editor/editor_session.h"
#include "storage/formation_repository.h"
#include "storage/serial_queue.h"

namespace nuv {

// The main window's tabs over one repository. Each tab has a history of sessions like a browser
// tab (opening a document in the same tab appends it; back and forward move along it), and undo
// and redo run through that history across session boundaries. Every tab operation is one job of
// a serial queue: jobs never overlap, a failed job sets lastError and does not block the next.
// Before any switch the tab-switch guard (installed by the editor workspace) is asked. The list
// of open tabs is stored in the repository as the workspace and restored at the next start.
//
// Shared like the sessions (create()/restore()): a running job keeps the controller alive, and
// after dispose() every job fails with "标签页已关闭". The controller owns and disposes every
// session it holds. GUI thread only.
class EditorTabsController : public QObject, public std::enable_shared_from_this<EditorTabsController> {
    Q_OBJECT

  public:
    // Yields true when the page may let go of its document.
    using SwitchGuard = std::function<QCoro::Task<bool>()>;

    // ArgumentError "标签页必须使用同一个存档库" when `first` uses another repository.
    static std::shared_ptr<EditorTabsController> create(std::shared_ptr<FormationRepository> repository,
                                                        EditorSessionPtr first);
    // The tabs of the stored workspace; without one, the tab of EditorSession::resume.
    static QCoro::Task<std::shared_ptr<EditorTabsController>> restore(
        std::shared_ptr<FormationRepository> repository);

    ~EditorTabsController() override;

    const std::shared_ptr<FormationRepository>& repository() const noexcept { return repository_; }
    // The current session of each tab, in tab order.
    std::vector<EditorSessionPtr> sessions() const;
    // Every session of every history in tab and history order, then the retired ones; each once.
    std::vector<EditorSessionPtr> allSessions() const;
    EditorSessionPtr activeSession() const;
    int active() const noexcept { return active_; }
    bool busy() const noexcept { return busy_; }
    const std::optional<QString>& lastError() const noexcept { return lastError_; }
    bool isDisposed() const noexcept { return disposed_; }
    // The active tab's history length and position in it.
    int historyLength() const;
    int historyIndex() const;

    void setTabSwitchGuard(SwitchGuard guard) { tabSwitchGuard_ = std::move(guard); }
    void clearTabSwitchGuard() { tabSwitchGuard_ = nullptr; }
    bool hasTabSwitchGuard() const noexcept { return static_cast<bool>(tabSwitchGuard_); }

    // Shows `session` (in a new tab with `newTab`, else in the active tab's history), or switches
    // to a tab that already shows the same document. The controller takes the session over once
    // it adds it to a tab or disposes it in favour of a match; when open fails the caller still
    // owns it, unless allSessions() holds it (the workspace write at the end can fail after the
    // session was added).
    QCoro::Task<void> open(EditorSessionPtr session, bool forceNavigation = false, bool newTab = false);
    // A range error (ArgumentError) without a job for an index outside the tabs.
    QCoro::Task<void> activate(int index);
    QCoro::Task<void> close(int index);
    QCoro::Task<void> newBlank();
    QCoro::Task<void> goBack();
    QCoro::Task<void> goForward();
    QCoro::Task<void> undo();
    QCoro::Task<void> redo();
    bool canUndo() const;
    bool canRedo() const;
    bool canGoForward() const;
    // True when every session saved; otherwise lastError holds the failures, one a line.
    QCoro::Task<bool> flushAll();
    // Drops every session whose id or linked archive is one of `ids`.
    QCoro::Task<void> removeArchive(QString id);
    QCoro::Task<void> removeArchives(QSet<QString> ids);

    void dispose();

    // The stored form of the current tabs.
    Json workspaceJson() const;

  signals:
    // At the start and end of every tab operation and after every session change.
    void changed();

  private:
    struct Tab {
        std::vector<EditorSessionPtr> history;
        int index = 0;
        // Per history entry: the undo stack length when the entry was entered (undo inside the
        // session stops there) / when it was last edited or left (redo stops there).
        std::vector<int> floor;
        std::vector<int> ceiling;
        const EditorSessionPtr& current() const { return history[static_cast<std::size_t>(index)]; }
    };
    using Job = std::function<QCoro::Task<void>()>;
    using Self = std::shared_ptr<EditorTabsController>;

    explicit EditorTabsController(std::shared_ptr<FormationRepository> repository);

    QCoro::Task<void> serial(Job job);
    static QCoro::Task<void> runJob(Self self, Job job);
    QCoro::Task<void> prepareSwitch();
    QCoro::Task<void> flushSession(EditorSessionPtr session);
    QCoro::Task<void> appendHistory(EditorSessionPtr session);
    QCoro::Task<void> rememberActive();
    QCoro::Task<void> flushRetired();
    QCoro::Task<void> navigate(int step);

    QCoro::Task<void> openJob(Self self, EditorSessionPtr session, bool forceNavigation, bool newTab);
    QCoro::Task<void> activateJob(Self self, EditorSessionPtr session);
    QCoro::Task<void> closeJob(Self self, EditorSessionPtr session);
    QCoro::Task<void> newBlankJob(Self self);
    QCoro::Task<void> undoJob(Self self);
    QCoro::Task<void> redoJob(Self self);
    QCoro::Task<void> flushAllJob(Self self);
    QCoro::Task<void> removeJob(Self self, QSet<QString> ids);
    QCoro::Task<void> flushEach(Self self, std::vector<EditorSessionPtr> sessions);
    static QCoro::Task<void> scheduleRemember(Self self);
    static QCoro::Task<void> scheduleRetiredFlush(Self self);

    void adopt(EditorSessionPtr session);
    void listen(const EditorSessionPtr& session);
    void release(const EditorSessionPtr& session);
    void sessionChanged();
    void notify();
    bool inAnyHistory(const EditorSession* session) const;
    int tabOfCurrent(const EditorSession* session) const;
    QString blankName() const;
    EditorSessionPtr makeBlank() const;
    void moveTab(Tab& tab, int index);

    std::shared_ptr<FormationRepository> repository_;
    std::vector<Tab> tabs_;
    QHash<const EditorSession*, qint64> seenEdits_;
    // In the order they were cut out.
    std::vector<EditorSessionPtr> retired_;
    int active_ = 0;
    bool busy_ = false;
    std::optional<QString> lastError_;
    SwitchGuard tabSwitchGuard_;
    SerialQueue queue_;
    bool disposed_ = false;
    bool flushingRetired_ = false;
    bool rememberScheduled_ = false;
    std::optional<QString> lastRememberedArchive_;
    std::optional<QString> lastWorkspaceJson_;
};

using EditorTabsPtr = std::shared_ptr<EditorTabsController>;

}  // namespace nuv
