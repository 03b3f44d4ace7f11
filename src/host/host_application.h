#pragma once

#include "embedding/engine.h"
#include "host/editor_window.h"
#include "host/platform_backends.h"
#include "host/quit_handshake.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QApplication;

namespace nuv {

class HostLanguage;
class LibraryPreopening;
class QtBaseTranslations;

// ASCII names: together they fix the application-support folder (and so the archive database
// and the preference files).
inline constexpr const char* kApplicationName = "nuv-formation-editor";
inline constexpr const char* kOrganizationName = "nuv";

void configureHostApplication(QApplication& application);

// The folder that holds "assets/…" (the generated artwork, the logo and the preset previews).
QString locateAssetDirectory();

// The host: owns the language held for every engine, the editor window and the quit handshake.
class HostApplication : public QObject {
    Q_OBJECT
public:
    // `terminate` empty: QCoreApplication::exit(0), which ends the program without asking the
    // windows again (their close handlers would refuse).
    HostApplication(EntryPointRegistry entries, QString assetDirectory, QuitHandshake::Terminate terminate = {},
                    QObject* parent = nullptr);
    // The program itself: the application's entry points, with the library window's repository
    // opened ahead once the editor's board has shown.
    explicit HostApplication(QString assetDirectory, QuitHandshake::Terminate terminate = {},
                             QObject* parent = nullptr);
    ~HostApplication() override;

    // The operating-system services of the window that launch() makes; by default the Qt ones.
    void useBackends(HostBackends backends) { backends_ = std::move(backends); }

    // Creates and shows the editor window (which starts the main engine), then sets its title.
    void launch();

    EditorWindow* editorWindow() const { return window_.data(); }
    HostLanguage& language() const { return *language_; }
    QuitHandshake& quitHandshake() const { return *handshake_; }
    // Null unless the host was made with the application's own entry points.
    LibraryPreopening* libraryPreopening() const { return libraryPreopening_.get(); }

    // Another start on the same data folder asked for this program: its editor window comes to the
    // front (restored when minimized), the sidebar beside it.
    void activate();

    // The quit handshake against the editor window, if there is one.
    QuitHandshake::Answer requestQuit();

private:
    EntryPointRegistry entries_;
    QString assetDirectory_;
    HostBackends backends_;
    std::shared_ptr<LibraryPreopening> libraryPreopening_;
    std::unique_ptr<HostLanguage> language_;
    std::unique_ptr<QtBaseTranslations> qtTranslations_;
    QuitHandshake* handshake_ = nullptr;  // child
    QPointer<EditorWindow> window_;
};

}  // namespace nuv
