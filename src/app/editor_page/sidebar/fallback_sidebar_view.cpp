/*
 * Builds the floating sidebar window and keeps it in step with the page state. Two layers share
 * one stacked layout, the toolbox from the start and the library page on demand, and refresh()
 * picks the layer, position and visibility after each rebuild. User actions do not alter the
 * widgets directly: they go to the exchange or the archive features, which change the state and so
 * lead back to refresh(). The callbacks hold guarded pointers, since they can run after the page
 * or exchange is gone.
 */
#include "app/editor_page/sidebar/fallback_sidebar_view.h"

#include "app/editor_page/editor_page_archive_features.h"
#include "app/editor_page/archives/editor_page_archives.h"
#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/library_page/library_page.h"
#include "editor/classic_window.h"
#include "editor/editor_session.h"
#include "library/library_browser_controller.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace nuv {

FallbackSidebarView::FallbackSidebarView(EditorPageController& page, WindowExchange& exchange,
                                         QWidget* parent)
    : QWidget(parent), page_(&page), exchange_(&exchange) {
    auto* body = new QWidget;
    layers_ = new QStackedLayout(body);
    layers_->setContentsMargins(0, 0, 0, 0);
    toolboxLayer_ = new QWidget(body);
    auto* toolboxColumn = new QVBoxLayout(toolboxLayer_);
    toolboxColumn->setContentsMargins(0, 0, 0, 0);
    // Both the factory and the widget it returns may be null; the toolbox layer then stays empty
    // but still takes part in the layout.
    if (page.views().toolboxContents) {
        if (QWidget* contents = page.views().toolboxContents(page, toolboxLayer_))
            toolboxColumn->addWidget(contents);
    }
    layers_->addWidget(toolboxLayer_);

    QPointer<WindowExchange> guard(exchange_);
    ClassicWindow::Options options;
    options.title = QStringLiteral("布阵器工具箱");
    options.width = kWidth;
    options.height = kHeight;
    options.content = body;
    options.dragKey = QStringLiteral("toolbox-drag");
    options.frameKey = QStringLiteral("fallback-sidebar-window");
    options.onMove = [guard](QPointF delta) {
        if (guard) guard->dragFallbackSidebar(delta);
    };
    options.onClose = [guard] {
        // The returned task is dropped on purpose of the callback's plain signature; a QCoro task
        // starts at the call and runs on without being awaited.
        if (guard) guard->toggleSidebar();
    };
    // Has to be set before refresh() below: a page that starts in library mode makes the library
    // layer right there, with body_ as its parent.
    body_ = body;
    window_ = new ClassicWindow(std::move(options), page.context().language(), this);
    setFixedSize(kWidth, kHeight);
    connect(&page, &EditorPageController::rebuilt, this, &FallbackSidebarView::refresh);
    refresh();
}

// The embedded library page on the session's repository; what it opens and changes goes to this
// editor page. Made when the sidebar first shows the library, not with the editor: a library page
// reads the whole archive list, which an editor that never shows it must not pay for at start-up.
void FallbackSidebarView::makeLibraryLayer() {
    EditorPageController& page = *page_;
    QPointer<EditorPageController> owner(&page);
    QPointer<WindowExchange> tabsOwner(exchange_);
    LibraryPageOptions library;
    const EditorSessionPtr& session = page.session();
    if (session) {
        // The library reads the same repository as the open session. A read-only session is not
        // reported as the active draft.
        library.repository = session->repository();
        if (!session->readOnly()) library.activeDraftId = session->id();
    }
    // Makes the callback for either way of opening; newTab is fixed when the callback is made, and
    // the page is looked up when it runs.
    auto handOver = [owner](bool newTab) {
        return [owner, newTab](EditorSessionPtr session) -> QCoro::Task<void> {
            EditorPageArchiveFeatures* features = owner ? EditorPageArchiveFeatures::of(*owner) : nullptr;
            if (!features) {
                // Nobody is left to take the session over, so it is disposed of here.
                session->dispose();
                co_return;
            }
            QCoro::Task<void> opening = features->archives().openFallbackSession(session, newTab);
            co_await opening;
        };
    };
    library.onEdit = handOver(false);
    // Only an editor page in a workspace has tabs to open a session in.
    if (page.editingTabs()) library.onEditInNewTab = handOver(true);
    library.onLibraryItem = [owner](Json request) -> QCoro::Task<bool> {
        EditorPageArchiveFeatures* features = owner ? EditorPageArchiveFeatures::of(*owner) : nullptr;
        if (!features) co_return false;
        QCoro::Task<bool> carrying = features->archives().openLibraryItem(std::move(request));
        co_return co_await carrying;
    };
    library.onSelectTab = [tabsOwner](int tab) {
        if (!tabsOwner) return;
        // The tab is set first, so the toolbox already has the right tab when it appears. If
        // saving fails, the tab stays changed but the library remains in view.
        tabsOwner->selectToolboxTab(tab);
        launchGuarded(tabsOwner->selectFallbackSidebarMode(QStringLiteral("toolbox")), "sidebar tab");
    };
    libraryLayer_ = new LibraryPage(page.context(), std::move(library), body_);
    layers_->addWidget(libraryLayer_);
    // Written straight into the state without a rebuild, because this already runs inside
    // refresh(), the handler of rebuilt.
    page.writableState().libraryPageKey = libraryLayer_;
}

void FallbackSidebarView::refresh() {
    if (!page_) return;
    const EditorPageState& state = page_->state();
    const bool library = state.sidebarMode == QLatin1String("library");
    // Made once and kept, so later switches to the library reuse the same page. The test looks at
    // the mode only.
    if (library && !libraryLayer_) makeLibraryLayer();
    // Any mode other than "library" shows the toolbox.
    layers_->setCurrentWidget(library ? libraryLayer_ : toolboxLayer_);
    // Keyboard focus stays out of a layer unless the sidebar shows it.
    toolboxLayer_->setEnabled(state.sidebarVisible && !library);
    if (libraryLayer_) libraryLayer_->setEnabled(state.sidebarVisible && library);
    move(state.fallbackSidebarPosition.toPoint());
    setVisible(state.sidebarVisible);
}

}  // namespace nuv
