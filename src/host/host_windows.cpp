/*
 * Runs two secondary engines, the toolbox and the library, in one sidebar window beside the
 * editor, and carries calls between them and the main engine. Calls enter through guarded
 * handlers, which pass what they do not know to the shared ones; requests meant for the main
 * engine are relayed and its reply is returned unchanged. The latest toolbox state, the data path
 * and the active draft are held here, so an engine that starts late can ask for them.
 * selectSidebarMode starts an engine on demand and puts its view in the window. Stacking and
 * lifecycle work is queued and checks the windows again when it runs.
 */
#include "host/host_windows.h"

#include "app/startup/library_preopening.h"
#include "embedding/text_channel.h"
#include "host/host_titles.h"
#include "host/pair_windows.h"
#include "host/sidebar_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace nuv {
namespace {

// These strings travel over the channels as sidebar modes and also serve as the key passed to
// openEngineChannels and closeEngineChannels, so they cannot be changed here alone.
constexpr const char* kToolboxMode = "toolbox";
constexpr const char* kLibraryMode = "library";
// Calibrated RGB (0.953, 0.965, 0.922), as behind the editor's view.
constexpr QRgb kEngineBackground = 0xFFF3F6EB;

const QString kInactiveCode = QStringLiteral("inactive");
const QString kInactiveMessage = QStringLiteral("当前没有活动阵型");
const QString kArgumentsCode = QStringLiteral("arguments");
const QString kEditorNotReady = QStringLiteral("编辑器未准备好");

// In the order x, y, width, height, as doubles, so the list has one number type throughout.
Json frameList(const QRect& r) {
    return Json::array({static_cast<double>(r.x()), static_cast<double>(r.y()),
                        static_cast<double>(r.width()), static_cast<double>(r.height())});
}

Json sizeList(const QSize& s) {
    return Json::array({static_cast<double>(s.width()), static_cast<double>(s.height())});
}

// Strict about the type: 1 or "true" is refused like a missing key. On false `*out` is left
// untouched.
bool boolMember(const Json& map, const char* key, bool* out) {
    if (!map.is_object()) return false;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_boolean()) return false;
    *out = found->get<bool>();
    return true;
}

