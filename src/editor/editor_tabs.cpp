/*
 * Manages the open tabs, each a browser-like history of sessions with one current entry.
 * Operations such as open, close and undo wrap their work in serial, so jobs run one after another
 * and runJob can mark the controller busy, store the workspace after a success and keep the error
 * of a failure. Before they switch, jobs ask the switch guard and flush what they leave; edits can
 * arrive during those awaits, so tab positions are then read again. sessionChanged cuts the
 * forward history on an edit, and the sessions cut off wait in retired_ until they are written and
 * disposed.
 */
#include "editor/editor_tabs.h"

#include <qcoro/qcorofuture.h>
#include <QStringList>
#include <algorithm>
#include <exception>

#include "domain/errors.h"

namespace nuv {

namespace {

QString closedText() {
    return QStringLiteral("标签页已关闭");
}

// A coroutine, so the error reaches whoever awaits the task and does not escape from the call
// itself. The co_return is never reached, but without it this would be an ordinary function that
// throws at once.
QCoro::Task<void> failWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

QCoro::Task<void> ignoreFailure(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        // The caller asked for the work, not for its outcome.
    }
}

int undoLength(const EditorSession& session) {
    return static_cast<int>(session.undoStack().size());
}

void appendOnce(std::vector<EditorSessionPtr>& list, const EditorSessionPtr& session) {
    if (std::find(list.begin(), list.end(), session) == list.end()) list.push_back(session);
}

// A history may hold a session more than once, as openJob can append an earlier entry again. The
// first place counts: from index 1 of a, b, a, b the result is b, a.
std::vector<EditorSessionPtr> uniqueSessions(const std::vector<EditorSessionPtr>& history,
                                             std::size_t from = 0) {
    std::vector<EditorSessionPtr> result;
    for (std::size_t i = from; i < history.size(); ++i) appendOnce(result, history[i]);
    return result;
}

// A member of a stored tab entry that must be a text when present.
std::optional<QString> optionalText(const Json& entry, const char* key) {
    const Json* value = jsonOptional(entry, key);
    if (!value) return std::nullopt;
    return jsonText(*value, key);
}

}  // namespace

EditorTabsController::EditorTabsController(std::shared_ptr<FormationRepository> repository)
    : repository_(std::move(repository)) {}

EditorTabsController::~EditorTabsController() {
    if (!disposed_) dispose();
}

std::shared_ptr<EditorTabsController> EditorTabsController::create(
    std::shared_ptr<FormationRepository> repository, EditorSessionPtr first) {
    if (!first || first->repository() != repository) {
        throw ArgumentError(QStringLiteral("标签页必须使用同一个存档库"));
    }
    std::shared_ptr<EditorTabsController> controller(new EditorTabsController(std::move(repository)));
    controller->adopt(first);
    Self self = controller;
    // The first save runs detached and create does not wait for it. A failure is dropped here, but
    // runJob keeps it in lastError_.
    QCoro::Task<void> detached =
        ignoreFailure(controller->serial([self, first] { return self->flushSession(first); }));
    return controller;
}

