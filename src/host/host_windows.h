#pragma once

#include "domain/json.h"
#include "embedding/engine.h"
#include "embedding/method_channel.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace nuv {

class LibraryPreopening;
class PairWindowSystem;
class SidebarWindow;

inline constexpr const char* kWindowsChannelName = "nuv_formation_editor/windows";
inline constexpr const char* kLibraryChannelName = "nuv_formation_editor/library";

// The windows side of the host: the toolbox and library engines, started on demand; the sidebar
// window that shows one of their views at a time; the windows channels of the main and the toolbox
// engine and the library engine's channel, which keep the latest published window state and relay
// between the engines; the order of the editor and sidebar pair and the lifecycle texts that tell
// each secondary engine whether its view is shown and focused.
//
// Everything runs on the main thread. The deferred work is three jobs on the event queue (the
// sidebar-front job, the editor-front job and the lifecycle synchronisation), each queued at most
// once at a time and looking at the windows as they are when it runs.
class HostWindows : public QObject {
    Q_OBJECT
  public:
    struct Setup {
        QWidget* editorWindow = nullptr;     // not owned; every handler answers "closed" once it is gone
        Messenger* mainMessenger = nullptr;  // the host's end of the main engine
        EntryPointRegistry entries;
        QString assetDirectory;
        PairWindowSystem* windows = nullptr;  // not owned; outlives this object
        // Opens an engine's language, files and audio channels before its entry point runs.
        std::function<void(Engine& engine, const QString& key)> openEngineChannels;
        // Undoes that for an engine whose entry point did not start.
        std::function<void(const QString& key)> closeEngineChannels;
        std::function<bool()> englishUI;
        std::function<Json()> diagnostics;  // the window diagnostics map
    };

    explicit HostWindows(Setup setup, QObject* parent = nullptr);
    ~HostWindows() override;

    const MethodChannel& windowsChannel() const { return windowsChannel_; }

    // Where the library window's repository is opened ahead (none: the library engine opens it
    // when it starts). The opening starts once the editor's board has shown (`boardPainted`) and
    // the library's data path is known, unless the library engine runs by then.
    void setLibraryPreopening(std::shared_ptr<LibraryPreopening> preopening);
    void boardPainted();
    SidebarWindow* sidebarWindow() const { return sidebar_.get(); }
    Engine* toolboxEngine() const;
    Engine* libraryEngine() const;
    // The engine views, present once their entry point has started.
    QWidget* toolboxView() const;
    QWidget* libraryView() const;
    const QString& sidebarMode() const noexcept { return sidebarMode_; }
    const std::optional<Json>& latestToolboxState() const noexcept { return latestToolboxState_; }
    bool sidebarVisible() const;

    // The sidebar's part of the window diagnostics (every key that is not about the editor window).
    void addSidebarDiagnostics(Json& map) const;

    // Sidebar operations.
    void ensureSidebarWindow();
    bool selectSidebarMode(const QString& mode, bool show);
    bool setSidebarVisible(bool visible);
    void positionSidebarOnce();
    bool resetWindowPositions(const std::optional<QRect>& frame = std::nullopt);
    void notifySidebarState();
    void applySidebarTitle();

    // Window order.
    void activateWindow(QWidget* window);
    void queueVisibleEditorFront();
    void queueVisibleSidebarFront();
    void queueSidebarLifecycleSync();
    // A notice of the sidebar window or the application; `becameActive` for the application's
    // activation, which also brings the pair forward.
    void sidebarLifecycleChanged(bool becameActive = false);
    // The editor window or the sidebar window became the focused window.
    void windowBecameKey(QWidget* window);
    // The version-history menu command.
    void showCurrentHistory();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Secondary;

    bool ensureToolbox();
    bool ensureLibrary();
    bool ensureSecondary(Secondary& engine);
    void preopenLibrary();
    Secondary* secondary(const QString& mode) const;
    MethodChannel::Handler guarded(void (HostWindows::*handle)(const MethodCall&, const MethodResult&),
                                   const char* closedMessage);

    void handleMain(const MethodCall& call, const MethodResult& result);
    void handleToolbox(const MethodCall& call, const MethodResult& result);
    void handleLibrary(const MethodCall& call, const MethodResult& result);
    void handleSecondaryWindowCall(const MethodCall& call, const MethodResult& result, const QString& mode);
    void handleSharedWindowCall(const MethodCall& call, const MethodResult& result);
    void handleSidebarCall(const MethodCall& call, const MethodResult& result);
    void configureSidebar(const Json& map);
    void takeState(const Json& state);
    Json libraryConfiguration() const;
    void sendLibraryRefresh() const;
    void relay(const QString& method, const Json& arguments, const MethodResult& result) const;
    void relayOpenEditor(const Json& request, const MethodResult& result);
    bool sidebarBlocked() const;  // a sheet or a modal window is up on either window

    // One of the pair was framed (anew): makes a first placement that waited for the editor's frame,
    // and checks one that was made before the sidebar had its own.
    void windowFramed();
    QSize sidebarFrameSize() const;
    // The frame the window manager puts around the editor's content, which the sidebar gets too.
    QMargins editorDecorations() const;
    void placeSidebarFrame(const QPoint& topLeft);
    // The window has a frame and the window manager's decorations around its content are known.
    bool decorationsKnown(const QWidget* window) const;
    // The editor's frame as the first placement beside it takes it; `sound` once its decorations
    // are known (or stood in for by the sidebar's).
    struct PlacementFrame {
        std::optional<QRect> frame;
        bool sound = false;
    };
    PlacementFrame placementEditorFrame() const;

    void runEditorFront();
    void runSidebarFront();
    void runLifecycleSync();
    void finishEditorRestore();

    Setup setup_;
    QPointer<QWidget> editor_;
    MethodChannel windowsChannel_;
    std::unique_ptr<Secondary> toolbox_;
    std::unique_ptr<Secondary> library_;
    std::unique_ptr<SidebarWindow> sidebar_;
    QPointer<QObject> editorHandle_;  // the editor's window handle, watched for presses

    std::optional<Json> latestToolboxState_;
    std::optional<QString> libraryDataPath_;
    std::shared_ptr<LibraryPreopening> libraryPreopening_;
    bool boardPainted_ = false;
    std::optional<QString> libraryActiveDraftId_;
    QString sidebarMode_ = QStringLiteral("toolbox");
    QString sidebarPlacement_ = QStringLiteral("independent");
    bool sidebarInitiallyPositioned_ = false;
    // Where the sidebar's frame was put before the sidebar was framed; looked at once it is.
    std::optional<QPoint> sidebarFrameTarget_;
    // The first placement beside the editor was made while a window manager may not yet have told
    // either window's decorations: the target follows the editor's frame, and the sidebar is put
    // right, a few times at most, until both frames are known.
    bool sidebarSettling_ = false;
    int sidebarCorrections_ = 0;
    bool sidebarLifecycleSyncQueued_ = false;
    bool sidebarFrontQueued_ = false;
    bool editorFrontQueued_ = false;
    // The editor window is being restored for the sidebar; its return to normal finishes the job.
    bool editorRestorePending_ = false;
};

}  // namespace nuv