// The pointer leads into `map` itself, so it holds just as long as `map` lives unchanged.
const Json* objectMember(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto found = map.find(key);
    return found != map.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace

// One secondary engine and the channel the host steers it by.
struct HostWindows::Secondary {
    QString name;
    QString entryPoint;
    QString key;  // its language channel's key, and its sidebar mode
    QString controlChannel;
    std::unique_ptr<Engine> engine;
    MethodChannel control;
    bool started = false;  // its entry point ran; only then can its view be shown

    QWidget* view() const { return started && engine ? engine->view() : nullptr; }
};

HostWindows::HostWindows(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), editor_(setup_.editorWindow) {
    // Neither engine exists yet; ensureSecondary makes it on first use. The toolbox's control
    // channel has the same name as the main engine's windows channel, and the messenger alone
    // tells the two apart.
    toolbox_ = std::make_unique<Secondary>(Secondary{QStringLiteral("nuv-toolbox"),
                                                     QStringLiteral("toolboxMain"),
                                                     QString::fromLatin1(kToolboxMode),
                                                     QString::fromLatin1(kWindowsChannelName),
                                                     nullptr,
                                                     {},
                                                     false});
    library_ = std::make_unique<Secondary>(Secondary{QStringLiteral("nuv-library"),
                                                     QStringLiteral("libraryMain"),
                                                     QString::fromLatin1(kLibraryMode),
                                                     QString::fromLatin1(kLibraryChannelName),
                                                     nullptr,
                                                     {},
                                                     false});
    windowsChannel_ = MethodChannel(QString::fromLatin1(kWindowsChannelName), setup_.mainMessenger);
    windowsChannel_.setMethodCallHandler(guarded(&HostWindows::handleMain, "窗口已关闭"));
    if (editor_) {
        editor_->installEventFilter(this);
        (void)editor_->winId();
        // The winId() call above makes the native window; without it windowHandle() could be null
        // here, and the filter that sees mouse presses on the window would not be installed.
        editorHandle_ = editor_->windowHandle();
        if (editorHandle_) editorHandle_->installEventFilter(this);
        // The frame callback may come after this object has gone, hence the weak pointer.
        QPointer<HostWindows> self(this);
        setup_.windows->watchFrame(editor_, [self]() {
            if (self) self->windowFramed();
        });
    }
}

HostWindows::~HostWindows() {
    // The engines' views sit in the sidebar window: the engines take them first.
    toolbox_->engine.reset();
    library_->engine.reset();
    sidebar_.reset();
}

// Wraps a member function as a channel handler. Once this object or the editor window is gone, the
// call is answered with the error "closed" and the member is not entered, so the handlers may rely
// on an editor being there when they begin.
MethodChannel::Handler HostWindows::guarded(void (HostWindows::*handle)(const MethodCall&,
                                                                        const MethodResult&),
                                            const char* closedMessage) {
    QPointer<HostWindows> self(this);
    const QString closed = QString::fromUtf8(closedMessage);
    return [self, handle, closed](const MethodCall& call, const MethodResult& result) {
        if (!self || !self->editor_) {
            result.error(QStringLiteral("closed"), closed);
            return;
        }
        (self.data()->*handle)(call, result);
    };
}

Engine* HostWindows::toolboxEngine() const {
    return toolbox_->engine.get();
}
Engine* HostWindows::libraryEngine() const {
    return library_->engine.get();
}
QWidget* HostWindows::toolboxView() const {
    return toolbox_->view();
}
QWidget* HostWindows::libraryView() const {
    return library_->view();
}

bool HostWindows::sidebarVisible() const {
    return sidebar_ && sidebar_->isVisible();
}

// Null for an unknown mode, which is also how handleSidebarCall tells a valid mode from an invalid
// one.
HostWindows::Secondary* HostWindows::secondary(const QString& mode) const {
    if (mode == QLatin1String(kToolboxMode)) return toolbox_.get();
    if (mode == QLatin1String(kLibraryMode)) return library_.get();
    return nullptr;
}

// --- Secondary engines -------------------------------------------------------------------------

bool HostWindows::ensureToolbox() {
    return ensureSecondary(*toolbox_);
}
bool HostWindows::ensureLibrary() {
    return ensureSecondary(*library_);
}

// Makes the engine, opens its channels, runs its entry point and only then marks it started. A
// later call returns at once; after a failure everything is undone, so the next call begins afresh
// with a new engine.
bool HostWindows::ensureSecondary(Secondary& s) {
    if (s.started) return true;
    s.engine = std::make_unique<Engine>(s.name, EngineOptions{setup_.assetDirectory});
    if (setup_.openEngineChannels) setup_.openEngineChannels(*s.engine, s.key);
    s.control = MethodChannel(s.controlChannel, s.engine->messenger());
    if (&s == toolbox_.get()) {
        s.control.setMethodCallHandler(guarded(&HostWindows::handleToolbox, "主窗口已关闭"));
    } else {
        s.control.setMethodCallHandler(guarded(&HostWindows::handleLibrary, "主窗口已关闭"));
    }
    // Every channel is in place before the entry point runs, so its first calls find them.
    if (!s.engine->run(s.entryPoint, setup_.entries) || !s.engine->view()) {
        // The empty channel makes the isValid() checks elsewhere hold back messages to an engine
        // that is about to be destroyed. The channels opened from outside are closed before the
        // engine goes.
        s.control = MethodChannel();
        if (setup_.closeEngineChannels) setup_.closeEngineChannels(s.key);
        s.engine.reset();
        return false;
    }
    EngineView* view = s.engine->view();
    QPalette background = view->palette();
    background.setColor(QPalette::Window, QColor::fromRgb(kEngineBackground));
    view->setPalette(background);
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set above would have no effect.
    view->setAutoFillBackground(true);
    s.started = true;
    return true;
}

void HostWindows::setLibraryPreopening(std::shared_ptr<LibraryPreopening> preopening) {
    libraryPreopening_ = std::move(preopening);
    preopenLibrary();
}

void HostWindows::boardPainted() {
    boardPainted_ = true;
    preopenLibrary();
}

// Not before the board has shown: the library's check would compete with the main engine's
// opening of the same file for the disk and the processor.
void HostWindows::preopenLibrary() {
    // Called each time one of its conditions may have been met: the preopening was handed over,
    // the board was painted or the data path changed. Whichever comes last starts the work. Once
    // the library engine runs, nothing is opened ahead any more.
    if (!boardPainted_ || !libraryPreopening_ || library_->started || !libraryDataPath_ ||
        libraryDataPath_->isEmpty())
        return;
    libraryPreopening_->start(*libraryDataPath_);
}

// --- Channel handlers --------------------------------------------------------------------------

void HostWindows::handleMain(const MethodCall& call, const MethodResult& result) {
    const QString& method = call.method;
    const Json& arguments = call.arguments;
    if (method == QLatin1String("initialize")) {
        configureSidebar(arguments.is_object() ? arguments : Json::object());
        ensureSidebarWindow();
        // Starts the toolbox engine and puts its view into the sidebar, but does not activate the
        // window. The answer is false when the engine could not start.
        result.success(selectSidebarMode(QString::fromLatin1(kToolboxMode), false));
    } else if (method == QLatin1String("publishState")) {
        if (!arguments.is_object()) {
            result.error(kArgumentsCode, QStringLiteral("状态必须是对象"));
            return;
        }
        // Kept also while no toolbox engine runs; the toolbox fetches it with "ready".
        latestToolboxState_ = arguments;
        QString draft;
        // A missing or non-text id counts as no draft. Going from "a" to "b", or from "a" to none,
        // refreshes the library; publishing "a" twice does not, so frequent state updates cause no
        // needless refresh.
        const std::optional<QString> activeDraftId = channelTextMember(arguments, "activeDraftId", &draft)
                                                         ? std::optional<QString>(draft)
                                                         : std::nullopt;
        if (activeDraftId != libraryActiveDraftId_) {
            libraryActiveDraftId_ = activeDraftId;
            sendLibraryRefresh();
        }
        if (toolbox_->control.isValid())
            toolbox_->control.invokeMethod(QStringLiteral("receiveState"), arguments);
        result.success(true);
    } else if (method == QLatin1String("deactivate")) {
        // From here on "editState" and "mainAction" are answered with "inactive", until a new
        // state arrives.
        latestToolboxState_.reset();
        if (sidebar_) sidebar_->hide();
        notifySidebarState();
        result.success(true);
    } else if (method == QLatin1String("showLibrary")) {
        QString dataPath;
        if (!channelTextMember(arguments, "dataPath", &dataPath) || dataPath.isEmpty()) {
            result.error(kArgumentsCode, QStringLiteral("缺少存档库路径"));
            return;
        }
        // Must come before the selection: selectSidebarMode refuses the library while no data path
        // is held.
        configureSidebar(arguments);
        const bool shown = selectSidebarMode(QString::fromLatin1(kLibraryMode), true);
        if (shown) sendLibraryRefresh();
        result.success(shown);
    } else if (method == QLatin1String("refreshLibrary")) {
        sendLibraryRefresh();
        result.success(nullptr);
    } else if (method == QLatin1String("activateWindow")) {
        activateWindow(editor_);
        // The answer is what the window system reports right after the request, not that the
        // request was made.
        result.success(setup_.windows->isKeyWindow(editor_));
    } else if (method == QLatin1String("setToolboxVisible")) {
        bool visible = false;
        if (!boolMember(arguments, "visible", &visible)) {
            result.error(kArgumentsCode, QStringLiteral("缺少可见状态"));
            return;
        }
        // Taken before the sidebar is shown, so a toolbox that starts through this call finds the
        // state when it asks with "ready".
        if (const Json* state = objectMember(arguments, "state")) takeState(*state);
        result.success(setSidebarVisible(visible));
    } else {
        handleSharedWindowCall(call, result);
    }
}

void HostWindows::handleToolbox(const MethodCall& call, const MethodResult& result) {
    const QString& method = call.method;
    const Json& arguments = call.arguments;
    if (method == QLatin1String("ready")) {
        // The state goes out twice, as a "receiveState" call and as the answer to "ready". Without
        // an active state the answer is null and nothing is sent.
        if (latestToolboxState_) {
            toolbox_->control.invokeMethod(QStringLiteral("receiveState"), *latestToolboxState_);
            result.success(*latestToolboxState_);
        } else {
            result.success(nullptr);
        }
    } else if (method == QLatin1String("editState")) {
        // The shape of the argument is checked first, so a malformed call gets "arguments" even
        // when no formation is active. The edit is not stored here: it goes to the main engine,
        // and the held state changes when that engine sends a new one.
        if (!arguments.is_object()) {
            result.error(kArgumentsCode, QStringLiteral("工具箱状态必须是对象"));
        } else if (!latestToolboxState_) {
            result.error(kInactiveCode, kInactiveMessage);
        } else {
            relay(QStringLiteral("applyToolboxState"), arguments, result);
        }
    } else if (method == QLatin1String("mainAction")) {
        if (!channelTextMember(arguments, "action", nullptr)) {
            result.error(kArgumentsCode, QStringLiteral("缺少主窗口操作"));
        } else if (!latestToolboxState_) {
            result.error(kInactiveCode, kInactiveMessage);
        } else {
            // The editor comes forward before the main engine is asked, because the reply may take
            // any length of time.
            activateWindow(editor_);
            relay(QStringLiteral("mainAction"), arguments, result);
        }
    } else {
        handleSecondaryWindowCall(call, result, QString::fromLatin1(kToolboxMode));
    }
}

void HostWindows::handleLibrary(const MethodCall& call, const MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("ready")) {
        // The library asks for its settings once it can listen. Later changes reach it as
        // "refresh" with an object of the same form.
        result.success(libraryConfiguration());
    } else if (method == QLatin1String("openEditor")) {
        relayOpenEditor(call.arguments, result);
    } else if (method == QLatin1String("prepareDedup")) {
        relay(QStringLiteral("libraryPrepareDedup"), nullptr, result);
    } else if (method == QLatin1String("close")) {
        if (sidebar_) sidebar_->hide();
        notifySidebarState();
        result.success(true);
    } else {
        handleSecondaryWindowCall(call, result, QString::fromLatin1(kLibraryMode));
    }
}

