/*
 * Builds the main window and wires the services behind it. The constructor creates the platform
 * services, the shared file and audio handlers and the main engine, opens the channels, sets up
 * HostWindows and only then runs the entry point; the destructor takes the engines down before the
 * services. Calls from an engine come in through hostHandler, which turns a HostReply into an
 * answer on the channel. The title is derived from the language and restored when something else
 * changes it, and closing the window or choosing Quit only emits quitRequested.
 */
#include "host/editor_window.h"

#include "host/audio_channel.h"
#include "host/editor_hover_tracker.h"
#include "host/files_channel.h"
#include "host/first_board_paint.h"
#include "host/host_language.h"
#include "host/host_titles.h"
#include "host/host_windows.h"
#include "host/pair_windows.h"
#include "host/platform_backends.h"
#include "host/renderer_budget.h"
#include "widgets/app_about.h"
#include "widgets/screen_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMenuBar>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <variant>

namespace nuv {
namespace {

constexpr const char* kLifecycleChannel = "nuv_formation_editor/lifecycle";
// Calibrated RGB (0.953, 0.965, 0.922).
constexpr QRgb kEditorBackground = 0xFFF3F6EB;

using HostHandle = std::function<void(const QString&, const Json&, HostRespond)>;

// A channel handler over one of the shared host handlers. It holds the window weakly: once the
// window is gone every call answers "closed".
MethodChannel::Handler hostHandler(QPointer<QWidget> window, HostHandle handle) {
    // The result is captured by value, so the shared handler may answer after this call has
    // returned. The three kinds of HostReply map to success, error and not implemented; the last
    // branch takes whatever is neither a Json nor a HostError.
    return [window, handle = std::move(handle)](const MethodCall& call, const MethodResult& result) {
        if (!window) {
            result.error(QStringLiteral("closed"), QStringLiteral("窗口已关闭"));
            return;
        }
        handle(call.method, call.arguments, [result](HostReply reply) {
            if (auto* value = std::get_if<Json>(&reply)) {
                result.success(std::move(*value));
            } else if (auto* error = std::get_if<HostError>(&reply)) {
                result.error(error->code, error->message);
            } else {
                result.notImplemented();
            }
        });
    };
}

Json frameList(const QRect& r) {
    return Json::array({static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                        static_cast<double>(r.height())});
}

Json sizeList(const QSize& s) {
    return Json::array({static_cast<double>(s.width()), static_cast<double>(s.height())});
}

// The credits of the about box, one plain text per block.
QStringList creditBlocks() {
    return {
        QStringLiteral("作者 / Author: %1\n%2\n%3\n%4")
            .arg(QString::fromLatin1(AppAboutInfo::kAuthor), QString::fromLatin1(AppAboutInfo::kWebsite),
                 QString::fromLatin1(AppAboutInfo::kDocumentation), QString::fromLatin1(AppAboutInfo::kRepository)),
        QStringLiteral("Nuv布阵器：绘制、收藏和交换 Nuv 草坪阵型的桌面编辑器。\n"
                       "A desktop editor for drawing, keeping and exchanging lawn formations of Nuv."),
        QStringLiteral("使用的开源软件 / Open-source software used:\n"
                       "Qt 6 — GNU LGPL 3.0\n"
                       "QCoro — MIT License\n"
                       "nlohmann JSON — MIT License\n"
                       "zlib — zlib License\n"
                       "SQLite — public domain"),
        QStringLiteral("致谢 / Thanks: everyone who builds and maintains these libraries."),
    };
}

}  // namespace

// On a 1920 x 1080 area at 0, 0 the pair leaves 1920 - 1228 = 692 pixels, so x is 346; a frame 760
// pixels high gets y = 160. On an area 1024 pixels wide the difference is negative and max() keeps
// x at the left edge. A frame higher than the area gives a y above its top, so the rectangle goes
// through fitRect before its corner is used.
QPoint editorWindowPosition(const QRect& available, const QSize& frameSize) {
    const int x = available.left() + std::max(0, (available.width() - kEditorPairWidth) / 2);
    const int y = available.top() + (available.height() - frameSize.height()) / 2;
    return fitRect(QRect(QPoint(x, y), frameSize), available).topLeft();
}

EditorWindow::EditorWindow(const EntryPointRegistry& entries, QString assetDirectory, HostLanguage& language,
                           QWidget* parent)
    : EditorWindow(entries, std::move(assetDirectory), language, HostBackends{}, parent) {}

EditorWindow::EditorWindow(const EntryPointRegistry& entries, QString assetDirectory, HostLanguage& language,
                           HostBackends backends, QWidget* parent)
    : QMainWindow(parent), language_(&language) {
    setObjectName(QStringLiteral("editor-window"));
    // Without an asset directory logoFile_ stays empty, the pixmap is null and the window keeps
    // its default icon.
    if (!assetDirectory.isEmpty()) logoFile_ = QDir(assetDirectory).filePath(QString::fromLatin1(AppAboutInfo::kLogoAsset));
    if (const QPixmap logo(logoFile_); !logo.isNull()) setWindowIcon(QIcon(logo));
    // No maximise button and no full screen: the view has one size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setUnifiedTitleAndToolBarOnMac(false);

    windowSystem_ = std::make_unique<QtWindowSystem>(this);
    // A backend left null is replaced by the Qt one, field by field, so a caller can substitute
    // just one service. The channels below hold references to these members, which are declared
    // earlier and so destroyed later.
    panels_ = backends.panels ? std::move(backends.panels) : std::make_unique<QtFilePanels>();
    urls_ = backends.urls ? std::move(backends.urls) : std::make_unique<QtUrlOpener>();
    clipboard_ = backends.clipboard ? std::move(backends.clipboard) : std::make_unique<QtImageClipboard>();
    audioBackend_ = backends.audio ? std::move(backends.audio) : std::make_unique<QtAudioBackend>();
    files_ = std::make_unique<FilesChannel>(*windowSystem_, *panels_, *urls_, *clipboard_);
    QPointer<HostLanguage> held(&language);
    files_->setLanguageSwitch([held](const QString& code, bool initializeOnly) {
        if (held) held->switchLanguage(code, initializeOnly);
    });
    audio_ = std::make_unique<AudioChannel>(*windowSystem_, *audioBackend_);
    rendererBudget_ = new RendererBudget(this);
    firstPaint_ = new FirstBoardPaint(this, this);

    engine_ = std::make_unique<Engine>(QStringLiteral("main"), EngineOptions{assetDirectory});
    EngineView* view = engine_->view();
    view->setFixedSize(kEditorContentWidth, kEditorContentHeight);
    QPalette background = view->palette();
    background.setColor(QPalette::Window, QColor::fromRgb(kEditorBackground));
    view->setPalette(background);
    view->setAutoFillBackground(true);
    setCentralWidget(view);
    // Makes the layout pin the window to its size hint, which follows from the fixed view and the
    // menu bar. Minimum and maximum size are then equal, which windowDiagnostics() reports as not
    // resizable.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    buildMenus();
    applyTitle();

    // Every channel is in place before the entry point runs: run() is synchronous.
    registerEngineChannels(*engine_, QStringLiteral("main"));
    lifecycle_ = MethodChannel(QString::fromLatin1(kLifecycleChannel), engine_->messenger());  // host only sends
    pairWindows_ = std::make_unique<QtPairWindowSystem>();
    HostWindows::Setup setup;
    setup.editorWindow = this;
    setup.mainMessenger = engine_->messenger();
    setup.entries = entries;
    setup.assetDirectory = std::move(assetDirectory);
    // Lent as a raw pointer; pairWindows_ is declared before hostWindows_ and so is destroyed
    // after it.
    setup.windows = pairWindows_.get();
    // These callbacks capture this without a guard, which is why the destructor resets
    // hostWindows_ while the window's members still exist.
    setup.openEngineChannels = [this](Engine& engine, const QString& key) {
        registerEngineChannels(engine, key);
    };
    setup.closeEngineChannels = [this](const QString& key) {
        if (language_) language_->removeLanguageChannel(key);
    };
    setup.englishUI = [this]() { return englishUI(); };
    setup.diagnostics = [this]() { return windowDiagnostics(); };
    hostWindows_ = std::make_unique<HostWindows>(std::move(setup));
    QPointer<HostWindows> windows(hostWindows_.get());
    // Movements are dropped while the windows channel is not valid, so the tracker can be
    // installed before that channel is open. A null point is passed on as the argument and means
    // that the pointer left the view.
    hoverTracker_ = new EditorHoverTracker(
        view,
        [windows](const Json& point) {
            if (windows && windows->windowsChannel().isValid()) {
                windows->windowsChannel().invokeMethod(QStringLiteral("editorPointerMoved"), point);
            }
        },
        this);
    if (!engine_->run(QStringLiteral("main"), entries)) {
        qWarning() << "the main engine did not start";
    }

    connect(firstPaint_, &FirstBoardPaint::painted, this, [this]() { hostWindows_->boardPainted(); });
    connect(&language, &HostLanguage::englishUIChanged, this, [this](bool) {
        applyTitle();
        retitleVersionHistory();
        hostWindows_->applySidebarTitle();
    });
    // The connection above is made after run(), so a language switch during run() is not signalled
    // here; the title is set again to cover it.
    applyTitle();
    placeOnScreen();
    hostWindows_->positionSidebarOnce();
}

EditorWindow::~EditorWindow() {
    // The secondary engines and the sidebar first, then the main engine, whose view is the central
    // widget; both before the channels' handlers (which refer to this window's services) go.
    delete hoverTracker_;
    // The tracker is a child and would otherwise go with the QObject base, after the members of
    // this class are gone.
    hoverTracker_ = nullptr;
    hostWindows_.reset();
    engine_.reset();
}

const MethodChannel& EditorWindow::windowsChannel() const {
    return hostWindows_->windowsChannel();
}

bool EditorWindow::englishUI() const { return language_ && language_->englishUI(); }

// Called for the main engine during construction and by HostWindows, through openEngineChannels,
// for its own engines. files and audio are raw pointers to the one handler that the engines share;
// the engines must be gone before those members are destroyed, which the destructor sees to.
void EditorWindow::registerEngineChannels(Engine& engine, const QString& key) {
    if (language_) language_->configureLanguageChannel(key, engine.messenger());
    QPointer<QWidget> self(this);
    FilesChannel* files = files_.get();
    MethodChannel(QString::fromLatin1(kFilesChannelName), engine.messenger())
        .setMethodCallHandler(hostHandler(self, [files](const QString& method, const Json& arguments, HostRespond respond) {
            files->handle(method, arguments, std::move(respond));
        }));
    AudioChannel* audio = audio_.get();
    MethodChannel(QString::fromLatin1(kAudioChannelName), engine.messenger())
        .setMethodCallHandler(hostHandler(self, [audio](const QString& method, const Json& arguments, HostRespond respond) {
            audio->handle(method, arguments, std::move(respond));
        }));
    rendererBudget_->configureChannel(key, engine.messenger());
}

void EditorWindow::buildMenus() {
    QMenu* application = menuBar()->addMenu(QStringLiteral("NUV Formation Editor"));
    about_ = application->addAction(QStringLiteral("About NUV Formation Editor"));
    about_->setObjectName(QStringLiteral("menu-about"));
    // On macOS the roles let Qt move About and Quit into the application menu, whatever menu they
    // were added to.
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, &EditorWindow::showAbout);
    application->addSeparator();
    quit_ = application->addAction(QStringLiteral("Quit NUV Formation Editor"));
    quit_->setObjectName(QStringLiteral("menu-quit"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Application-wide, so the shortcut also works while another window of the program is active;
    // on macOS Qt::CTRL stands for the Command key.
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, this, &EditorWindow::quitRequested);

    QMenu* archive = menuBar()->addMenu(QStringLiteral("Archive"));
    versionHistory_ = archive->addAction(versionHistoryTitle(false));
    versionHistory_->setObjectName(QStringLiteral("menu-version-history"));
    connect(versionHistory_, &QAction::triggered, this, &EditorWindow::showCurrentHistory);
}

void EditorWindow::applyTitle() {
    // setWindowTitle() delivers WindowTitleChange to changeEvent at once; the flag keeps that
    // handler from calling back into here.
    applyingTitle_ = true;
    setWindowTitle(editorWindowTitle(englishUI()));
    applyingTitle_ = false;
}

void EditorWindow::retitleVersionHistory() {
    // The item is found by walking the menus, so it is retitled only while it is still in one of
    // them. Deeper submenus are not searched.
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        for (QAction* item : menu->actions()) {
            if (item == versionHistory_) {
                item->setText(versionHistoryTitle(englishUI()));
                return;
            }
        }
    }
}

