/*
 * Wires the window exchange into an editor page. It fills a WindowPage with callbacks through
 * which the exchange reads and changes the page, builds the exchange as a child of the page, then
 * sets page hooks and view factories that lead back to it. Control so runs both ways: from page to
 * exchange through the hooks, from exchange to page through the links. Archive, planting and batch
 * features are looked up at call time, with a finished task as the fallback when one is absent.
 * The links must be filled before the exchange is built, because they are moved into it.
 */
#include "app/editor_page/editor_page_archive_features.h"
#include "app/editor_page/batch/editor_page_batch.h"
#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/mirrors/editor_page_mirrors.h"
#include "app/editor_page/planting/editor_page_planting.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/editor_page/sidebar/fallback_sidebar_view.h"
#include "app/editor_page/mirrors/mirror_windows_view.h"
#include "app/editor_page/sidebar/sidebar_button_view.h"
#include "editor/original_assets.h"
#include "library/formation_thumbnail.h"
#include "platform/original_audio.h"
#include "platform/window_bridge.h"

namespace nuv {

namespace {

// A coroutine that finishes at once, so a link can hand back an awaitable task even when there is
// no feature to run.
QCoro::Task<void> nothing() {
    co_return;
}

// Takes the task by value, which keeps it in this coroutine's frame until it ends. QCoro tasks
// start without being awaited, so callers may drop the returned task and the work still goes on.
QCoro::Task<void> runQuietly(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        // Each of these operations reports its own failure on the page.
    }
}

}  // namespace

// The empty name matches a child of any name, so the type alone decides. The result is null until
// installWindowExchange has made the exchange a direct child of the page.
WindowExchange* windowExchange(const EditorPageController& page) {
    return page.findChild<WindowExchange*>(QString(), Qt::FindDirectChildrenOnly);
}