QCoro::Task<std::shared_ptr<EditorTabsController>> EditorTabsController::restore(
    std::shared_ptr<FormationRepository> repository) {
    auto workspaceFuture = repository->editorWorkspace();
    const std::optional<Json> workspace = co_await workspaceFuture;
    const Json* tabs = workspace ? jsonOptional(*workspace, "tabs") : nullptr;
    // Without a stored list of tabs, resume picks the session to start with. A stored but empty
    // list takes the other path and ends with one blank tab.
    if (!tabs || !tabs->is_array()) {
        auto resumed = EditorSession::resume(repository);
        EditorSessionPtr first = co_await resumed;
        co_return create(std::move(repository), std::move(first));
    }
    const Json* storedActive = jsonOptional(*workspace, "active");
    std::optional<std::int64_t> activeEntry;
    if (storedActive && storedActive->is_number_integer()) activeEntry = storedActive->get<std::int64_t>();

    std::vector<EditorSessionPtr> sessions;
    int found = -1;
    try {
        std::int64_t index = -1;
        for (const Json& entry : *tabs) {
            // index counts stored entries, skipped ones too, as the stored active number refers to
            // those. With active 2 and entry 0 unreadable, entry 2 becomes session 1 and found is
            // 1.
            ++index;
            EditorSessionOptions options;
            std::optional<QString> archiveId;
            std::optional<QString> filePath, fileFormat, lastFileBackup;
            try {
                // An entry that can't be read costs that one tab: these three error types skip it.
                // Other errors, such as a failing repository call, abandon the restore.
                jsonObject(entry, "tab");
                const Json* readOnly = jsonOptional(entry, "readOnly");
                options.readOnly = readOnly && jsonBool(*readOnly, "readOnly");
                archiveId = optionalText(entry, "archiveId");
                if (!archiveId) {
                    options.document = Formation::fromJson(jsonRequired(entry, "document"));
                    options.id = optionalText(entry, "id").value_or(newId());
                    options.name =
                        optionalText(entry, "name").value_or(QString::fromUtf16(kDefaultDocumentName));
                    options.persistDraft = !options.readOnly;
                }
                filePath = optionalText(entry, "filePath");
                fileFormat = optionalText(entry, "fileFormat");
                lastFileBackup = optionalText(entry, "lastFileBackup");
            } catch (const FormatError&) {
                continue;
            } catch (const TypeError&) {
                continue;
            } catch (const ArgumentError&) {
                continue;
            }
            if (archiveId) {
                auto recordFuture = repository->archiveById(*archiveId);
                const std::optional<ArchiveRecord> record = co_await recordFuture;
                // The archive no longer exists, so the tab goes too. For a linked tab the name and
                // content come from the archive, not from the entry.
                if (!record) continue;
                options.id = record->id();
                options.sourceArchiveId = record->id();
                options.document = record->document();
                options.name = record->name();
                options.savedFingerprint = FormationRepository::documentFingerprint(record->document());
            }
            EditorSessionPtr session = EditorSession::create(repository, std::move(options));
            session->setFilePath(filePath);
            session->setFileFormat(fileFormat);
            session->setLastFileBackup(lastFileBackup);
            if (activeEntry == index) found = static_cast<int>(sessions.size());
            sessions.push_back(std::move(session));
        }
    } catch (...) {
        for (const EditorSessionPtr& session : sessions) session->dispose();
        throw;
    }
    if (sessions.empty()) sessions.push_back(EditorSession::create(repository));

    std::shared_ptr<EditorTabsController> controller(new EditorTabsController(repository));
    for (const EditorSessionPtr& session : sessions) controller->adopt(session);
    // found is still -1 when the active entry was skipped or not stored; the clamp then picks the
    // first tab.
    controller->active_ = std::clamp(found, 0, static_cast<int>(sessions.size()) - 1);
    Self self = controller;
    auto flushed = controller->serial([self, sessions] { return self->flushEach(self, sessions); });
    try {
        co_await flushed;
    } catch (...) {
        // Each session shows its own save failure.
    }
    co_return controller;
}

std::vector<EditorSessionPtr> EditorTabsController::sessions() const {
    std::vector<EditorSessionPtr> result;
    result.reserve(tabs_.size());
    for (const Tab& tab : tabs_) result.push_back(tab.current());
    return result;
}

std::vector<EditorSessionPtr> EditorTabsController::allSessions() const {
    std::vector<EditorSessionPtr> result;
    for (const Tab& tab : tabs_) {
        for (const EditorSessionPtr& session : tab.history) appendOnce(result, session);
    }
    // Retired sessions belong here too: they have left the histories but may still have changes to
    // write.
    for (const EditorSessionPtr& session : retired_) appendOnce(result, session);
    return result;
}

EditorSessionPtr EditorTabsController::activeSession() const {
    if (tabs_.empty()) return nullptr;
    return tabs_[static_cast<std::size_t>(active_)].current();
}

int EditorTabsController::historyLength() const {
    return tabs_.empty() ? 0 : static_cast<int>(tabs_[static_cast<std::size_t>(active_)].history.size());
}

int EditorTabsController::historyIndex() const {
    return tabs_.empty() ? 0 : tabs_[static_cast<std::size_t>(active_)].index;
}

// ---- Jobs -------------------------------------------------------------------------------------

QCoro::Task<void> EditorTabsController::serial(Job job) {
    // self goes into the queued closure, so the controller lives until the job has run. runJob
    // takes the job by value, which keeps the closure's captures alive while the job is suspended.
    Self self = shared_from_this();
    return queue_.run([self, job = std::move(job)] { return runJob(self, job); });
}

