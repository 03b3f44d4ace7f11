#pragma once

#include "domain/json.h"
#include "embedding/engine.h"
#include "embedding/method_channel.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QDialog;

namespace nuv {

class AudioChannel;
class EditorHoverTracker;
class FilesChannel;
class HostLanguage;
class FirstBoardPaint;
class HostWindows;
class AudioBackend;
class FilePanels;
class ImageClipboard;
class QtPairWindowSystem;
class QtWindowSystem;
class UrlOpener;
struct HostBackends;
class RendererBudget;

inline constexpr int kEditorContentWidth = 810;
inline constexpr int kEditorContentHeight = 695;
// The editor window, the gap and the sidebar side by side.
inline constexpr int kEditorPairWidth = 1228;

// Where the editor window goes on a screen with `available` geometry: centred vertically, and
// horizontally so that the editor and the sidebar beside it are centred together (at the left
// edge when the screen is narrower than the pair).
QPoint editorWindowPosition(const QRect& available, const QSize& frameSize);

// The editor window: a fixed 810 x 695 view of the main engine under a menu bar, with the main
// engine's channels. Closing it only asks to quit (see quitRequested); its title always follows
// the interface language, whatever it is set to.
class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    // Starts the main engine at "main" from `entries`. `language` (not owned) holds the language
    // for every engine and must outlive the window.
    // `backends` left empty are the Qt services.
    EditorWindow(const EntryPointRegistry& entries, QString assetDirectory, HostLanguage& language,
                 QWidget* parent = nullptr);
    EditorWindow(const EntryPointRegistry& entries, QString assetDirectory, HostLanguage& language,
                 HostBackends backends, QWidget* parent = nullptr);
    ~EditorWindow() override;

    Engine* mainEngine() const { return engine_.get(); }
    // Null before set-up has opened it.
    const MethodChannel* lifecycleChannel() const { return lifecycle_.isValid() ? &lifecycle_ : nullptr; }
    const MethodChannel& windowsChannel() const;
    // The secondary engines, the sidebar window and the windows channels.
    HostWindows& hostWindows() const { return *hostWindows_; }
    FirstBoardPaint& firstBoardPaint() const { return *firstPaint_; }
    bool englishUI() const;

    QAction* aboutAction() const { return about_; }
    QAction* versionHistoryAction() const { return versionHistory_; }
    QAction* quitAction() const { return quit_; }

    // Applies the title rule (the argument of setWindowTitle is never kept).
    void applyTitle();
    // The language switch's menu step: the first item one level below the menu bar's menus whose
    // action is the version-history action.
    void retitleVersionHistory();

    // The window diagnostics (31 entries); the sidebar's frames and sizes are empty lists while
    // there is no sidebar window.
    Json windowDiagnostics() const;

    void showAbout();
    // Activates the window, then asks the main engine for its history, unless a file panel or a
    // modal window is open.
    void showCurrentHistory();

    // The place where every engine's channels are opened, before its entry point runs: language,
    // files (the shared FilesChannel handler), audio (the shared AudioChannel handler) and the
    // renderer budget. The toolbox and library engines are set up through it as well.
    void registerEngineChannels(Engine& engine, const QString& key);

signals:
    // The close button or the Quit item: the owner runs the quit handshake.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void placeOnScreen();

    QPointer<HostLanguage> language_;
    std::unique_ptr<QtWindowSystem> windowSystem_;
    std::unique_ptr<FilePanels> panels_;
    std::unique_ptr<UrlOpener> urls_;
    std::unique_ptr<ImageClipboard> clipboard_;
    std::unique_ptr<AudioBackend> audioBackend_;
    std::unique_ptr<FilesChannel> files_;
    std::unique_ptr<AudioChannel> audio_;
    RendererBudget* rendererBudget_ = nullptr;  // child
    std::unique_ptr<QtPairWindowSystem> pairWindows_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<HostWindows> hostWindows_;
    EditorHoverTracker* hoverTracker_ = nullptr;  // child
    FirstBoardPaint* firstPaint_ = nullptr;  // child
    MethodChannel lifecycle_;
    QAction* about_ = nullptr;
    QAction* versionHistory_ = nullptr;
    QAction* quit_ = nullptr;
    QPointer<QDialog> aboutBox_;
    QString logoFile_;  // empty without an asset folder
    bool applyingTitle_ = false;
};

}  // namespace nuv