void EditorWindow::changeEvent(QEvent* event) {
    // A title set from elsewhere is replaced here: setWindowTitle("x") arrives as a change with
    // the flag clear and a text that differs from the rule, so applyTitle() runs. The text
    // comparison leaves a change to the right title alone.
    if (event->type() == QEvent::WindowTitleChange && !applyingTitle_ &&
        windowTitle() != editorWindowTitle(englishUI())) {
        applyTitle();
    }
    QMainWindow::changeEvent(event);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // The close button never closes the window; it asks to quit.
    event->ignore();
    emit quitRequested();
}

void EditorWindow::placeOnScreen() {
    QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame size enters the vertical centring, so the window takes its final size before it is
    // measured.
    adjustSize();
    move(editorWindowPosition(screen->availableGeometry(), frameGeometry().size()));
}

void EditorWindow::showAbout() {
    // aboutBox_ is a QPointer and the box deletes itself on closing, so it is null again after
    // that and the next call builds a new box. While one is open it is only brought forward.
    if (aboutBox_) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    auto* box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("about-box"));
    box->setWindowTitle(QStringLiteral("About NUV Formation Editor"));
    // The same layout as the about dialog of the pages: the program's logo beside its name and
    // version, then the credits.
    AboutLayout layout(box, logoFile_);
    for (const QString& block : creditBlocks()) layout.paragraph(block, true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("about-box-ok"));
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout.finish(buttons);
    box->resize(480, 440);
    box->setWindowModality(Qt::NonModal);
    aboutBox_ = box;
    box->show();
}