QCoro::Task<void> EditorTabsController::runJob(Self self, Job job) {
    if (self->disposed_) throw StateError(closedText());
    self->busy_ = true;
    self->lastError_.reset();
    self->notify();
    std::exception_ptr failure;
    try {
        auto running = job();
        co_await running;
        // Remembering comes after a successful job and is part of it: if it fails, the job fails.
        auto remembering = self->rememberActive();
        co_await remembering;
    } catch (...) {
        failure = std::current_exception();
    }
    // The error waits in failure until the state is settled: at this notify listeners see busy_
    // off and lastError_ set, and the awaiting caller gets the exception afterwards.
    if (failure) self->lastError_ = failureText(failure);
    self->busy_ = false;
    self->notify();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> EditorTabsController::prepareSwitch() {
    if (tabSwitchGuard_) {
        // A copy: the workspace may clear its guard while it is being asked.
        SwitchGuard guard = tabSwitchGuard_;
        bool allowed = false;
        try {
            auto asking = guard();
            allowed = co_await asking;
        } catch (...) {
            allowed = false;
        }
        if (!allowed) throw StateError(QStringLiteral("请先完成当前操作"));
    }
    // The controller may have been disposed while the guard was asked; without this check the job
    // would go on with released sessions.
    if (disposed_) throw StateError(closedText());
}

QCoro::Task<void> EditorTabsController::flushSession(EditorSessionPtr session) {
    auto flushed = session->flush();
    co_await flushed;
    // flush itself never fails, so a failed save shows in saveError alone. Turning it into an
    // exception lets it stop the calling job.
    if (session->saveError()) {
        throw StateError(QStringLiteral("“") + session->name() + QStringLiteral("”保存失败：") +
                         *session->saveError());
    }
    if (disposed_) throw StateError(closedText());
}

// The unnamed Self is copied into the coroutine frame and keeps the controller alive across the
// awaits; the job functions below that take one gain the same.
QCoro::Task<void> EditorTabsController::flushEach(Self, std::vector<EditorSessionPtr> sessions) {
    for (const EditorSessionPtr& session : sessions) {
        try {
            auto flushed = flushSession(session);
            co_await flushed;
        } catch (...) {
            // Shown by the session itself.
        }
    }
}

QCoro::Task<void> EditorTabsController::rememberActive() {
    if (disposed_) throw StateError(closedText());
    EditorSessionPtr current = activeSession();
    if (current && !current->readOnly() && current->isLinked() &&
        current->archiveId() != lastRememberedArchive_) {
        // Copied before the await, as the session may be linked to another archive meanwhile.
        // lastRememberedArchive_ is set after the write, so a failed write is tried again.
        const QString archiveId = *current->archiveId();
        auto remembered = repository_->rememberOpenedArchive(archiveId);
        co_await remembered;
        lastRememberedArchive_ = archiveId;
    }
    if (disposed_) throw StateError(closedText());
    // Built after the await above, so it holds edits made meanwhile. An unchanged text is not
    // written again.
    const Json workspace = workspaceJson();
    const QString text = writeJsonText(workspace);
    if (text != lastWorkspaceJson_) {
        auto stored = repository_->rememberEditorWorkspace(workspace);
        co_await stored;
        lastWorkspaceJson_ = text;
    }
}

QCoro::Task<void> EditorTabsController::appendHistory(EditorSessionPtr session) {
    {
        const Tab& tab = tabs_[static_cast<std::size_t>(active_)];
        // The entries after the current one are about to be dropped, so their changes are written
        // first. The list is a copy, as an edit during an await can cut the history. A failed save
        // throws before the history is changed.
        const std::vector<EditorSessionPtr> later =
            uniqueSessions(tab.history, static_cast<std::size_t>(tab.index) + 1);
        for (const EditorSessionPtr& each : later) {
            auto flushed = flushSession(each);
            co_await flushed;
        }
    }
    // Edits during the flushes may have cut the history meanwhile: read it again.
    Tab& tab = tabs_[static_cast<std::size_t>(active_)];
    const auto p = static_cast<std::size_t>(tab.index);
    // The step count at which this entry is left. redoJob goes forward once it is reached again
    // and does not redo past it.
    tab.ceiling[p] = undoLength(*tab.current());
    std::vector<EditorSessionPtr> cut(tab.history.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                                      tab.history.end());
    // history, floor and ceiling run in parallel and must be cut and extended together. Opening d
    // from a, b, c at a leaves a, d with index 1, and b and c are released unless still held
    // elsewhere.
    tab.history.resize(p + 1);
    tab.floor.resize(p + 1);
    tab.ceiling.resize(p + 1);
    tab.history.push_back(session);
    retired_.erase(std::remove(retired_.begin(), retired_.end(), session), retired_.end());
    // Undo stops at this count and returns to the previous entry. A session that arrives with 3
    // steps keeps those 3 out of reach here; after two edits, two undos bring it to 3 and the next
    // goes back.
    tab.floor.push_back(undoLength(*session));
    tab.ceiling.push_back(undoLength(*session));
    tab.index = static_cast<int>(p) + 1;
    for (const EditorSessionPtr& each : uniqueSessions(cut)) {
        const bool retired = std::find(retired_.begin(), retired_.end(), each) != retired_.end();
        if (!inAnyHistory(each.get()) && !retired) release(each);
    }
}

QCoro::Task<void> EditorTabsController::open(EditorSessionPtr session, bool forceNavigation, bool newTab) {
    Self self = shared_from_this();
    return serial([self, session, forceNavigation, newTab] {
        return self->openJob(self, session, forceNavigation, newTab);
    });
}

QCoro::Task<void> EditorTabsController::openJob(Self, EditorSessionPtr session, bool forceNavigation,
                                                bool newTab) {
    if (!session || session->repository() != repository_) {
        throw ArgumentError(QStringLiteral("标签页必须使用同一个存档库"));
    }
    auto matches = [&](const EditorSession& s) {
        if (&s == session.get()) return true;
        if (s.readOnly() != session->readOnly()) return false;
        // A session keeps its id when "save as" relinks it to the copy, so an equal id alone
        // would send the original archive to the tab that now edits the copy.
        const bool otherArchive =
            s.isLinked() && session->archiveId() && s.archiveId() != session->archiveId();
        if (s.id() == session->id() && !otherArchive) return true;
        return !forceNavigation && s.isLinked() && s.archiveId() == session->archiveId();
    };
    auto locate = [&](auto&& predicate) -> std::pair<int, int> {
        for (std::size_t i = 0; i < tabs_.size(); ++i) {
            for (std::size_t j = 0; j < tabs_[i].history.size(); ++j) {
                if (predicate(*tabs_[i].history[j])) return {static_cast<int>(i), static_cast<int>(j)};
            }
        }
        return {-1, -1};
    };
    const auto [matchTab, matchEntry] = locate(matches);
    if (matchTab < 0) {
        // What can be refused or fail comes before the new tab or entry is made, so a failure
        // leaves the tabs as they were.
        auto guarded = prepareSwitch();
        co_await guarded;
        auto flushedActive = flushSession(activeSession());
        co_await flushedActive;
        auto flushedNew = flushSession(session);
        co_await flushedNew;
        if (newTab) {
            adopt(session);
            active_ = static_cast<int>(tabs_.size()) - 1;
        } else {
            auto appended = appendHistory(session);
            co_await appended;
            // adopt connects the session itself; appendHistory does not.
            listen(session);
        }
        co_return;
    }
    // A shared pointer of its own keeps the match alive while its history may change. flushRetired
    // can't dispose it meanwhile, since that is a job of the same queue.
    const EditorSessionPtr match =
        tabs_[static_cast<std::size_t>(matchTab)].history[static_cast<std::size_t>(matchEntry)];
    if (match != activeSession()) {
        auto guarded = prepareSwitch();
        co_await guarded;
        auto flushedActive = flushSession(activeSession());
        co_await flushedActive;
    }
    // Edits during the awaits may have cut the match out of its history: find it again.
    const auto [tabIndex, entry] = locate([&](const EditorSession& s) { return &s == match.get(); });
    // In another tab the match is reached by moving there. In the active tab, or after being cut
    // off, it is appended as a new entry: opening a from a, b at b gives a, b, a.
    if (tabIndex >= 0 && tabIndex != active_) {
        active_ = tabIndex;
        moveTab(tabs_[static_cast<std::size_t>(tabIndex)], entry);
    } else if (match != activeSession()) {
        auto appended = appendHistory(match);
        co_await appended;
    }
    // The session handed in was a duplicate of one already open. It is disposed, so after open the
    // caller must go on with activeSession().
    if (match != session) session->dispose();
}

QCoro::Task<void> EditorTabsController::activate(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) {
        return failWith(std::make_exception_ptr(ArgumentError(QStringLiteral("标签页序号超出范围"))));
    }
    Self self = shared_from_this();
    // Resolved now and not in the job: jobs queued earlier may shift the indexes before this one
    // runs.
    EditorSessionPtr session = tabs_[static_cast<std::size_t>(index)].current();
    return serial([self, session] { return self->activateJob(self, session); });
}