// The window calls the toolbox and the library share; `mode` is the caller's own sidebar mode.
void HostWindows::handleSecondaryWindowCall(const MethodCall& call, const MethodResult& result,
                                            const QString& mode) {
    const QString& method = call.method;
    if (method == QLatin1String("activateWindow")) {
        // From the main engine this method raises the editor; from a secondary engine it raises
        // the sidebar and, when the other view is showing, first switches to the caller's.
        const bool shown = selectSidebarMode(mode, true);
        result.success(shown && sidebar_ && setup_.windows->isKeyWindow(sidebar_.get()));
    } else {
        handleSharedWindowCall(call, result);
    }
}

// The window calls that every engine may make, whatever its window.
void HostWindows::handleSharedWindowCall(const MethodCall& call, const MethodResult& result) {
    const QString& method = call.method;
    // Last stop for calls from all three engines: a method that is not known here either is
    // answered as not implemented.
    if (method == QLatin1String("selectSidebarMode") || method == QLatin1String("setSidebarVisible") ||
        method == QLatin1String("configureSidebar")) {
        handleSidebarCall(call, result);
    } else if (method == QLatin1String("resetWindowPositions")) {
        result.success(resetWindowPositions());
    } else if (method == QLatin1String("diagnostics")) {
        result.success(setup_.diagnostics ? setup_.diagnostics() : Json::object());
    } else {
        result.notImplemented();
    }
}

