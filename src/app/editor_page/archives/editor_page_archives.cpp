/*
 * Runs the archive work of an editor page: saving, renaming, browsing and restoring versions, and
 * carrying out requests that come from the library. A flow typically flushes the open sessions,
 * changes the repository, brings sessions showing the same archive into line, and ends by
 * refreshing the library view. Library requests enter through openLibraryItem, which decodes them
 * and hands them to carryOut; those that show a document end in openSession. Flags in the shared
 * EditorPageState, changed through rebuild, keep flows from overlapping. The object can be
 * destroyed while a coroutine is suspended, so the longer flows hold a QPointer to it and check it
 * after awaiting.
 */
#include "app/editor_page/archives/editor_page_archives.h"

#include "app/engine_context.h"
#include "app/editor_page/window_exchange/library_requests.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "domain/errors.h"
#include "domain/json.h"
#include "domain/preset_catalog.h"
#include "platform/window_bridge.h"
#include "storage/formation_repository.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <algorithm>

namespace nuv {

// The page access is owned by this object and used without null checks, so it must be valid when
// passed in.
EditorPageArchives::EditorPageArchives(std::unique_ptr<EditorPageAccess> page, EditorPageDialogs dialogs,
                                       QObject* parent)
    : QObject(parent), page_(std::move(page)), dialogs_(std::move(dialogs)) {}

EditorPageArchives::~EditorPageArchives() = default;

// Collects names that a new or changed name must not repeat. The session in `except` is left out
// so that its own name does not count as taken; nullptr leaves out none. Without editing tabs the
// set is empty.
QSet<QString> EditorPageArchives::tabNames(const EditorSessionPtr& except) const {
    QSet<QString> names;
    if (const EditorTabsPtr tabs = page_->editingTabs()) {
        for (const EditorSessionPtr& session : tabs->sessions()) {
            if (session != except) names.insert(session->name());
        }
    }
    return names;
}

// Without editing tabs the result is one element, the page's own session, and that pointer may be
// null. Callers therefore test each entry before using it.
std::vector<EditorSessionPtr> EditorPageArchives::everySession() const {
    if (const EditorTabsPtr tabs = page_->editingTabs()) return tabs->allSessions();
    return {page_->session()};
}

// Used after a suspension with a session and token captured before it. Both must match: the
// session alone would not reveal that the page's document token has changed in the meantime.
bool EditorPageArchives::showsStill(const EditorSessionPtr& session, const QString& token) const {
    return page_->mounted() && page_->session() == session && page_->documentToken() == token;
}

// --- saving

QCoro::Task<void> EditorPageArchives::saveArchive(bool saveAs) {
    // The pointer turns null when this object is destroyed. From then on page_ must not be
    // touched, while work on the separately held session and repository can still finish.
    QPointer<EditorPageArchives> self(this);
    // A page with a sidebar does not save by itself. It sends the request on as a main action and
    // leaves its own state alone.
    if (page_->sidebar()) {
        const EncodedAction sent = SaveArchiveAction{saveAs}.encode();
        auto forwarding = page_->mainAction(sent.name, sent.payload);
        co_await forwarding;
        co_return;
    }
    const EditorSessionPtr session = page_->session();
    // A read-only session can only be saved as a copy. The saving flag turns away a second save
    // while one is running.
    if (!session || page_->state().saving || (session->readOnly() && !saveAs)) co_return;
    // Ends an inline rename, or waits for one still being stored, so that the save below works
    // with the new name.
    auto finishing = finishDocumentRename(false);
    co_await finishing;
    if (!self || !page_->mounted()) co_return;
    page_->finishGesture();
    page_->rebuild([](EditorPageState& state) { state.saving = true; });
    std::optional<QString> failure;
    try {
        auto flushing = session->flush(!saveAs);
        co_await flushing;
        // A failed flush is read from the session. Throwing it here sends it to the same handler
        // as repository errors, so one message covers both.
        if (session->saveError()) throw StateError(*session->saveError());
        if (!saveAs) {
            if (self) {
                page_->finishBatchOperations();
                auto refreshing = refreshLibraryView();
                co_await refreshing;
                if (self) page_->message(QStringLiteral("已保存"));
            }
        } else {
            const auto repository = session->repository();
            std::optional<ArchiveRecord> linked;
            if (session->archiveId()) {
                auto looking = repository->archiveById(*session->archiveId());
                linked = co_await looking;
            }
            // With tabs, the set holds the name of this session too, because nothing is excepted,
            // so the copy is not offered the name of its source. Without tabs, the session's own
            // name is the only one reserved.
            const QSet<QString> reserved =
                self && page_->editingTabs() ? tabNames(nullptr) : QSet<QString>{session->name()};
            auto proposing = repository->uniqueDocumentName(session->name(), reserved);
            const QString proposed = co_await proposing;
            if (!self) co_return;
            auto asking = dialogs_.archiveSaveAs(proposed, linked ? linked->note() : QString(),
                                                 linked ? linked->tags() : QStringList());
            // An empty result means no details were given. Nothing is stored then, and the flow
            // still runs on to clear the saving flag.
            const std::optional<ArchiveDetails> details = co_await asking;
            if (details && self) {
                // The name is made unique a second time because the one returned by the dialog can
                // differ from the one proposed.
                auto naming = repository->uniqueDocumentName(details->name, reserved);
                const QString name = co_await naming;
                // Copied after the dialog has closed, so the archive receives the document as it
                // is now and not as it was when the dialog opened.
                const Formation document = session->document();
                // A new id and no updateId make this a separate archive; the one the session came
                // from is not the target.
                auto saving = repository->saveArchive(
                    document, newId(), name,
                    SaveArchiveOptions{.note = details->note, .tags = details->tags, .uniqueName = true});
                const ArchiveRecord saved = co_await saving;
                // An editable session is linked to the new archive from here on. A read-only one
                // keeps its identity, and only the copy is created.
                if (!session->readOnly()) {
                    auto relinking =
                        session->markArchived(saved.id(), canonicalText(saved.document()), saved.name());
                    co_await relinking;
                }
                if (self) {
                    page_->finishBatchOperations();
                    auto refreshing = refreshLibraryView();
                    co_await refreshing;
                    if (self) page_->message(QStringLiteral("已另存为：") + saved.name());
                }
            }
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    if (failure) page_->message(QStringLiteral("保存失败：") + *failure);
    // Reached after success, cancelling and failure alike. If the flag stayed set, saving,
    // renaming, history and tab switches would all remain blocked.
    if (page_->mounted()) page_->rebuild([](EditorPageState& state) { state.saving = false; });
}

// --- renaming

void EditorPageArchives::renameDocument() {
    // Opens the inline name field, unless a rename is already being edited or stored. The session
    // is remembered with the field, so finishing the edit changes that session even if the page
    // shows another one by then.
    const EditorSessionPtr session = page_->session();
    const EditorPageState& state = page_->state();
    if (!session || session->readOnly() || state.saving || state.pendingRename || state.renamingInline)
        return;
    state.nameController->setText(session->name());
    page_->rebuild([session](EditorPageState& s) {
        s.renamingInline = true;
        s.renameSession = session;
    });
    QPointer<EditorPageArchives> self(this);
    // Focus is requested in a later turn of the event loop, after the rebuild call has returned.
    // The rename may have ended by then, so the conditions are tested again.
    QTimer::singleShot(0, this, [self] {
        if (self && self->page_->mounted() && self->page_->state().renamingInline) {
            self->page_->state().nameFocus->requestFocus();
        }
    });
}

// Closes the inline name field and stores its text unless `cancel` is set. With no field open it
// waits for a rename still being stored, so callers can await this to let renaming settle first.
// Cancelling does not stop a rename that is already being stored.
QCoro::Task<void> EditorPageArchives::finishDocumentRename(bool cancel) {
    QPointer<EditorPageArchives> self(this);
    const EditorPageState& state = page_->state();
    if (!state.renamingInline) {
        if (state.pendingRename) {
            // A copy is awaited because runRename resets the optional in the page state when it is
            // done.
            QFuture<void> pending = *state.pendingRename;
            co_await pending;
        }
        co_return;
    }
    // Text and session are taken before the rebuild below, which clears renameSession.
    const QString text = state.nameController->text().trimmed();
    const EditorSessionPtr session = state.renameSession;
    page_->rebuild([](EditorPageState& s) {
        s.renamingInline = false;
        s.renameSession.reset();
    });
    // renamingInline is already false here, so a call back into this method caused by the loss of
    // focus would not store the name twice.
    state.nameFocus->unfocus();
    // Blank input closes the field without a change: three spaces, for example, are trimmed to an
    // empty text.
    if (cancel || !session || session->isDisposed() || session->readOnly() || text.isEmpty() ||
        text == session->name()) {
        co_return;
    }
    auto running = runRename(session, text);
    co_await running;
}

// Stores the name and keeps pendingRename set while it runs; a failure becomes a message.
QCoro::Task<void> EditorPageArchives::runRename(EditorSessionPtr session, QString name) {
    QPointer<EditorPageArchives> self(this);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Tells overlapping renames apart. If one takes generation 1 and another starts as 2, the
    // first finds 2 instead of 1 when it ends and leaves the second's pendingRename in place.
    const int generation = ++renameGeneration_;
    page_->rebuild([future = promise->future()](EditorPageState& s) { s.pendingRename = future; });
    std::optional<QString> failure;
    try {
        auto persisting = persistDocumentName(session, name);
        co_await persisting;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Finished after a failure too, and before the check of self, so that anyone awaiting the
    // future is released in each case. Waiters do not learn of the failure; it is only shown as a
    // message.
    promise->finish();
    if (!self) co_return;
    if (failure) page_->message(QStringLiteral("重命名失败：") + *failure);
    if (renameGeneration_ == generation && page_->mounted()) {
        page_->rebuild([](EditorPageState& s) { s.pendingRename.reset(); });
    }
}

// Makes the name unique, stores it through the session and passes it on to other sessions of the
// same archive. The stored name can therefore differ from the typed one.
QCoro::Task<void> EditorPageArchives::persistDocumentName(EditorSessionPtr session, QString name) {
    QPointer<EditorPageArchives> self(this);
    const auto repository = session->repository();
    auto naming = repository->uniqueDocumentName(name, tabNames(session));
    const QString finalName = co_await naming;
    session->rename(finalName);
    auto flushing = session->flush();
    co_await flushing;
    if (session->saveError()) {
        // Reported here and followed by a normal return, so runRename sees no exception and does
        // not show a second message.
        if (self) page_->message(QStringLiteral("重命名失败：") + *session->saveError());
        co_return;
    }
    if (!self) co_return;
    // Other tabs can show the same archive under the old name. The session itself is excluded,
    // having just been renamed and flushed.
    if (session->archiveId() && session->isLinked() && page_->editingTabs()) {
        auto relinking = relinkTwins(session, *session->archiveId(), canonicalText(session->document()),
                                     session->name(), false);
        co_await relinking;
    }
    if (!self) co_return;
    auto refreshing = refreshLibraryView();
    co_await refreshing;
}

// Relinks the sessions of the archive that show the document `text` under `name`.
QCoro::Task<void> EditorPageArchives::relinkTwins(EditorSessionPtr except, QString archiveId, QString text,
                                                  QString name, bool includeSelf) {
    // The loop runs over its own list of shared pointers, so tabs opened or closed during an await
    // do not disturb it. `except` has an effect only while includeSelf is false.
    for (const EditorSessionPtr& other : everySession()) {
        if (!other || (other == except && !includeSelf) || other->readOnly() || other->isDisposed()) continue;
        // A session whose text differs holds content other than what was stored. Marking it as
        // archived would present that content as saved, so it is passed over.
        if (other->archiveId() != archiveId || canonicalText(other->document()) != text) continue;
        auto relinking = other->markArchived(archiveId, text, name);
        co_await relinking;
    }
}

QCoro::Task<void> EditorPageArchives::renameFromMenu() {
    QPointer<EditorPageArchives> self(this);
    const EditorSessionPtr session = page_->session();
    if (!session || session->readOnly() || page_->state().saving || page_->state().renameDialogOpen)
        co_return;
    auto finishing = finishDocumentRename(false);
    co_await finishing;
    // The wait may have outlasted the page or the shown session, so the earlier checks are
    // repeated before a dialog opens for the wrong document.
    if (!self || !page_->mounted() || page_->session() != session || session->readOnly()) co_return;
    page_->rebuild([](EditorPageState& s) { s.renameDialogOpen = true; });
    std::optional<QString> failure;
    try {
        auto asking = dialogs_.rename(session->name());
        const std::optional<QString> name = co_await asking;
        // Checked again because the session can change while the dialog is open. An empty result
        // or an unchanged name stores nothing.
        if (self && page_->mounted() && page_->session() == session && !session->readOnly() && name &&
            *name != session->name()) {
            auto running = runRename(session, *name);
            co_await running;
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    if (failure) page_->message(QStringLiteral("重命名失败：") + *failure);
    if (page_->mounted()) page_->rebuild([](EditorPageState& s) { s.renameDialogOpen = false; });
}

// --- history

QCoro::Task<void> EditorPageArchives::showCurrentArchiveHistory() {
    QPointer<EditorPageArchives> self(this);
    const EditorPageState& state = page_->state();
    // These flags keep the history from opening on top of a save, a transfer, the rename dialog or
    // another history dialog.
    if (state.historyOpen || state.renameDialogOpen || state.saving || state.transferBusy ||
        !page_->routeIsCurrent()) {
        co_return;
    }
    const EditorSessionPtr session = page_->session();
    // Recorded before the first suspension; showsStill compares against it later to notice that
    // the page has moved on to another document.
    const QString token = page_->documentToken();
    page_->rebuild([](EditorPageState& s) { s.historyOpen = true; });
    std::optional<QString> failure;
    try {
        auto finishing = finishDocumentRename(false);
        co_await finishing;
        if (self) page_->finishGesture();
        // Pending edits are stored first, so that the archive record and versions read below
        // include them.
        auto flushing = session->flush();
        co_await flushing;
        // If the page shows something else by now, the flow ends quietly, without a dialog or an
        // error.
        if (self && showsStill(session, token)) {
            if (session->saveError()) throw StateError(*session->saveError());
            if (!session->archiveId() || !session->isLinked()) {
                page_->message(QStringLiteral("当前存档还没有历史版本"));
            } else {
                const QString archiveId = *session->archiveId();
                const auto repository = session->repository();
                auto looking = repository->archiveById(archiveId);
                const std::optional<ArchiveRecord> current = co_await looking;
                if (!current) throw StateError(QStringLiteral("存档已不存在"));
                auto versionsLoading = repository->listVersions(archiveId);
                std::vector<ArchiveVersion> versions = co_await versionsLoading;
                // Records the state the dialog is opened against. restoreVersion refuses to work
                // if the session or the stored archive has left this state, and moves it forward
                // after a successful restore.
                auto base = std::make_shared<RestoreBase>(RestoreBase{
                    session, token, archiveId, canonicalText(session->document()), session->name()});
                if (self && showsStill(session, token)) {
                    ArchiveHistoryDialog::RestoreOperation restore;
                    // For a read-only session the operation stays empty, and the dialog is shown
                    // without a way to restore.
                    if (!session->readOnly()) {
                        // This lambda is not itself a coroutine. It copies the shared base into
                        // the parameters of restoreVersion, so the running task does not depend on
                        // the lambda's captures.
                        restore = [self, base](ArchiveVersion version) -> QCoro::Task<ArchiveHistory> {
                            if (!self) throw StateError(QStringLiteral("当前存档已切换，请重新打开历史版本"));
                            return self->restoreVersion(base, std::move(version));
                        };
                    }
                    auto showing = dialogs_.history(restore, ArchiveHistory{*current, std::move(versions)});
                    co_await showing;
                }
            }
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    if (failure) page_->message(QStringLiteral("无法打开历史版本：") + *failure);
    if (page_->mounted()) page_->rebuild([](EditorPageState& s) { s.historyOpen = false; });
}

// Replaces the archive's content with an older version, provided that nothing has changed since
// the dialog was opened or last restored. Failures are thrown to the dialog's caller after the
// page state has been cleaned up.
QCoro::Task<ArchiveHistory> EditorPageArchives::restoreVersion(std::shared_ptr<RestoreBase> base,
                                                               ArchiveVersion version) {
    QPointer<EditorPageArchives> self(this);
    const EditorSessionPtr session = base->session;
    if (!showsStill(session, base->token) || session->readOnly() || session->archiveId() != base->archiveId ||
        version.archiveId() != base->archiveId) {
        throw StateError(QStringLiteral("当前存档已切换，请重新打开历史版本"));
    }
    // Parsed before restoringVersion is set, so an error here leaves no flag behind.
    const Formation restored = Formation::fromJson(version.document().toJson());
    if (page_->state().restoringVersion) throw StateError(QStringLiteral("正在恢复历史版本"));
    page_->rebuild([](EditorPageState& s) { s.restoringVersion = true; });
    std::exception_ptr failure;
    // Placeholder until the real history is known. It is not returned, since a failure rethrows
    // before the return.
    ArchiveHistory history{ArchiveRecord({}, {}, {}, {}, false, restored, {}), {}};
    try {
        // All tabs are stored first, so that the comparison with the archive below sees their
        // latest content.
        if (const EditorTabsPtr tabs = page_->editingTabs()) {
            auto flushingAll = tabs->flushAll();
            if (!co_await flushingAll) {
                throw StateError(tabs->lastError().value_or(QStringLiteral("无法保存其他标签页")));
            }
        }
        auto flushing = session->flush();
        co_await flushing;
        if (session->saveError()) throw StateError(*session->saveError());
        if (!self) throw StateError(QStringLiteral("当前存档已切换，请重新打开历史版本"));
        const auto repository = session->repository();
        auto loading = repository->archiveById(base->archiveId);
        const std::optional<ArchiveRecord> stored = co_await loading;
        // Session and stored record must both still have the text and name in `base`. If the
        // history was opened on text A and text B has been stored since, the restore is refused
        // and B is not overwritten.
        if (!self || !showsStill(session, base->token) || session->readOnly() ||
            canonicalText(session->document()) != base->text || session->name() != base->name || !stored ||
            canonicalText(stored->document()) != base->text || stored->name() != base->name) {
            throw StateError(QStringLiteral("存档已更新，请重新打开历史版本"));
        }
        std::vector<EditorSessionPtr> twins;
        // Finds the tabs that show the same archive unchanged. They are gathered before the
        // restore, while they can still be compared with the old text; a tab with different
        // content is left out and keeps it.
        for (const EditorSessionPtr& other : everySession()) {
            if (other && other != session && !other->readOnly() && other->archiveId() == base->archiveId &&
                canonicalText(other->document()) == base->text && other->name() == base->name) {
                twins.push_back(other);
            }
        }
        auto restoring = repository->restoreArchiveVersion(base->archiveId, canonicalText(stored->document()),
                                                           stored->name(), version.id());
        const ArchiveRecord archive = co_await restoring;
        auto reloading = session->reloadSavedArchive(archive);
        co_await reloading;
        for (const EditorSessionPtr& twin : twins) {
            auto twinReloading = twin->reloadSavedArchive(archive);
            co_await twinReloading;
        }
        if (self && page_->mounted() && page_->session() == session) {
            page_->cancelPlanting();
            // The sun input has its own text, so it is set by hand from the reloaded document.
            page_->state().sunController->setText(QString::number(session->document().sunValue()));
            page_->fit();
        }
        auto versionsLoading = repository->listVersions(base->archiveId);
        std::vector<ArchiveVersion> versions = co_await versionsLoading;
        history = ArchiveHistory{archive, std::move(versions)};
        // The dialog can restore again while it stays open. Without this step the next attempt
        // would be compared with the text from before the restore and be refused as outdated.
        base->text = canonicalText(session->document());
        base->name = session->name();
        if (self) base->token = page_->documentToken();
        if (self) {
            auto refreshing = refreshLibraryView();
            co_await refreshing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on success and failure, before the stored exception is rethrown; otherwise further
    // restores would be refused as still running.
    if (self) {
        if (page_->mounted()) page_->rebuild([](EditorPageState& s) { s.restoringVersion = false; });
        page_->queueWindowState();
    }
    if (failure) std::rethrow_exception(failure);
    co_return history;
}

// --- tab switch

QCoro::Task<bool> EditorPageArchives::prepareForTabSwitch() {
    QPointer<EditorPageArchives> self(this);
    const EditorPageState& state = page_->state();
    // A transfer normally blocks the switch, but not when it is itself navigating: transferBusy
    // and navigating both true passes this test.
    if (state.saving || (state.transferBusy && !state.navigating) || !page_->routeIsCurrent())
        co_return false;
    const EditorSessionPtr session = page_->session();
    auto finishing = finishDocumentRename(false);
    co_await finishing;
    if (!self) co_return false;
    page_->finishGesture();
    auto flushing = session->flush();
    co_await flushing;
    // The session is held by this coroutine, so its error can be read even if the page object has
    // gone during the flush.
    co_return !session->saveError().has_value();
}

// --- library requests

QCoro::Task<void> EditorPageArchives::refreshLibraryView() {
    if (page_->state().nativeWindows) {
        auto refreshing = page_->context().windowBridge().refreshLibrary();
        co_await refreshing;
    } else {
        auto refreshing = page_->refreshEmbeddedLibrary();
        co_await refreshing;
    }
}

// Opens a session through the page's callback and takes responsibility for it: if opening fails,
// the session is disposed and the error becomes a message, not an exception.
QCoro::Task<void> EditorPageArchives::openFallbackSession(EditorSessionPtr session, bool newTab) {
    QPointer<EditorPageArchives> self(this);
    std::optional<QString> failure;
    try {
        auto opening = page_->openCallback()(session, newTab);
        co_await opening;
        if (self && page_->mounted()) {
            page_->rebuild([](EditorPageState& s) { s.sidebarMode = QStringLiteral("toolbox"); });
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure) {
        session->dispose();
        if (self) page_->message(QStringLiteral("打开失败：") + *failure);
    }
}

// Entry point for requests from the library. Errors are thrown to the requester and not shown as a
// page message, and a request arriving while another is running is refused.
QCoro::Task<bool> EditorPageArchives::openLibraryItem(ChannelValue request) {
    if (page_->state().openingLibraryItem) throw StateError(QStringLiteral("正在切换阵型，请稍后重试"));
    if (!page_->routeIsCurrent()) throw StateError(QStringLiteral("请先完成或关闭主窗口中的对话框"));
    // A malformed request is refused before anything runs.
    LibraryRequest decoded = decodeLibraryRequest(request);
    QPointer<EditorPageArchives> self(this);
    page_->rebuild([](EditorPageState& s) { s.openingLibraryItem = true; });
    std::exception_ptr failure;
    bool answer = false;
    try {
        auto carrying = carryOut(std::move(decoded));
        answer = co_await carrying;
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is cleared before the exception is passed on, so one failed request does not block
    // those after it.
    if (self && page_->mounted()) page_->rebuild([](EditorPageState& s) { s.openingLibraryItem = false; });
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

// Does nothing without editing tabs, not even for the page's own session, which carryOut has
// already flushed. `fallback` is the error text when the tabs report none.
QCoro::Task<void> EditorPageArchives::flushEveryTab(QString fallback) {
    if (const EditorTabsPtr tabs = page_->editingTabs()) {
        auto flushing = tabs->flushAll();
        if (!co_await flushing) throw StateError(tabs->lastError().value_or(fallback));
    }
}

// Flushing comes before reading, so the returned record includes changes that were still pending
// in open tabs. A missing archive is an error, so callers always get a real record.
QCoro::Task<ArchiveRecord> EditorPageArchives::archiveToChange(QString id) {
    auto flushing = flushEveryTab(QStringLiteral("无法保存其他标签页"));
    co_await flushing;
    auto looking = page_->session()->repository()->archiveById(id);
    const std::optional<ArchiveRecord> record = co_await looking;
    if (!record) throw StateError(QStringLiteral("存档已不存在"));
    co_return *record;
}

// Carries out one decoded request. The request is held by value, so pointers into it stay valid
// across suspensions. The result is false when the page went away before the work was complete;
// refusals and storage errors are thrown.
QCoro::Task<bool> EditorPageArchives::carryOut(LibraryRequest request) {
    QPointer<EditorPageArchives> self(this);
    page_->finishGesture();
    const EditorSessionPtr own = page_->session();
    auto flushing = own->flush();
    co_await flushing;
    if (!self || !page_->mounted()) co_return false;
    // Nothing in the library is changed while the page's own document cannot be stored.
    if (own->saveError()) throw StateError(QStringLiteral("当前存档保存失败：") + *own->saveError());

    const auto repository = own->repository();

    if (std::holds_alternative<DedupArchivesRequest>(request)) {
        // Stays empty if there is no dialog or it gives no count. The request still counts as
        // done, but no message is shown.
        std::optional<int> removed;
        auto prepare = [self, this]() -> QCoro::Task<void> {
            if (!self) co_return;
            if (page_->editingTabs()) {
                auto flushingAll = flushEveryTab(QStringLiteral("无法保存打开的存档"));
                co_await flushingAll;
            } else {
                const EditorSessionPtr session = page_->session();
                auto flushingOwn = session->flush();
                co_await flushingOwn;
                if (session->saveError()) throw StateError(*session->saveError());
            }
        };
        // Evaluated whenever the dialog calls it, so the set reflects the sessions open at that
        // moment. It names the archives that open sessions are linked to.
        auto protectedIds = [self, this]() {
            QSet<QString> ids;
            if (!self) return ids;
            for (const EditorSessionPtr& session : everySession()) {
                if (session && session->isLinked() && session->archiveId()) ids.insert(*session->archiveId());
            }
            return ids;
        };
        if (dialogs_.dedup) {
            auto deduplicating = dialogs_.dedup(prepare, protectedIds);
            removed = co_await deduplicating;
        }
        if (!self) co_return false;
        auto refreshing = refreshLibraryView();
        co_await refreshing;
        if (removed && self) {
            page_->message(QStringLiteral("已清理 ") + QString::number(*removed) +
                           QStringLiteral(" 个重复存档，历史版本已保留。"));
        }
        co_return true;
    }
    if (std::holds_alternative<DeleteArchivesRequest>(request) ||
        std::holds_alternative<DeleteArchiveRequest>(request)) {
        QSet<QString> ids;
        // A single deletion fails if the archive is missing, while the list form is taken as it
        // comes. The set drops repeats: a, a, b becomes a, b.
        if (const auto* one = std::get_if<DeleteArchiveRequest>(&request)) {
            auto checking = archiveToChange(one->id);
            co_await checking;
            ids.insert(one->id);
        } else {
            const QStringList& listed = std::get<DeleteArchivesRequest>(request).ids;
            ids = QSet<QString>(listed.begin(), listed.end());
        }
        // An empty list succeeds without touching tabs or storage.
        if (ids.isEmpty()) co_return true;
        auto deleting = deleteArchives(ids);
        co_await deleting;
        co_return true;
    }
    if (const auto* rename = std::get_if<RenameArchiveRequest>(&request)) {
        auto checking = archiveToChange(rename->id);
        const ArchiveRecord archive = co_await checking;
        // Passing the archive's own id as updateId changes the existing record. A note or tags
        // missing from the request keep their stored values.
        auto saving =
            repository->saveArchive(archive.document(), archive.id(), rename->name,
                                    SaveArchiveOptions{.note = rename->note.value_or(archive.note()),
                                                       .tags = rename->tags.value_or(archive.tags()),
                                                       .updateId = archive.id()});
        const ArchiveRecord saved = co_await saving;
        if (!self) co_return false;
        // No session is excepted, so each editable one showing the stored text takes the new name,
        // the page's own included.
        auto relinking =
            relinkTwins(nullptr, saved.id(), canonicalText(saved.document()), saved.name(), true);
        co_await relinking;
        if (!self) co_return false;
        auto refreshing = refreshLibraryView();
        co_await refreshing;
        co_return true;
    }
    if (const auto* rollback = std::get_if<RollbackArchiveRequest>(&request)) {
        const QString id = rollback->id;
        const QString versionId = rollback->versionId;
        const OpenPlacement placement = rollback->placement;
        auto checking = archiveToChange(id);
        const ArchiveRecord archive = co_await checking;
        auto versionsLoading = repository->listVersions(id);
        const std::vector<ArchiveVersion> versions = co_await versionsLoading;
        const auto found = std::find_if(versions.begin(), versions.end(),
                                        [&](const ArchiveVersion& v) { return v.id() == versionId; });
        if (found == versions.end()) throw StateError(QStringLiteral("历史版本已不存在"));
        const Formation document = Formation::fromJson(found->document().toJson());
        QString name = archive.name();
        // The archive's current name is kept without a check. Only a version that carried another
        // name goes through uniqueDocumentName, since that name may be in use by now.
        if (found->name() != archive.name()) {
            auto naming = repository->uniqueDocumentName(found->name());
            name = co_await naming;
        }
        // The version's content, note and tags are written as the new state of the same archive.
        auto saving = repository->saveArchive(
            document, archive.id(), name,
            SaveArchiveOptions{.note = found->note(), .tags = found->tags(), .updateId = archive.id()});
        const ArchiveRecord saved = co_await saving;
        const QString text = canonicalText(saved.document());
        // A fresh session id: with forced navigation an equal id would bring back a tab that still
        // shows the content from before the rollback.
        auto session = EditorSession::create(repository, EditorSessionOptions{.document = saved.document(),
                                                                              .name = saved.name(),
                                                                              .sourceArchiveId = saved.id(),
                                                                              .savedFingerprint = text});
        auto relinking = session->markArchived(saved.id(), text, saved.name());
        co_await relinking;
        // Navigation is forced so that the rolled-back content is shown through the tabs directly.
        auto opening = openSession(session, placement, true);
        co_return co_await opening;
    }

    // The pointer is not const so that the document can be moved out of the request. The session
    // gets no source archive, so it starts unlinked.
    if (auto* created = std::get_if<NewDocumentRequest>(&request)) {
        auto session = EditorSession::create(
            repository, EditorSessionOptions{.document = std::move(created->document),
                                             .name = created->name.value_or(QStringLiteral("未命名阵型"))});
        auto opening = openSession(session, created->placement, false);
        co_return co_await opening;
    }

    // The remaining alternative. std::get throws for any other type, so a new kind of request
    // needs its own branch above this line.
    const OpenStoredRequest stored = std::get<OpenStoredRequest>(request);
    const QString& id = stored.id;
    EditorSessionPtr session;
    if (stored.source == OpenStoredRequest::Source::Draft) {
        auto drafting = repository->listDrafts();
        const std::vector<DraftRecord> drafts = co_await drafting;
        const auto draft =
            std::find_if(drafts.begin(), drafts.end(), [&](const DraftRecord& d) { return d.id() == id; });
        if (draft == drafts.end()) throw StateError(QStringLiteral("旧工作记录已不存在，请刷新存档库"));
        if (!self) co_return false;
        // The draft is already open for editing on this page, so there is nothing to load. The
        // page is asked again because its session may have changed while the drafts were read.
        if (page_->session()->id() == id && !page_->session()->readOnly()) co_return true;
        session = EditorSession::fromDraft(repository, *draft);
    } else if (stored.source == OpenStoredRequest::Source::PresetPreview) {
        std::unique_ptr<OriginalCatalog> own;
        // Without a shared catalog a temporary one serves this branch. The matching preset is
        // copied out of it, and this `own` hides the session of the same name above.
        if (!catalog_) own = std::make_unique<OriginalCatalog>();
        const OriginalCatalog& catalog = catalog_ ? *catalog_ : *own;
        std::optional<OriginalPreset> preset;
        for (const OriginalPreset& entry : catalog.formations()) {
            // Preset ids are built from the index: index 7 matches "original-7", and its session
            // id below becomes "preview-original-7".
            if (QStringLiteral("original-") + QString::number(entry.index) == id) {
                preset = entry;
                break;
            }
        }
        if (!preset) throw StateError(QStringLiteral("预制名阵已不存在"));
        session = EditorSession::create(
            repository, EditorSessionOptions{.document = preset->decode(QStringLiteral("pool")),
                                             .name = preset->name,
                                             .id = QStringLiteral("preview-") + id,
                                             .readOnly = true});
    } else {
        auto looking = repository->archiveById(id);
        const std::optional<ArchiveRecord> archive = co_await looking;
        if (!archive) throw StateError(QStringLiteral("存档已不存在，请刷新存档库"));
        // Only a session opened for editing gets the saved fingerprint and the link to the
        // archive. Any other source reaching this branch opens read-only and without them.
        const bool edit = stored.source == OpenStoredRequest::Source::ArchiveEdit;
        const QString text = canonicalText(archive->document());
        session = EditorSession::create(
            repository,
            EditorSessionOptions{.document = archive->document(),
                                 .name = archive->name(),
                                 .id = archive->id(),
                                 .sourceArchiveId = archive->id(),
                                 .savedFingerprint = edit ? std::optional<QString>(text) : std::nullopt,
                                 .readOnly = !edit});
        if (edit) {
            auto relinking = session->markArchived(archive->id(), text, archive->name());
            co_await relinking;
        }
    }
    auto opening = openSession(session, stored.placement, false);
    co_return co_await opening;
}

// Hands the session to the page or its tabs and owns its cleanup: if the page is gone or opening
// fails, the session is disposed here, so callers need not do it.
QCoro::Task<bool> EditorPageArchives::openSession(EditorSessionPtr session, OpenPlacement placement,
                                                  bool forceNavigation) {
    QPointer<EditorPageArchives> self(this);
    if (!self || !page_->mounted()) {
        session->dispose();
        co_return false;
    }
    // A read-only session is not tied to a file, and the format is applied only together with a
    // path.
    if (!session->readOnly() && placement.filePath) {
        session->setFilePath(*placement.filePath);
        session->setFileFormat(placement.fileFormat);
    }
    const bool newTab = placement.newTab;
    std::exception_ptr failure;
    try {
        const EditorTabsPtr tabs = page_->editingTabs();
        // Forced navigation goes straight to the tabs and ignores placement.newTab. Without tabs
        // it falls back to the page's callback.
        if (forceNavigation && tabs) {
            auto opening = tabs->open(session, true);
            co_await opening;
        } else {
            auto open = page_->openCallback();
            // Thrown inside the try block so that the session is disposed on this path as well.
            if (!open) throw StateError(QStringLiteral("请先完成或关闭主窗口中的对话框"));
            auto opening = open(session, newTab);
            co_await opening;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        session->dispose();
        std::rethrow_exception(failure);
    }
    co_return true;
}

// Deletes the records once open sessions have been dealt with. With tabs, these are flushed and
// told of the removal first; if a flush fails, nothing is deleted.
QCoro::Task<void> EditorPageArchives::deleteArchives(QSet<QString> ids) {
    QPointer<EditorPageArchives> self(this);
    if (const EditorTabsPtr tabs = page_->editingTabs()) {
        auto flushing = flushEveryTab(QStringLiteral("无法保存其他标签页"));
        co_await flushing;
        auto removing = tabs->removeArchives(ids);
        co_await removing;
    } else {
        const EditorSessionPtr own = page_->session();
        // Without tabs the page cannot let go of its own document, so deleting the archive it is
        // linked to is refused for the whole set.
        if (own->isLinked() && own->archiveId() && ids.contains(*own->archiveId())) {
            throw StateError(QStringLiteral("请先关闭此存档的编辑窗口再删除"));
        }
    }
    auto deleting = page_->session()->repository()->deleteArchives(QStringList(ids.begin(), ids.end()));
    co_await deleting;
    if (!self) co_return;
    auto refreshing = refreshLibraryView();
    co_await refreshing;
}

}  // namespace nuv