QCoro::Task<void> EditorTabsController::activateJob(Self, EditorSessionPtr session) {
    if (tabOfCurrent(session.get()) < 0 || tabOfCurrent(session.get()) == active_) co_return;
    auto guarded = prepareSwitch();
    co_await guarded;
    auto flushed = flushSession(activeSession());
    co_await flushed;
    const int tab = tabOfCurrent(session.get());
    if (tab >= 0) active_ = tab;
}

QCoro::Task<void> EditorTabsController::close(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) {
        return failWith(std::make_exception_ptr(ArgumentError(QStringLiteral("标签页序号超出范围"))));
    }
    Self self = shared_from_this();
    EditorSessionPtr session = tabs_[static_cast<std::size_t>(index)].current();
    return serial([self, session] { return self->closeJob(self, session); });
}

QCoro::Task<void> EditorTabsController::closeJob(Self, EditorSessionPtr session) {
    if (tabOfCurrent(session.get()) < 0) co_return;
    if (tabOfCurrent(session.get()) == active_) {
        auto guarded = prepareSwitch();
        co_await guarded;
    }
    // The whole history is written before the tab goes; a failed save throws and the tab stays
    // open. uniqueSessions returns a copy, so edits during the awaits don't disturb the loop.
    for (const EditorSessionPtr& each :
         uniqueSessions(tabs_[static_cast<std::size_t>(tabOfCurrent(session.get()))].history)) {
        auto flushed = flushSession(each);
        co_await flushed;
    }
    const int index = tabOfCurrent(session.get());
    if (index < 0) co_return;
    const bool wasActive = index == active_;
    // The tab leaves tabs_ before its sessions are checked, or inAnyHistory would find them in the
    // very tab being closed and release none.
    Tab closed = std::move(tabs_[static_cast<std::size_t>(index)]);
    tabs_.erase(tabs_.begin() + index);
    for (const EditorSessionPtr& each : uniqueSessions(closed.history)) {
        if (!inAnyHistory(each.get())) release(each);
    }
    if (tabs_.empty()) {
        EditorSessionPtr blank = makeBlank();
        // A deferred blank has nothing to write: its flush completes at once, so the tabs are
        // never seen empty.
        auto flushed = flushSession(blank);
        try {
            co_await flushed;
        } catch (...) {
            blank->dispose();
            throw;
        }
        adopt(blank);
        active_ = 0;
    } else if (wasActive) {
        // The tab that moved into the gap becomes active, or the new last one: of three tabs,
        // closing active 1 leaves 1, closing active 2 gives 1.
        active_ = std::min(index, static_cast<int>(tabs_.size()) - 1);
    } else if (index < active_) {
        --active_;
    }
}