void HostWindows::handleSidebarCall(const MethodCall& call, const MethodResult& result) {
    const QString& method = call.method;
    // While a sheet is open on the sidebar, its view must not be switched or hidden beneath it.
    // "configureSidebar" is let through because it records values and leaves the window alone.
    if (method != QLatin1String("configureSidebar") && sidebar_ && setup_.windows->hasSheet(sidebar_.get())) {
        result.error(QStringLiteral("file_dialog_open"), QStringLiteral("请先完成侧栏中的文件选择"));
        return;
    }
    // The common keys take effect before the method's own checks, also when those then fail.
    const Json map = call.arguments.is_object() ? call.arguments : Json::object();
    configureSidebar(map);
    if (const Json* state = objectMember(map, "state")) takeState(*state);

    if (method == QLatin1String("configureSidebar")) {
        result.success(true);
    } else if (method == QLatin1String("selectSidebarMode")) {
        QString mode;
        if (!channelTextMember(map, "mode", &mode) || !secondary(mode)) {
            result.error(kArgumentsCode, QStringLiteral("缺少有效侧栏模式"));
            return;
        }
        if (!selectSidebarMode(mode, true)) {
            result.error(QStringLiteral("sidebar_unavailable"),
                         QStringLiteral("侧栏尚未准备好，请先初始化存档库路径"));
            return;
        }
        // The tab is optional and a wrong type is ignored without an error: 2 is passed on, "2" is
        // not. It is sent after the selection, which has started the toolbox engine and opened its
        // control channel by then.
        const auto tab = map.find("toolboxTab");
        if (mode == QLatin1String(kToolboxMode) && tab != map.end() && tab->is_number_integer() &&
            toolbox_->control.isValid()) {
            toolbox_->control.invokeMethod(QStringLiteral("selectToolboxTab"), *tab);
        }
        result.success(true);
    } else {
        bool visible = false;
        if (!boolMember(map, "visible", &visible)) {
            result.error(kArgumentsCode, QStringLiteral("缺少侧栏可见状态"));
            return;
        }
        result.success(setSidebarVisible(visible));
    }
}

void HostWindows::configureSidebar(const Json& map) {
    QString dataPath;
    // An empty or missing path leaves the held one in place, and an unchanged one does not ask for
    // the preopening again.
    if (channelTextMember(map, "dataPath", &dataPath) && !dataPath.isEmpty() && dataPath != libraryDataPath_) {
        libraryDataPath_ = dataPath;
        preopenLibrary();
    }
    // A missing key keeps the draft as it was, unlike a key that is present with null. Callers can
    // thus change the data path alone.
    if (map.is_object() && map.contains("activeDraftId")) {
        // An explicit null (or any other non-text) clears it.
        QString draft;
        libraryActiveDraftId_ =
            channelTextMember(map, "activeDraftId", &draft) ? std::optional<QString>(draft) : std::nullopt;
    }
}

// For states that come along with another call. Unlike "publishState" it leaves the library's
// active draft as it is.
void HostWindows::takeState(const Json& state) {
    latestToolboxState_ = state;
    if (toolbox_->control.isValid()) toolbox_->control.invokeMethod(QStringLiteral("receiveState"), state);
}

Json HostWindows::libraryConfiguration() const {
    Json configuration = Json::object();
    // With nothing held yet the path is sent as an empty text and the draft as null, so both keys
    // are present in every configuration.
    configuration["dataPath"] = toUtf8(libraryDataPath_.value_or(QString()));
    configuration["activeDraftId"] =
        libraryActiveDraftId_ ? Json(toUtf8(*libraryActiveDraftId_)) : Json(nullptr);
    return configuration;
}

void HostWindows::sendLibraryRefresh() const {
    if (library_->control.isValid())
        library_->control.invokeMethod(QStringLiteral("refresh"), libraryConfiguration());
}

// Passes a secondary engine's call to the main engine. The caller is answered either at once with
// "closed", when there is no channel, or by the main engine's own reply.
void HostWindows::relay(const QString& method, const Json& arguments, const MethodResult& result) const {
    if (!windowsChannel_.isValid()) {
        result.error(QStringLiteral("closed"), kEditorNotReady);
        return;
    }
    // No time limit and no record: the main engine's answer goes back as it is, whenever it comes.
    windowsChannel_.invokeMethod(method, arguments,
                                 [result](const ChannelReply& reply) { result.reply(reply); });
}

void HostWindows::relayOpenEditor(const Json& request, const MethodResult& result) {
    if (!request.is_object()) {
        result.error(kArgumentsCode, QStringLiteral("缺少存档参数"));
        return;
    }
    if (!windowsChannel_.isValid()) {
        result.error(QStringLiteral("closed"), kEditorNotReady);
        return;
    }
    QString kind;
    channelTextMember(request, "kind", &kind);
    // These kinds leave the user in the sidebar: after "archive-rename" the sidebar is raised
    // again. Any other kind, apart from "archive-dedup" below, switches the sidebar to the toolbox
    // and gives the editor the focus.
    bool keepSidebar = kind == QLatin1String("archives-delete") || kind == QLatin1String("archive-delete") ||
                       kind == QLatin1String("archive-rename");
    if (kind == QLatin1String("archive-dedup")) {
        // The editor is raised before the question goes out; when the answer is true, the sidebar
        // is brought forward again.
        activateWindow(editor_);
        keepSidebar = true;
    }
    QPointer<HostWindows> self(this);
    windowsChannel_.invokeMethod(QStringLiteral("libraryOpen"), request,
                                 [self, result, keepSidebar](const ChannelReply& reply) {
                                     // The windows as they are when the answer comes; only a plain true moves
                                     // any.
                                     if (self && self->editor_ && reply.isTrue()) {
                                         if (keepSidebar) {
                                             // The sidebar may not exist; activateWindow ignores a
                                             // null window.
                                             self->activateWindow(self->sidebar_.get());
                                         } else {
                                             // The order matters: selecting with `show` activates
                                             // the sidebar, so the editor has to be activated last
                                             // to end up in front with the focus.
                                             self->selectSidebarMode(QString::fromLatin1(kToolboxMode), true);
                                             self->activateWindow(self->editor_);
                                         }
                                     }
                                     result.reply(reply);
                                 });
}

// --- Sidebar window ----------------------------------------------------------------------------

