/*
 * Hosts one editor page for a set of tabs and ties it to quitting and tab switching. The
 * constructor first puts a switch guard on the tabs and a flush guard on the engine context, then
 * builds the tab strip and the page around the active session. When the tabs report a change, the
 * page gets the new session in place and is not built again. The destructor undoes this in a fixed
 * order while the tabs are still held.
 */
#include "app/editor_page/editor_workspace.h"

#include "app/editor_page/editor_page.h"
#include "app/engine_context.h"
#include "domain/errors.h"
#include "editor/editor_tab_strip.h"
#include "platform/app_language.h"

#include <QPointer>
#include <QVBoxLayout>

namespace nuv {

EditorWorkspace::EditorWorkspace(EngineContext& context, EditorTabsPtr tabs, QString dataPath,
                                 QWidget* parent)
    : QWidget(parent), context_(&context), tabs_(std::move(tabs)), dataPath_(std::move(dataPath)) {
    setObjectName(QStringLiteral("editor-workspace"));
    // Thrown before any guard is registered, because the destructor does not run for a constructor
    // that throws and could not take them back.
    if (!tabs_) throw ArgumentError(QStringLiteral("编辑区需要标签页"));
    QPointer<EditorWorkspace> self(this);
    tabs_->setTabSwitchGuard([self]() -> QCoro::Task<bool> {
        if (!self || !self->page_) co_return true;
        QCoro::Task<bool> preparing = self->page_->controller().prepareForTabSwitch();
        co_return co_await preparing;
    });
    // Registered before the page's own guard, so that on quit the page stores its work first and
    // the flush of every tab runs last.
    std::weak_ptr<EditorTabsController> weakTabs = tabs_;
    QPointer<EditorWorkspace> workspace(this);
    // Holds the tabs weakly, so a registered guard does not keep them alive; tabs already gone or
    // disposed have nothing to flush and count as success.
    flushGuard_ = context.exitGuards().add([weakTabs, workspace]() -> QCoro::Task<bool> {
        const EditorTabsPtr tabs = weakTabs.lock();
        if (!tabs || tabs->isDisposed()) co_return true;
        QCoro::Task<bool> flushing = tabs->flushAll();
        if (co_await flushing) co_return true;
        // Another tab than the shown one failed to save (the shown one says so itself).
        if (workspace && workspace->page_) {
            for (const EditorSessionPtr& session : tabs->allSessions()) {
                if (session->saveError()) {
                    workspace->page_->controller().showQuitRefused(*session->saveError());
                    break;
                }
            }
        }
        co_return false;
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    strip_ = new EditorTabStrip(tabs_, context.language());
    EditorTabsPtr owner = tabs_;
    page_ = new EditorPage(context,
                           EditorPageDescription{
                               .session = tabs_->activeSession(),
                               .sidebar = false,
                               .dataPath = dataPath_,
                               .tabStrip = strip_,
                               .tabs = tabs_,
                               .onOpen = [owner](EditorSessionPtr session, bool newTab) -> QCoro::Task<void> {
                                   return owner->open(std::move(session), false, newTab);
                               },
                           },
                           this);
    layout->addWidget(page_);
    connect(tabs_.get(), &EditorTabsController::changed, this, &EditorWorkspace::showActive);
}

EditorWorkspace::~EditorWorkspace() {
    if (context_) context_->exitGuards().remove(flushGuard_);
    if (tabs_) tabs_->clearTabSwitchGuard();
    // The page lets go of its session before the strip and the tabs go.
    delete page_.data();
    // The strip is tracked by a QPointer, so if the page has already destroyed it this deletes
    // null, which does nothing.
    delete strip_;
}

void EditorWorkspace::showActive() {
    if (!page_ || tabs_->isDisposed()) return;
    const EditorSessionPtr active = tabs_->activeSession();
    if (!active) return;
    // Starts from the page's current description, so the strip, the tabs and onOpen carry over and
    // only the session differs.
    EditorPageDescription description = page_->controller().description();
    description.session = active;
    page_->setDescription(std::move(description));
}

void EditorWorkspace::close() {
    // Repeated calls emit closed() once, until keepOpen() resets the flag.
    if (closed_) return;
    closed_ = true;
    emit closed();
}

}  // namespace nuv