QCoro::Task<void> EditorTabsController::newBlank() {
    Self self = shared_from_this();
    return serial([self] { return self->newBlankJob(self); });
}

QCoro::Task<void> EditorTabsController::newBlankJob(Self) {
    auto guarded = prepareSwitch();
    co_await guarded;
    auto flushedActive = flushSession(activeSession());
    co_await flushedActive;
    EditorSessionPtr blank = makeBlank();
    try {
        auto flushed = flushSession(blank);
        co_await flushed;
    } catch (...) {
        blank->dispose();
        throw;
    }
    adopt(blank);
    active_ = static_cast<int>(tabs_.size()) - 1;
}

QCoro::Task<void> EditorTabsController::goBack() {
    Self self = shared_from_this();
    return serial([self] { return self->navigate(-1); });
}

QCoro::Task<void> EditorTabsController::goForward() {
    Self self = shared_from_this();
    return serial([self] { return self->navigate(1); });
}

QCoro::Task<void> EditorTabsController::navigate(int step) {
    const int target = historyIndex() + step;
    if (target < 0 || target >= historyLength()) co_return;
    auto guarded = prepareSwitch();
    co_await guarded;
    auto flushed = flushSession(activeSession());
    co_await flushed;
    // Checked again, as an edit during the awaits can cut the end of the history. The lower bound
    // can't have changed: cuts remove entries after the current one.
    if (target < historyLength()) moveTab(tabs_[static_cast<std::size_t>(active_)], target);
}

QCoro::Task<void> EditorTabsController::undo() {
    Self self = shared_from_this();
    return serial([self] { return self->undoJob(self); });
}

QCoro::Task<void> EditorTabsController::undoJob(Self) {
    auto guarded = prepareSwitch();
    co_await guarded;
    const Tab& tab = tabs_[static_cast<std::size_t>(active_)];
    const int p = tab.index;
    EditorSessionPtr session = tab.current();
    // Undo first uses the steps made since this entry was reached, then goes back to the previous
    // entry. That move is the whole undo; the previous session's own steps stay for the next call.
    if (session->canUndo() && undoLength(*session) > tab.floor[static_cast<std::size_t>(p)]) {
        session->undo();
    } else if (p > 0) {
        auto flushed = flushSession(session);
        co_await flushed;
        Tab& now = tabs_[static_cast<std::size_t>(active_)];
        if (now.index == p) moveTab(now, p - 1);
    }
}