void HostWindows::ensureSidebarWindow() {
    // The window is made once and kept until this object is destroyed. That also keeps the
    // connections below from being made twice, which would run each handler twice.
    if (sidebar_) return;
    sidebar_ = std::make_unique<SidebarWindow>(*setup_.windows);
    applySidebarTitle();
    QPointer<HostWindows> self(this);
    sidebar_->setForegroundRequest([self]() {
        if (self) self->queueVisibleEditorFront();
    });
    SidebarWindow* window = sidebar_.get();
    setup_.windows->watchFrame(window, [self]() {
        if (self) self->windowFramed();
    });
    connect(window, &SidebarWindow::closeRequested, this, [this]() {
        // Closing only hides: the window and its engine stay and can be shown again.
        if (sidebar_) sidebar_->hide();
        notifySidebarState();
    });
    connect(window, &SidebarWindow::lifecycleChanged, this, [this]() { sidebarLifecycleChanged(false); });
    connect(window, &SidebarWindow::becameKey, this, [this]() { windowBecameKey(sidebar_.get()); });
    // The whole application coming to the front also restores the stacking of the pair; any other
    // state change just renews the engines' lifecycle.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { sidebarLifecycleChanged(state == Qt::ApplicationActive); });
}

void HostWindows::applySidebarTitle() {
    // Without an `englishUI` callback the title is the Chinese one.
    if (sidebar_) sidebar_->setWindowTitle(sidebarWindowTitle(setup_.englishUI && setup_.englishUI()));
}

// Makes `mode` the sidebar's content: checks it, starts its engine if needed, makes the window,
// swaps the view, places the window the first time and reports the result to the main engine. It
// returns false for an unknown mode, a library without a data path or an engine that does not
// start, and in those cases the view shown before stays.
bool HostWindows::selectSidebarMode(const QString& mode, bool show) {
    Secondary* target = secondary(mode);
    if (!target) return false;
    // Checked before the engine is made, so a library engine is not started without a path to work
    // on.
    if (target == library_.get() && (!libraryDataPath_ || libraryDataPath_->isEmpty())) return false;
    if (!ensureSecondary(*target)) return false;
    ensureSidebarWindow();
    QWidget* view = target->view();
    if (!sidebar_ || !view) return false;
    // Both parts are needed: the mode may already match while the window does not hold the view
    // yet, as on the first selection. When both agree, the view is left alone.
    if (sidebarMode_ != mode || sidebar_->shownView() != view) {
        sidebarMode_ = mode;
        applySidebarTitle();
        sidebar_->showView(view);
    }
    positionSidebarOnce();
    // Sent on each selection of the library, also when it was showing already, so it picks up a
    // path or draft that has changed meanwhile.
    if (target == library_.get()) sendLibraryRefresh();
    if (show) activateWindow(sidebar_.get());
    notifySidebarState();
    return true;
}

bool HostWindows::setSidebarVisible(bool visible) {
    if (visible) {
        // Showing means selecting the current mode again, which starts its engine when it has not
        // run yet; if that fails, the window is not shown.
        if (!selectSidebarMode(sidebarMode_, false)) return false;
        positionSidebarOnce();
        activateWindow(sidebar_.get());
    } else if (sidebar_) {
        sidebar_->hide();
    }
    notifySidebarState();
    // The answer is the visibility afterwards, not success: hiding a sidebar that was visible
    // answers false.
    return sidebarVisible();
}

void HostWindows::positionSidebarOnce() {
    // Places the sidebar beside the editor a single time, so that later selections leave it where
    // the user has put it. Each early return leaves the flag unset, and the next selection or
    // frame report tries again.
    if (sidebarInitiallyPositioned_ || !sidebar_ || !editor_) return;
    // Until the window manager has framed the editor, its frame is only its content: lined up with
    // that, the sidebar would stand a title bar's height too high.
    const std::optional<QRect> editorFrame = placementEditorFrame().frame;
    if (!editorFrame) return;  // tried again once the editor is framed
    const std::optional<QRect> screen = setup_.windows->screenFrame(editor_);
    if (!screen) return;  // tried again next time
    // Set before the move: if the move reports a frame at once, windowFramed would otherwise come
    // back here and start over.
    sidebarInitiallyPositioned_ = true;
    sidebarPlacement_ = QStringLiteral("independent");
    placeSidebarFrame(firstSidebarPosition(*screen, *editorFrame, sidebarFrameSize()));
    // An exposed window may still lack its decorations (the window manager tells them a moment
    // later, on the first start on a display often after the exposure): keep an eye on both.
    sidebarSettling_ = !placementEditorFrame().sound || !decorationsKnown(sidebar_.get());
    sidebarCorrections_ = 0;
    // placeSidebarFrame drops the target when the sidebar already has a frame, but windowFramed
    // does nothing without one. While things are settling the target is therefore worked out
    // again.
    if (sidebarSettling_ && !sidebarFrameTarget_) {
        sidebarFrameTarget_ = firstSidebarPosition(*screen, *editorFrame, sidebarFrameSize());
    }
}

bool HostWindows::decorationsKnown(const QWidget* window) const {
    const std::optional<QRect> frame = window ? setup_.windows->windowFrame(window) : std::nullopt;
    // A frame equal to the content means no decorations have been measured. With content of 300 by
    // 600, a frame of 300 by 600 gives false and one of 310 by 635 gives true. No window or no
    // frame gives false too.
    return frame && *frame != window->geometry();
}

