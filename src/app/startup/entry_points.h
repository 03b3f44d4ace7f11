#pragma once

#include "app/engine_context.h"
#include "app/startup/library_preopening.h"
#include "app/startup/startup_screen.h"
#include "embedding/engine.h"
#include "platform/app_theme.h"

#include <QCoro/QCoroTask>

namespace nuv {

// The three entry points of the application, under the names the host runs them by:
// "main" (the editor window), "toolboxMain" and "libraryMain" (the sidebar window). With
// `libraryPreopening`, the library engine's page takes its repository from there when the host
// has opened it ahead.
EntryPointRegistry appEntryPoints(std::shared_ptr<LibraryPreopening> libraryPreopening = nullptr);

void mainEntry(const EngineStart& start);
void toolboxMainEntry(const EngineStart& start);
void libraryMainEntry(const EngineStart& start);

// What every entry point does, exposed for tests: makes the engine's context (owned by the
// engine), sets its image limits and asks the host for the renderer budget, installs the exit
// handling (main engine only) and shows the start-up screen in the engine's view.
// `preferencesDirectory` empty: the application-support folder.
EngineContext& startEngine(const EngineStart& start, EngineRole role, const QString& preferencesDirectory = QString());

// The start-up text of each engine.
QString startupText(EngineRole role);

// The preparations under the start-up screens; each awaits its loaders side by side and yields
// its surface's root (null when the engine went away meanwhile).
QCoro::Task<QWidget*> prepareRoot(QPointer<EngineContext> context);

// A surface's root: its title (a Chinese source text, translated; empty for none) and theme,
// around its home page.
class AppRoot : public QWidget, public StartupRoot {
    Q_OBJECT
public:
    AppRoot(EngineContext& context, QString titleSource, const AppTheme& theme, QWidget* home);
    QWidget* home() const { return home_; }
    QCoro::Task<void> untilFinished() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPointer<EngineContext> context_;
    QString titleSource_;
    QWidget* home_;
};

}  // namespace nuv