QCoro::Task<void> EditorTabsController::redo() {
    Self self = shared_from_this();
    return serial([self] { return self->redoJob(self); });
}

QCoro::Task<void> EditorTabsController::redoJob(Self) {
    auto guarded = prepareSwitch();
    co_await guarded;
    const Tab& tab = tabs_[static_cast<std::size_t>(active_)];
    const int p = tab.index;
    EditorSessionPtr session = tab.current();
    // The mirror of undoJob, bounded by ceiling. An entry left with 4 steps and then undone to 3
    // redoes to 4; the next redo moves to the following entry.
    if (session->canRedo() && undoLength(*session) < tab.ceiling[static_cast<std::size_t>(p)]) {
        session->redo();
    } else if (canGoForward()) {
        auto flushed = flushSession(session);
        co_await flushed;
        Tab& now = tabs_[static_cast<std::size_t>(active_)];
        if (now.index == p && p + 1 < static_cast<int>(now.history.size())) moveTab(now, p + 1);
    }
}

bool EditorTabsController::canUndo() const {
    if (tabs_.empty()) return false;
    const Tab& tab = tabs_[static_cast<std::size_t>(active_)];
    const EditorSession& s = *tab.current();
    // Must agree with the conditions in undoJob, or an undo would be offered that does nothing;
    // canRedo pairs with redoJob in the same way.
    return (s.canUndo() && undoLength(s) > tab.floor[static_cast<std::size_t>(tab.index)]) || tab.index > 0;
}

bool EditorTabsController::canRedo() const {
    if (tabs_.empty()) return false;
    const Tab& tab = tabs_[static_cast<std::size_t>(active_)];
    const EditorSession& s = *tab.current();
    return (s.canRedo() && undoLength(s) < tab.ceiling[static_cast<std::size_t>(tab.index)]) ||
           canGoForward();
}

bool EditorTabsController::canGoForward() const {
    return historyIndex() + 1 < historyLength();
}