void installWindowExchange(EditorPageController& page) {
    EditorPageController* controller = &page;
    EngineContext& context = page.context();
    EditorPageHooks& hooks = page.hooks();

    WindowPage links;
    // The plain values among these links are read once, here, while session and mounted are
    // callbacks and give the page's answer at the time of each call.
    links.state = &page.writableState();
    links.session = [controller] { return controller->session(); };
    links.sidebar = page.sidebar();
    links.mounted = [controller] { return controller->mounted(); };
    links.dataPath = page.description().dataPath;
    links.tabs = page.editingTabs();
    links.bridge = &context.windowBridge();
    links.audio = &context.audio();
    links.windows = context.channel(QString::fromLatin1(WindowBridge::kChannelName));
    links.queueWindowState = [controller] { controller->queueWindowState(); };
    links.rebuild = [controller](const WindowPage::Change& change) { controller->rebuild(change); };
    links.rebuildDirectly = [controller](const WindowPage::Change& change) {
        controller->rebuildDirectly(change);
    };
    links.refreshFormationOutput = [controller] { controller->refreshFormationOutput(); };
    links.message = [controller](const QString& text) { controller->message(text); };
    links.finishGesture = [controller] { controller->finishGesture(); };
    links.focusCanvas = [controller] { controller->state().canvasFocus->requestFocus(); };
    links.refreshLibraryView = [controller] { return controller->refreshLibraryView(); };
    links.undoEditing = [controller] { return controller->undoEditing(); };
    links.redoEditing = [controller] { return controller->redoEditing(); };
    links.updateNativePlantingPointer = [controller](const ChannelValue& argument) {
        controller->updateNativePlantingPointer(argument);
    };
    links.showCurrentArchiveHistory = [controller] { controller->showCurrentArchiveHistory(); };
    links.saveArchive = [controller](bool saveAs) { return controller->saveArchive(saveAs); };
    // The operations of other features are looked up when they run, so the order in which the
    // features install their hooks does not matter.
    links.persistPlantingPreferences = [controller] {
        if (controller->hooks().persistPlantingPreferences) controller->hooks().persistPlantingPreferences();
    };
    links.resourceDiagnostics = [controller]() -> ChannelValue {
        EngineContext& engine = controller->context();
        ChannelValue stats = engine.artwork().resourceStats();
        // The keyed writes below need a map, so any other result is replaced by an empty one and
        // the thumbnail figures are still reported.
        if (!stats.is_object()) stats = ChannelValue::object();
        stats["thumbnailBytes"] = engine.thumbnails().cachedBytes();
        stats["generatedThumbnails"] = engine.thumbnails().generatedCount();
        return stats;
    };
    // This lambda is not a coroutine itself: it passes on the task of the hook. Without a hook it
    // yields an empty value from an inner coroutine that captures nothing, so nothing dangles when
    // that temporary lambda is gone.
    links.openLibraryItem = [controller](ChannelValue request) -> QCoro::Task<ChannelValue> {
        if (!controller->hooks().openLibraryItem)
            return []() -> QCoro::Task<ChannelValue> { co_return ChannelValue(); }();
        return controller->hooks().openLibraryItem(std::move(request));
    };
    // The main actions run the operations of the features that own them.
    links.transfer = [controller](QString name) -> QCoro::Task<void> {
        if (auto* features = EditorPageArchiveFeatures::of(*controller))
            return features->transfer().transfer(name);
        return nothing();
    };
    links.navigateFormation = [controller](NavigateAction action) -> QCoro::Task<void> {
        auto* features = EditorPageArchiveFeatures::of(*controller);
        if (!features) return nothing();
        // The action is a by-value parameter, so its parts can be moved on. The four file fields
        // become one link, while baseFingerprint is not passed along.
        return features->transfer().navigateFormation(
            std::move(action.document),
            FormationFileLink{std::move(action.name), std::move(action.filePath),
                              std::move(action.fileFormat), std::move(action.lastFileBackup)});
    };
    links.applyMapSelection = [controller](ChangeMapAction action) -> QCoro::Task<void> {
        auto* features = EditorPageArchiveFeatures::of(*controller);
        if (!features) return nothing();
        return features->maps().applyMapSelection(action.mapId, action.keepPlants);
    };
    links.useFormationPreset = [controller](UsePresetAction action) -> QCoro::Task<void> {
        auto* features = EditorPageArchiveFeatures::of(*controller);
        if (!features) return nothing();
        return features->maps().useFormationPreset(action.group, action.index, action.changeMap);
    };
    links.toggleSeedChooser = [controller](bool open) -> QCoro::Task<void> {
        if (auto* planting = EditorPagePlanting::of(*controller)) return planting->toggleSeedChooser(open);
        return nothing();
    };
    links.clearFormation = [controller]() -> QCoro::Task<void> {
        if (auto* batch = EditorPageBatch::of(*controller)) return batch->clearFormation();
        return nothing();
    };
    // The toolbox is used by reference with no absent case, unlike the features above that are
    // looked up as pointers.
    links.formatForOutput = [controller](FormationFormat format) -> QCoro::Task<void> {
        return EditorPageToolbox::of(*controller).formatForOutput(format);
    };

    // The page owns the exchange as its QObject parent. The lambdas below outlive neither check:
    // they hold a QPointer, which turns null when the exchange is destroyed, and test it on each
    // call.
    auto* exchange = new WindowExchange(std::move(links), &page);
    QPointer<WindowExchange> guard(exchange);
    // The page's queue coalesces the publishes of one turn; the exchange publishes.
    hooks.publishWindowState = [guard]() -> QCoro::Task<void> {
        if (!guard) return []() -> QCoro::Task<void> { co_return; }();
        return guard->publishStep();
    };
    hooks.initializeWindows = [guard]() -> QCoro::Task<void> {
        if (!guard) return []() -> QCoro::Task<void> { co_return; }();
        return guard->initializeWindows();
    };
    // This hook returns no task, so the reset runs on by itself and a failure ends in runQuietly
    // instead of reaching the caller.
    hooks.resetWindowPositions = [guard] {
        if (guard) runQuietly(guard->resetWindowPositions());
    };
    hooks.leave = [guard] {
        if (guard) runQuietly(guard->leave());
    };
    page.views().mirrorWindows = [](EditorPageController& owner, QWidget* parent) -> QWidget* {
        return new MirrorWindowsView(owner, parent);
    };
    // The mirrors tab of the toolbox adds a mirror of the current document.
    QPointer<EditorPageController> owner(&page);
    // Runs during installation, so the toolbox is reached right here and not at call time. The
    // stored service watches the page through its own QPointer and does nothing once the page is
    // gone.
    EditorPageToolbox::of(page).services().createMirror = [owner](double scale) {
        if (!owner) return;
        // A copy of the document taken before the rebuild, so the mirror is made from the document
        // as it was before the state changes.
        const Formation document = owner->session()->document();
        owner->rebuild([&document, scale](EditorPageState& s) { createMirror(s, document, scale); });
    };
    // The view takes the exchange by reference, so none can be built without one; the factory then
    // returns null, and its caller has to allow for that.
    page.views().fallbackSidebar = [guard](EditorPageController& owner, QWidget* parent) -> QWidget* {
        return guard ? new FallbackSidebarView(owner, *guard, parent) : nullptr;
    };
    page.views().sidebarModeButton = [guard](EditorPageController& owner, QWidget* parent) -> QWidget* {
        return guard ? new SidebarModeButton(owner, *guard, parent) : nullptr;
    };
}

}  // namespace nuv