HostWindows::PlacementFrame HostWindows::placementEditorFrame() const {
    const std::optional<QRect> frame = setup_.windows->windowFrame(editor_);
    if (!frame) return {};
    const QRect content = editor_->geometry();
    // Sound means that the frame encloses the content and is larger than it.
    if (frame->contains(content) && *frame != content) return {frame, true};
    // Under a window manager that has only just started, Qt may have measured the decorations
    // before the window was decorated (none) or against a frame still being built (a frame
    // smaller than the content), and not measure them again. The sidebar's, once sound, stand in
    // for them: one window manager decorates both alike.
    const std::optional<QRect> sidebarFramed = sidebar_ ? setup_.windows->windowFrame(sidebar_.get()) : std::nullopt;
    if (sidebarFramed && *sidebarFramed != sidebar_->geometry() && sidebarFramed->contains(sidebar_->geometry())) {
        const QRect sidebarFrame = *sidebarFramed;
        const QRect sidebarContent = sidebar_->geometry();
        // With the sidebar's content at (110, 130) and its frame at (105, 100), the left margin is
        // 5 and the top margin 30. Editor content at (400, 230) then gets a frame that starts at
        // (395, 200).
        const QMargins margins(sidebarContent.left() - sidebarFrame.left(), sidebarContent.top() - sidebarFrame.top(),
                               sidebarFrame.right() - sidebarContent.right(),
                               sidebarFrame.bottom() - sidebarContent.bottom());
        return {content.marginsAdded(margins), true};
    }
    // What remains is the bare content rectangle. The false makes positionSidebarOnce go on
    // watching for the real decorations.
    return {frame->contains(content) ? *frame : content, false};
}

// Runs on a frame report from either window. Before the first placing it tries to place; while
// settling it recomputes the target and corrects the sidebar; after that it makes at most one last
// correction. With no target left it does nothing, so the user's own moves are not undone.
void HostWindows::windowFramed() {
    if (!sidebarInitiallyPositioned_) {
        positionSidebarOnce();
        return;
    }
    if (!sidebarFrameTarget_ || !sidebar_) return;
    const std::optional<QRect> frame = setup_.windows->windowFrame(sidebar_.get());
    if (!frame) return;
    if (sidebarSettling_) {
        // Beside the editor's frame as it is now known.
        const PlacementFrame editorFrame = placementEditorFrame();
        const std::optional<QRect> screen = setup_.windows->screenFrame(editor_);
        if (editorFrame.frame && screen) {
            sidebarFrameTarget_ = firstSidebarPosition(*screen, *editorFrame.frame, sidebarFrameSize());
        }
        const bool known = editorFrame.sound && decorationsKnown(sidebar_.get());
        // Being in the right place is not enough to stop: until the decorations of both windows
        // are known, the target itself may still shift.
        if (frame->topLeft() == *sidebarFrameTarget_) {
            if (known) {
                sidebarSettling_ = false;
                sidebarFrameTarget_.reset();
            }
            return;
        }
        // A window manager that keeps the sidebar elsewhere is not fought for long.
        constexpr int kMaxCorrections = 4;
        // The count starts at 0 and is raised before the comparison, so four corrections are made
        // and the fifth mismatch gives up.
        if (++sidebarCorrections_ > kMaxCorrections) {
            sidebarSettling_ = false;
            sidebarFrameTarget_.reset();
            return;
        }
        setup_.windows->moveFrame(sidebar_.get(), *sidebarFrameTarget_, QMargins());
        // With both decorations known the target is final, so this was the last move.
        if (known) {
            sidebarSettling_ = false;
            sidebarFrameTarget_.reset();
        }
        return;
    }
    const QPoint target = *sidebarFrameTarget_;
    // Cleared before the move, so a frame report caused by the move finds no target and the
    // sidebar is corrected just once.
    sidebarFrameTarget_.reset();
    // The sidebar's own frame differs from the editor's that stood in for it.
    if (frame->topLeft() != target) setup_.windows->moveFrame(sidebar_.get(), target, QMargins());
}

QMargins HostWindows::editorDecorations() const {
    const std::optional<QRect> frame = editor_ ? setup_.windows->windowFrame(editor_) : std::nullopt;
    // No margins when the editor is gone or not framed yet; callers then reckon with the bare
    // content size.
    if (!frame) return QMargins();
    const QRect content = editor_->geometry();
    return QMargins(content.left() - frame->left(), content.top() - frame->top(),
                    frame->right() - content.right(), frame->bottom() - content.bottom());
}

// The frame size to plan with, from the best source at hand: the measured frame, else the content
// with the editor's decorations added, else the default content size while there is no window.
QSize HostWindows::sidebarFrameSize() const {
    if (!sidebar_) return QSize(kSidebarContentWidth, kSidebarContentHeight);
    if (const std::optional<QRect> frame = setup_.windows->windowFrame(sidebar_.get())) return frame->size();
    // An estimate: content of 300 by 600 with margins of 5 left, 30 top, 5 right and 5 bottom
    // gives 310 by 635.
    return sidebar_->size().grownBy(editorDecorations());
}

void HostWindows::placeSidebarFrame(const QPoint& topLeft) {
    SidebarWindow* sidebar = sidebar_.get();
    // Read before the move, to know whether the sidebar's own frame or the editor's margins were
    // behind the placing. In the second case the target is remembered, and windowFramed corrects
    // the position once the real frame is reported.
    const bool framed = setup_.windows->windowFrame(sidebar).has_value();
    setup_.windows->moveFrame(sidebar, topLeft, editorDecorations());
    if (framed) {
        sidebarFrameTarget_.reset();
    } else {
        sidebarFrameTarget_ = topLeft;
    }
}

// True while a sheet is open on either window or a modal window is shown. Moving the windows and
// opening the history are refused during that time.
bool HostWindows::sidebarBlocked() const {
    return setup_.windows->hasSheet(editor_) || (sidebar_ && setup_.windows->hasSheet(sidebar_.get())) ||
           setup_.windows->modalWindowShown();
}