QCoro::Task<bool> EditorTabsController::flushAll() {
    Self self = shared_from_this();
    auto job = serial([self] { return self->flushAllJob(self); });
    // True means that this whole job succeeded, the storing of the workspace included. A refusal
    // because of dispose also gives false.
    try {
        co_await job;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> EditorTabsController::flushAllJob(Self) {
    QStringList failures;
    // A failing session does not keep the others from being written; the messages are gathered and
    // thrown as one error.
    for (const EditorSessionPtr& session : allSessions()) {
        try {
            auto flushed = flushSession(session);
            co_await flushed;
        } catch (...) {
            failures.append(failureText(std::current_exception()));
        }
    }
    if (!failures.isEmpty()) throw StateError(failures.join(QLatin1Char('\n')));
}

QCoro::Task<void> EditorTabsController::removeArchive(QString id) {
    return removeArchives(QSet<QString>{id});
}

QCoro::Task<void> EditorTabsController::removeArchives(QSet<QString> ids) {
    Self self = shared_from_this();
    return serial([self, ids] { return self->removeJob(self, ids); });
}

QCoro::Task<void> EditorTabsController::removeJob(Self, QSet<QString> ids) {
    auto matches = [&ids](const EditorSession& s) {
        return ids.contains(s.id()) || (s.archiveId() && ids.contains(*s.archiveId()));
    };
    std::vector<EditorSessionPtr> matching;
    for (const EditorSessionPtr& session : allSessions()) {
        if (matches(*session)) matching.push_back(session);
    }
    if (matching.empty()) co_return;
    if (matches(*activeSession())) {
        auto guarded = prepareSwitch();
        co_await guarded;
    }
    // Queued saves end before the sessions are released; one that fails stops the removal with the
    // tabs still in place.
    for (const EditorSessionPtr& session : matching) {
        auto flushed = flushSession(session);
        co_await flushed;
    }
    const bool everyEntry = std::all_of(tabs_.begin(), tabs_.end(), [&](const Tab& tab) {
        return std::all_of(tab.history.begin(), tab.history.end(),
                           [&](const EditorSessionPtr& s) { return matches(*s); });
    });
    EditorSessionPtr blank;
    // With each entry gone no tab would be left. The blank is prepared before tabs_ changes, so a
    // failure here removes nothing.
    if (everyEntry) {
        blank = makeBlank();
        try {
            auto flushed = flushSession(blank);
            co_await flushed;
        } catch (...) {
            blank->dispose();
            throw;
        }
    }
    std::vector<EditorSessionPtr> dropped;
    for (const EditorSessionPtr& session : allSessions()) {
        if (matches(*session)) dropped.push_back(session);
    }
    const int oldActive = active_;
    int newActive = -1;
    std::vector<Tab> kept;
    for (std::size_t t = 0; t < tabs_.size(); ++t) {
        const Tab& tab = tabs_[t];
        Tab next;
        int before = 0;
        bool currentKept = false;
        for (std::size_t j = 0; j < tab.history.size(); ++j) {
            if (matches(*tab.history[j])) continue;
            if (static_cast<int>(j) < tab.index) ++before;
            if (static_cast<int>(j) == tab.index) currentKept = true;
            next.history.push_back(tab.history[j]);
            next.floor.push_back(tab.floor[j]);
            next.ceiling.push_back(tab.ceiling[j]);
        }
        if (next.history.empty()) continue;
        // before counts the kept entries ahead of the current one. With index 2 in a, b, c, losing
        // a gives 1, still c; losing c gives 2 - 1 = 1, which is b. The lower bound covers a lost
        // current entry with none kept before it.
        next.index = currentKept ? before : std::max(before - 1, 0);
        if (static_cast<int>(t) == oldActive) newActive = static_cast<int>(kept.size());
        kept.push_back(std::move(next));
    }
    tabs_ = std::move(kept);
    for (const EditorSessionPtr& session : dropped) release(session);
    if (blank) {
        tabs_.clear();
        adopt(blank);
        active_ = 0;
    } else {
        // When the active tab is gone, the one now at its old number takes over, held within
        // range: old index 2 with two tabs left gives 1.
        active_ = newActive >= 0 ? newActive : std::clamp(oldActive, 0, static_cast<int>(tabs_.size()) - 1);
    }
}

QCoro::Task<void> EditorTabsController::flushRetired() {
    // A copy, because release erases from retired_. A failed save throws and leaves that session
    // and the ones after it retired.
    const std::vector<EditorSessionPtr> retired = retired_;
    for (const EditorSessionPtr& session : retired) {
        auto flushed = flushSession(session);
        co_await flushed;
        // Opened again meanwhile: it is held by a history now.
        if (!inAnyHistory(session.get())) release(session);
    }
}

QCoro::Task<void> EditorTabsController::scheduleRemember(Self self) {
    try {
        // An empty job is enough: runJob calls rememberActive after it, and that stores the
        // archive and the workspace.
        auto job = self->serial([]() -> QCoro::Task<void> { co_return; });
        co_await job;
    } catch (...) {
        // Tried again at the next change.
    }
    self->rememberScheduled_ = false;
}

QCoro::Task<void> EditorTabsController::scheduleRetiredFlush(Self self) {
    try {
        auto job = self->serial([self] { return self->flushRetired(); });
        co_await job;
    } catch (...) {
        // The session stays retired and is tried again at the next change.
    }
    self->flushingRetired_ = false;
}

// ---- Bookkeeping ------------------------------------------------------------------------------

void EditorTabsController::adopt(EditorSessionPtr session) {
    Tab tab;
    tab.history.push_back(session);
    tab.index = 0;
    // The first entry has nothing before it, so undo may use up the session's whole stack. Callers
    // set active_ themselves.
    tab.floor.push_back(0);
    tab.ceiling.push_back(undoLength(*session));
    tabs_.push_back(std::move(tab));
    listen(session);
}

void EditorTabsController::listen(const EditorSessionPtr& session) {
    seenEdits_[session.get()] = session->editCount();
    // UniqueConnection keeps a session listened to twice from notifying twice; it works with a
    // member function, not with a lambda.
    connect(session.get(), &EditorSession::changed, this, &EditorTabsController::sessionChanged,
            Qt::UniqueConnection);
}

void EditorTabsController::release(const EditorSessionPtr& session) {
    // Disconnected first, so nothing dispose emits comes back here. The map is keyed by address,
    // and a later session at the same address must not find the old count.
    disconnect(session.get(), nullptr, this, nullptr);
    seenEdits_.remove(session.get());
    retired_.erase(std::remove(retired_.begin(), retired_.end(), session), retired_.end());
    session->dispose();
}

void EditorTabsController::sessionChanged() {
    if (disposed_) return;
    // Null while the controller is being destroyed; no task may then be started that would need to
    // own it.
    Self self = weak_from_this().lock();
    if (!self) return;
    for (Tab& tab : tabs_) {
        const EditorSessionPtr& current = tab.current();
        if (seenEdits_.value(current.get(), current->editCount()) == current->editCount()) continue;
        // An edit (not an undo step) in an entry reached by going back cuts the forward history.
        seenEdits_[current.get()] = current->editCount();
        const auto p = static_cast<std::size_t>(tab.index);
        // The edit sets a new upper end for redo: after an undo, redo may climb back to this
        // count.
        tab.ceiling[p] = undoLength(*current);
        std::vector<EditorSessionPtr> cut(tab.history.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                                          tab.history.end());
        tab.history.resize(p + 1);
        tab.floor.resize(p + 1);
        tab.ceiling.resize(p + 1);
        for (const EditorSessionPtr& each : uniqueSessions(cut)) {
            // Not disposed here, as a cut session may have unsaved changes. Editing a in a, b, c
            // retires b and c, and flushRetired releases them once written.
            if (!inAnyHistory(each.get())) appendOnce(retired_, each);
        }
    }
    const EditorSessionPtr current = activeSession();
    if (!rememberScheduled_ && current && !current->readOnly() && current->isLinked() &&
        current->archiveId() != lastRememberedArchive_) {
        rememberScheduled_ = true;
        QCoro::Task<void> detached = scheduleRemember(self);
    }
    // Updates the sessions that are not current too, or an edit already dealt with would cut the
    // history when such an entry became current later.
    for (const EditorSessionPtr& session : allSessions()) seenEdits_[session.get()] = session->editCount();
    if (!retired_.empty() && !flushingRetired_) {
        flushingRetired_ = true;
        QCoro::Task<void> detached = scheduleRetiredFlush(self);
    }
    notify();
}

void EditorTabsController::notify() {
    if (!disposed_) emit changed();
}

bool EditorTabsController::inAnyHistory(const EditorSession* session) const {
    return std::any_of(tabs_.begin(), tabs_.end(), [session](const Tab& tab) {
        return std::any_of(tab.history.begin(), tab.history.end(),
                           [session](const EditorSessionPtr& s) { return s.get() == session; });
    });
}

int EditorTabsController::tabOfCurrent(const EditorSession* session) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].current().get() == session) return static_cast<int>(i);
    }
    return -1;
}

