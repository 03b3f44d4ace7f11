/*
 * Sets up the application's identity and ties together the editor window, the language held for
 * the engines and the quit handshake. Configuration comes first, then construction, then launch(),
 * which makes the window from the stored entry points and backends. A language switch reaches Qt's
 * own texts through a signal, and a quit request from the window goes to the handshake.
 */
#include "host/host_application.h"

#include "app/startup/entry_points.h"
#include "app/startup/library_preopening.h"
#include "editor/asset_bundle.h"
#include "host/editor_window.h"
#include "host/host_language.h"
#include "host/host_windows.h"
#include "platform/language_qt_translations.h"

#include <QApplication>

#ifndef NUV_VERSION
#define NUV_VERSION "0.0.0"
#endif

namespace nuv {

void configureHostApplication(QApplication& application) {
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(NUV_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationName));
    // Closing the last window must run the quit handshake, never end the program by itself.
    application.setQuitOnLastWindowClosed(false);
}

QString locateAssetDirectory() { return AssetBundle::locate().root(); }

HostApplication::HostApplication(EntryPointRegistry entries, QString assetDirectory, QuitHandshake::Terminate terminate,
                                 QObject* parent)
    : QObject(parent),
      entries_(std::move(entries)),
      assetDirectory_(std::move(assetDirectory)),
      language_(std::make_unique<HostLanguage>()),
      qtTranslations_(std::make_unique<QtBaseTranslations>()) {
    if (!terminate) terminate = []() { QCoreApplication::exit(0); };
    handshake_ = new QuitHandshake(std::move(terminate), this);
    // Qt's own dialog texts follow the language in force; Chinese until an engine says otherwise.
    qtTranslations_->apply(QStringLiteral("zh"));
    connect(language_.get(), &HostLanguage::englishUIChanged, this,
            [this](bool english) { qtTranslations_->apply(english ? QStringLiteral("en") : QStringLiteral("zh")); });
}

HostApplication::HostApplication(QString assetDirectory, QuitHandshake::Terminate terminate, QObject* parent)
    : HostApplication(EntryPointRegistry{}, std::move(assetDirectory), std::move(terminate), parent) {
    // The delegated constructor ran with an empty registry; that is enough, because the entries
    // are not read before launch().
    libraryPreopening_ = std::make_shared<LibraryPreopening>();
    entries_ = appEntryPoints(libraryPreopening_);
}

// Deleted here, ahead of the members, because the window was given a reference to the language
// object. The pointer is null when the window is already gone.
HostApplication::~HostApplication() { delete window_.data(); }

void HostApplication::launch() {
    // A second launch shows the same window again. The backends are moved into the first one, so
    // useBackends() must come before.
    if (!window_) {
        auto* window = new EditorWindow(entries_, assetDirectory_, *language_, std::move(backends_));
        connect(window, &EditorWindow::quitRequested, this, [this]() { requestQuit(); });
        window_ = window;
        window->hostWindows().setLibraryPreopening(libraryPreopening_);
    }
    window_->show();
    window_->applyTitle();
}

void HostApplication::activate() {
    if (!window_) return;
    window_->hostWindows().activateWindow(window_);
}

QuitHandshake::Answer HostApplication::requestQuit() {
    return handshake_->request(window_ ? window_->lifecycleChannel() : nullptr);
}

}  // namespace nuv