bool HostWindows::resetWindowPositions(const std::optional<QRect>& frame) {
    if (!editor_ || sidebarBlocked()) return false;
    // The caller's rectangle wins, then the editor's screen, then the sidebar's. If none is known,
    // nothing is moved and the answer is false.
    std::optional<QRect> screen = frame;
    if (!screen) screen = setup_.windows->screenFrame(editor_);
    if (!screen && sidebar_) screen = setup_.windows->screenFrame(sidebar_.get());
    if (!screen) return false;
    const std::optional<QRect> editorFrame = setup_.windows->windowFrame(editor_);
    const QSize editorFrameSize = editorFrame ? editorFrame->size() : editor_->frameGeometry().size();
    const PairPositions positions = resetPairPositions(*screen, editorFrameSize, sidebarFrameSize());
    setup_.windows->moveFrame(editor_, positions.editor, QMargins());
    if (sidebar_) {
        // Ends a settling that is still under way; otherwise the next frame report would pull the
        // sidebar back to its first position beside the editor.
        sidebarSettling_ = false;
        placeSidebarFrame(positions.sidebar);
        // Counts as the first placing, so positionSidebarOnce does not move the sidebar again
        // later.
        sidebarInitiallyPositioned_ = true;
        sidebarPlacement_ = QStringLiteral("independent");
    }
    return true;
}

void HostWindows::notifySidebarState() {
    // Queued ahead of the channel check, because the secondary engines need their lifecycle state
    // even when the main engine cannot be told.
    queueSidebarLifecycleSync();
    if (!windowsChannel_.isValid()) return;
    const bool visible = sidebarVisible();
    windowsChannel_.invokeMethod(QStringLiteral("sidebarStateChanged"),
                                 Json{{"visible", visible}, {"mode", toUtf8(sidebarMode_)}});
    // True for the toolbox alone: with the library showing, the call above says visible in mode
    // "library" and this one says false.
    windowsChannel_.invokeMethod(QStringLiteral("toolboxVisibilityChanged"),
                                 visible && sidebarMode_ == QLatin1String(kToolboxMode));
}

// --- Deferred jobs -----------------------------------------------------------------------------
// A job queued with this object as context is dropped when the object goes, which is the weak hold.

void HostWindows::queueSidebarLifecycleSync() {
    // Several requests within one turn become a single run. The two jobs below follow the same
    // pattern, each with a flag of its own.
    if (sidebarLifecycleSyncQueued_) return;
    sidebarLifecycleSyncQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this]() { runLifecycleSync(); }, Qt::QueuedConnection);
}

void HostWindows::queueVisibleEditorFront() {
    if (editorFrontQueued_) return;
    editorFrontQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this]() { runEditorFront(); }, Qt::QueuedConnection);
}

void HostWindows::queueVisibleSidebarFront() {
    if (sidebarFrontQueued_) return;
    sidebarFrontQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this]() { runSidebarFront(); }, Qt::QueuedConnection);
}

void HostWindows::runLifecycleSync() {
    // Cleared first, so a request made during this run queues another one and is not lost.
    sidebarLifecycleSyncQueued_ = false;
    if (!sidebar_) return;
    PairWindowSystem& windows = *setup_.windows;
    for (const Secondary* s : {toolbox_.get(), library_.get()}) {
        QWidget* view = s->view();
        if (!view) continue;
        const char* state = kLifecycleInactive;
        // A view is hidden when it is not the one on show or when its window cannot be seen,
        // resumed when the application is active and the sidebar has the focus, and inactive in
        // between. With the toolbox showing and the editor focused, the toolbox is inactive and
        // the library, if started, hidden.
        if (!sidebar_->isVisible() || sidebar_->isMinimized() || windows.applicationHidden() ||
            sidebarMode_ != s->key || sidebar_->shownView() != view) {
            state = kLifecycleHidden;
        } else if (windows.applicationActive() && windows.isKeyWindow(sidebar_.get())) {
            state = kLifecycleResumed;
        }
        // Sent on every run, also when it has not changed.
        TextChannel(QString::fromLatin1(kLifecycleTextChannel), s->engine->messenger())
            .send(QString::fromLatin1(state));
    }
}

// Brings the editor up behind a sidebar that has the focus. All conditions are tested here and not
// when the job is queued, since focus, sheets and visibility may change before it runs.
void HostWindows::runEditorFront() {
    editorFrontQueued_ = false;
    PairWindowSystem& windows = *setup_.windows;
    if (!editor_ || !windows.applicationActive() || windows.applicationHidden() ||
        windows.hasSheet(editor_) || windows.modalWindowShown()) {
        return;
    }
    SidebarWindow* sidebar = sidebar_.get();
    if (!sidebar || !windows.isKeyWindow(sidebar) || !sidebar->isVisible() || sidebar->isMinimized() ||
        windows.hasSheet(sidebar)) {
        return;
    }
    if (editor_->isMinimized()) {
        // Its return to normal (seen in eventFilter) brings the sidebar's focus back.
        editorRestorePending_ = true;
        // Clears the minimized flag alone, so a maximized editor comes back maximized.
        editor_->setWindowState(editor_->windowState() & ~Qt::WindowMinimized);
    }
    windows.orderAbove(sidebar, editor_);
}

// Gives the sidebar its focus back after the editor was restored on its behalf. The conditions are
// tested now and again in the queued job, as the sidebar may be hidden or the application left in
// between.
void HostWindows::finishEditorRestore() {
    auto ready = [this]() {
        return sidebar_ && setup_.windows->applicationActive() && sidebar_->isVisible() &&
               !sidebar_->isMinimized();
    };
    if (!ready()) return;
    QMetaObject::invokeMethod(
        this,
        [this, ready]() {
            if (!ready() || !editor_) return;
            // The focus comes first and the stacking second, so the pair ends with the sidebar
            // focused and above the editor.
            setup_.windows->makeKey(sidebar_.get());
            setup_.windows->orderAbove(sidebar_.get(), editor_);
        },
        Qt::QueuedConnection);
}