void EditorWindow::showCurrentHistory() {
    hostWindows_->showCurrentHistory();
}

Json EditorWindow::windowDiagnostics() const {
    QWidget* content = centralWidget();
    const Json none = Json::array();
    Json map = Json::object();
    map["mainContentSize"] = sizeList(content ? content->size() : geometry().size());
    map["mainFrame"] = frameList(frameGeometry());
    map["mainResizable"] = minimumSize() != maximumSize();
    map["mainTitle"] = toUtf8(windowTitle());
    // The toolbox, library and sidebar values below are those of a window without a sidebar. They
    // are written before addSidebarDiagnostics() gets the map, so a reader finds these keys even
    // when there is nothing to report for them.
    map["toolboxContentSize"] = none;
    map["toolboxFrame"] = none;
    map["toolboxVisible"] = false;
    map["toolboxResizable"] = false;
    map["toolbarVisible"] = false;
    map["toolbarLabel"] = "";
    map["toolbarEnabled"] = false;
    map["hasToolboxEngine"] = false;
    map["libraryContentSize"] = none;
    map["libraryFrame"] = none;
    map["libraryVisible"] = false;
    map["libraryResizable"] = false;
    map["hasLibraryEngine"] = false;
    map["hasActiveDocument"] = false;
    map["mainKey"] = isActiveWindow();
    map["sidebarKey"] = false;
    map["sidebarPointerEvents"] = none;
    map["sharedSidebarWindow"] = true;
    map["sidebarVisible"] = false;
    map["sidebarMode"] = "toolbox";
    map["sidebarWindowNumber"] = 0;
    map["sidebarMiniaturized"] = false;
    map["sidebarContentSize"] = none;
    map["sidebarFrame"] = none;
    map["sidebarHeaderHeight"] = 0;
    map["sidebarPlacement"] = "independent";
    map["sidebarHeaderSegments"] = Json::object();
    hostWindows_->addSidebarDiagnostics(map);
    return map;
}

}  // namespace nuv