QString EditorTabsController::blankName() const {
    QSet<QString> taken;
    for (const EditorSessionPtr& session : allSessions()) taken.insert(session->name());
    const QString base = QString::fromUtf16(kDefaultDocumentName);
    if (!taken.contains(base)) return base;
    // The lowest free number from 2 up: with the plain name and number 3 taken, the result is
    // number 2. Retired sessions block their names too.
    for (int n = 2;; ++n) {
        const QString name = base + QStringLiteral("（") + QString::number(n) + QStringLiteral("）");
        if (!taken.contains(name)) return name;
    }
}

EditorSessionPtr EditorTabsController::makeBlank() const {
    EditorSessionOptions options;
    options.name = blankName();
    options.deferInitialSave = true;
    return EditorSession::create(repository_, std::move(options));
}

void EditorTabsController::moveTab(Tab& tab, int index) {
    tab.index = index;
}

Json EditorTabsController::workspaceJson() const {
    Json tabs = Json::array();
    for (const Tab& tab : tabs_) {
        // Just the current entry of each tab is stored, so the back and forward history does not
        // survive a restart.
        const EditorSession& s = *tab.current();
        Json entry = Json::object();
        entry["id"] = toUtf8(s.id());
        entry["name"] = toUtf8(s.name());
        entry["readOnly"] = s.readOnly();
        // A linked tab is stored as a reference and restore reads the content from the archive; an
        // unlinked one carries its document along.
        if (s.isLinked() && s.archiveId()) {
            entry["archiveId"] = toUtf8(*s.archiveId());
        } else {
            entry["document"] = s.document().toJson();
        }
        if (s.filePath()) entry["filePath"] = toUtf8(*s.filePath());
        if (s.fileFormat()) entry["fileFormat"] = toUtf8(*s.fileFormat());
        if (s.lastFileBackup()) entry["lastFileBackup"] = toUtf8(*s.lastFileBackup());
        tabs.push_back(std::move(entry));
    }
    Json workspace = Json::object();
    workspace["version"] = 1;
    workspace["active"] = active_;
    workspace["tabs"] = std::move(tabs);
    return workspace;
}

void EditorTabsController::dispose() {
    if (disposed_) return;
    // Set before the sessions are released: from here on notify is silent, sessionChanged returns
    // at once and queued jobs fail. tabs_ is left filled, with sessions that are disposed.
    disposed_ = true;
    for (const EditorSessionPtr& session : allSessions()) release(session);
    disconnect(this, &EditorTabsController::changed, nullptr, nullptr);
}

}  // namespace nuv