// The counterpart of runEditorFront for an editor that has the focus: the sidebar is stacked above
// it while the editor remains the key window. It differs in one point, that a minimized partner is
// left as it is.
void HostWindows::runSidebarFront() {
    sidebarFrontQueued_ = false;
    PairWindowSystem& windows = *setup_.windows;
    if (!editor_ || !windows.applicationActive() || windows.applicationHidden()) return;
    if (!windows.isKeyWindow(editor_) || !editor_->isVisible() || editor_->isMinimized() ||
        windows.hasSheet(editor_) || windows.modalWindowShown()) {
        return;
    }
    SidebarWindow* sidebar = sidebar_.get();
    // A hidden or minimized sidebar is not brought back.
    if (!sidebar || !sidebar->isVisible() || sidebar->isMinimized() || windows.hasSheet(sidebar)) return;
    windows.orderAbove(sidebar, editor_);
}

// --- Window order ------------------------------------------------------------------------------

void HostWindows::activateWindow(QWidget* window) {
    if (!window) return;
    setup_.windows->activate(window);
    if (window == editor_) {
        queueVisibleSidebarFront();
    } else if (window == sidebar_.get()) {
        queueVisibleEditorFront();
    }
}

void HostWindows::sidebarLifecycleChanged(bool becameActive) {
    queueSidebarLifecycleSync();
    // Both jobs can be queued without knowing which window has the focus: each requires its own
    // window to be key, so the other one returns without effect.
    if (becameActive) {
        queueVisibleSidebarFront();
        queueVisibleEditorFront();
    }
}

// Reached when the user or the window manager moves the focus: for the editor from eventFilter,
// for the sidebar from its becameKey signal.
void HostWindows::windowBecameKey(QWidget* window) {
    if (!window) return;
    if (window == editor_) {
        queueVisibleSidebarFront();
    } else if (window == sidebar_.get()) {
        queueVisibleEditorFront();
    }
}

void HostWindows::showCurrentHistory() {
    // Does nothing while a sheet or modal window is open, so the history does not come up on top
    // of an unfinished dialog.
    if (!windowsChannel_.isValid() || sidebarBlocked()) return;
    activateWindow(editor_);
    windowsChannel_.invokeMethod(QStringLiteral("showHistory"));
}

// Watches two objects for one window: the editor widget tells of activation and of its return from
// minimized, the native window of left-button presses. The events are observed and passed on, not
// consumed.
bool HostWindows::eventFilter(QObject* watched, QEvent* event) {
    if (editor_ && watched == editor_) {
        if (event->type() == QEvent::ActivationChange && editor_->isActiveWindow()) {
            windowBecameKey(editor_);
        } else if (event->type() == QEvent::WindowStateChange && editorRestorePending_ &&
                   !editor_->isMinimized()) {
            // Cleared at once, so further state changes of the editor do not hand the focus to the
            // sidebar again.
            editorRestorePending_ = false;
            finishEditorRestore();
        }
    } else if (editorHandle_ && watched == editorHandle_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The job runs after the press has been handled.
        queueVisibleSidebarFront();
    }
    return QObject::eventFilter(watched, event);
}

// --- Diagnostics -------------------------------------------------------------------------------

void HostWindows::addSidebarDiagnostics(Json& map) const {
    const Json none = Json::array();
    const SidebarWindow* sidebar = sidebar_.get();
    const bool visible = sidebarVisible();
    const Json frame = sidebar ? frameList(sidebar->frameGeometry()) : none;
    const QWidget* toolboxView = toolbox_->view();
    const QWidget* libraryView = library_->view();
    map["toolboxContentSize"] = toolboxView ? sizeList(toolboxView->size()) : none;
    map["toolboxFrame"] = frame;
    map["toolboxVisible"] = visible && sidebarMode_ == QLatin1String(kToolboxMode);
    map["toolboxResizable"] = false;
    map["hasToolboxEngine"] = toolbox_->engine != nullptr;
    map["libraryContentSize"] = libraryView ? sizeList(libraryView->size()) : none;
    map["libraryFrame"] = frame;
    map["libraryVisible"] = visible && sidebarMode_ == QLatin1String(kLibraryMode);
    // The sidebar keeps one size in both modes.
    map["libraryResizable"] = false;
    map["hasLibraryEngine"] = library_->engine != nullptr;
    map["hasActiveDocument"] = latestToolboxState_.has_value();
    map["sidebarKey"] = sidebar && setup_.windows->isKeyWindow(sidebar);
    map["sidebarPointerEvents"] = sidebar ? sidebar->pointerDiagnostics() : none;
    map["sidebarVisible"] = visible;
    map["sidebarMode"] = toUtf8(sidebarMode_);
    // The number is 0 while there is no sidebar. winId() makes the native window if it does not
    // exist yet, so asking for diagnostics can create it.
    map["sidebarWindowNumber"] = sidebar ? static_cast<std::int64_t>(sidebar->winId()) : 0;
    map["sidebarMiniaturized"] = sidebar && sidebar->isMinimized();
    map["sidebarContentSize"] = sidebar ? sizeList(sidebar->size()) : none;
    map["sidebarFrame"] = frame;
    map["sidebarPlacement"] = toUtf8(sidebarPlacement_);
}

}  // namespace nuv
