/*
 * Turns a start request from the host into the surface for one of three roles. Each entry function
 * calls startEngine, which makes the context and gives the view a start-up screen. The callback
 * handed to that screen runs prepareRoot, which awaits the loaders and ends in buildRoot, where an
 * AppRoot is put around the role's page. The context can go away during the loading, so
 * prepareRoot holds it in a QPointer and tests it again after each wait.
 */
#include "app/startup/entry_points.h"

#include "app/startup/exit_handling.h"
#include "app/library_page/library_page.h"
#include "app/startup/loaders.h"
#include "app/startup/startup_screen.h"
#include "app/toolbox/toolbox_root.h"
#include "editor/original_assets.h"
#include "library/library_presets.h"
#include "platform/app_language.h"
#include "platform/image_memory.h"
#include "platform/language_scope.h"
#include "platform/planting_preferences.h"
#include "platform/window_bridge.h"
#include "storage/formation_repository.h"

#include <QEvent>
#include <QVBoxLayout>

namespace nuv {
namespace {

constexpr QRgb kMainPageBackground = 0xFFF4F5F0;

// Both editor and library surfaces take their colours from the seed; `mainExtras`, set for the
// main engine, adds the page background and the dense inputs.
AppTheme seedTheme(bool mainExtras) {
    AppThemeOptions options;
    options.colorScheme = ColorScheme::fromSeed(kThemeSeedColor);
    if (mainExtras) {
        options.pageBackground = QColor::fromRgb(kMainPageBackground);
        options.denseOutlinedInputs = true;
    }
    return buildAppTheme(options);
}

AppTheme toolboxTheme() {
    AppThemeOptions options;  // the style's own colours
    options.denseOutlinedInputs = true;
    return buildAppTheme(options);
}

// Wraps a widget built by `build` into a LanguageScope of the engine.
QWidget* inLanguageScope(EngineContext& context, const std::function<QWidget*()>& build) {
    return new LanguageScope(context.language(), build);
}

// `session` is null except for the toolbox. The builders capture a plain pointer to the context,
// so it must be alive whenever a LanguageScope runs them. The null at the end is reached just for
// a value outside the enum.
QWidget* buildRoot(EngineContext& context, EditorSessionPtr session) {
    EngineContext* owner = &context;
    switch (context.role()) {
        case EngineRole::Main:
            return inLanguageScope(context, [owner]() {
                return new AppRoot(*owner, QStringLiteral("Nuv布阵器"), seedTheme(true),
                                   LibraryPage::mainMode(*owner));
            });
        case EngineRole::Library:
            return inLanguageScope(context, [owner]() {
                return new AppRoot(*owner, QString(), seedTheme(false),
                                   LibraryPage::libraryWindowMode(*owner));
            });
        case EngineRole::Toolbox:
            return inLanguageScope(context, [owner, session]() {
                return new AppRoot(*owner, QStringLiteral("布阵器工具箱"), toolboxTheme(),
                                   new SidebarHost(*owner, session));
            });
    }
    return nullptr;
}

}  // namespace

AppRoot::AppRoot(EngineContext& context, QString titleSource, const AppTheme& theme, QWidget* home)
    : context_(&context), titleSource_(std::move(titleSource)), home_(home) {
    setObjectName(QStringLiteral("app-root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(home);
    applyAppTheme(this, theme);
    retranslate();
}

// Main and library roots have a LibraryPage as home and pass the question on to it; what follows
// the cast is for the toolbox.
QCoro::Task<void> AppRoot::untilFinished() {
    if (auto* library = qobject_cast<LibraryPage*>(home_)) {
        QCoro::Task<void> finishing = library->untilFinished();
        co_await finishing;
        co_return;
    }
    // The toolbox shows the main engine's state: it is finished once the host has answered its
    // bridge (with that state, when there is one) and the page has laid itself out again.
    QPointer<WindowBridge> bridge(context_ ? &context_->windowBridge() : nullptr);
    // The signal is awaited only while the opening is still under way. Otherwise, or without a
    // bridge, there is nothing to wait for and the task ends at once.
    if (bridge && bridge->opening()) {
        QCoro::Task<void> answering = nextSignalOrEnd(bridge.data(), &WindowBridge::openingFinished);
        co_await answering;
        co_await NextTurn{};
    }
}

void AppRoot::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// The source text is kept, not its translation, so each language change translates afresh from the
// same string. An empty source gives an empty title without asking the language.
void AppRoot::retranslate() {
    if (!context_) return;
    setWindowTitle(titleSource_.isEmpty() ? QString() : context_->language().text(titleSource_));
}

QString startupText(EngineRole role) {
    switch (role) {
        case EngineRole::Main:
            return QStringLiteral("正在打开庭院…");
        case EngineRole::Library:
            return QStringLiteral("正在加载存档库…");
        case EngineRole::Toolbox:
            return QStringLiteral("正在加载工具箱…");
    }
    return QString();
}

QCoro::Task<QWidget*> prepareRoot(QPointer<EngineContext> context) {
    if (!context) co_return nullptr;
    // A QCoro task starts running when it is created, so the loaders pushed here overlap; awaitAll
    // then waits for them together. Planting preferences are loaded for the main engine alone.
    std::vector<QCoro::Task<void>> loaders;
    loaders.push_back(whenFinished(context->artwork().ensureLoaded()));
    loaders.push_back(whenFinished(context->libraryPresets().ensurePreviewIndex()));
    if (context->role() == EngineRole::Main)
        loaders.push_back(withoutResult(context->plantingPreferences().load()));
    loaders.push_back(context->language().load());
    // Calls with by-value arguments stay out of co_await expressions (g++ 12 may destroy their
    // temporaries twice).
    QCoro::Task<void> loading = awaitAll(std::move(loaders));
    co_await std::move(loading);
    if (!context) co_return nullptr;

    EditorSessionPtr session;
    if (context->role() == EngineRole::Toolbox) {
        // The toolbox's own archive: in memory, for the life of the engine; its session never
        // saves into archives, so its edits reach the database only through the main engine.
        QCoro::Task<std::shared_ptr<FormationRepository>> opening =
            FormationRepository::open(QStringLiteral(":memory:"));
        std::shared_ptr<FormationRepository> repository = co_await std::move(opening);
        // Opening the repository was another suspension, so the earlier test of the context no
        // longer counts. Between this test and buildRoot nothing suspends, which is what allows
        // the dereference there.
        if (!context) co_return nullptr;
        session = EditorSession::create(std::move(repository), EditorSessionOptions{.persistDraft = false});
    }
    co_return buildRoot(*context, session);
}

// Does its work in the calling turn and leaves the loading to the start-up screen's callback. The
// image limits are set before the view gets content, without waiting for the host's answer on the
// budget.
EngineContext& startEngine(const EngineStart& start, EngineRole role, const QString& preferencesDirectory) {
    auto* context = new EngineContext(start, role, preferencesDirectory);
    const bool secondary = context->isSecondary();
    context->setImageLimits(ImageMemory::limits(secondary));
    // The renderer budget is a request to the host; the start-up screen does not wait for it.
    QCoro::Task<ImageLimits> budget =
        ImageMemory::configure(context->channel(QString::fromLatin1(kRendererChannel)), secondary);
    // Installed before the start-up screen, so a prepareExit that arrives during loading can
    // already be answered; while no guard is registered the answer is true.
    if (role == EngineRole::Main) initializeExitHandling(*context);

    QPointer<EngineContext> owner(context);
    const QString text = startupText(role);
    // Without a view just the context is set up, and prepareRoot is not started from here. The
    // inner callback keeps a QPointer, so if it runs after the context has gone, prepareRoot
    // yields null.
    if (start.view) {
        start.view->setContent(inLanguageScope(*context, [owner, text]() -> QWidget* {
            return new StartupScreen(*owner, text, [owner]() { return prepareRoot(owner); });
        }));
    }
    return *context;
}

void mainEntry(const EngineStart& start) {
    startEngine(start, EngineRole::Main);
}
void toolboxMainEntry(const EngineStart& start) {
    startEngine(start, EngineRole::Toolbox);
}
void libraryMainEntry(const EngineStart& start) {
    startEngine(start, EngineRole::Library);
}

EntryPointRegistry appEntryPoints(std::shared_ptr<LibraryPreopening> libraryPreopening) {
    EntryPointRegistry entries;
    entries.add(QStringLiteral("main"), mainEntry);
    entries.add(QStringLiteral("toolboxMain"), toolboxMainEntry);
    if (libraryPreopening) {
        // The lambda shares ownership, so the preopening lives at least as long as this entry. It
        // reaches the context after startEngine has returned, so it must not be needed while the
        // start-up screen is being constructed.
        entries.add(QStringLiteral("libraryMain"), [libraryPreopening](const EngineStart& start) {
            startEngine(start, EngineRole::Library).setLibraryPreopening(libraryPreopening);
        });
    } else {
        entries.add(QStringLiteral("libraryMain"), libraryMainEntry);
    }
    return entries;
}

}  // namespace nuv
