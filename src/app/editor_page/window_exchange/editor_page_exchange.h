#pragma once

// The editor page's side of the windows channel: the window-state map that keeps the main page and
// the toolbox page in step, the handler of the host's window events, the commands that the toolbox
// forwards to the main page, the sidebar operations and the mirror windows' state.
//
// The exchange reaches its page only through WindowPage, so tests drive it with a plain state, a
// session and a fake host, without the page's widgets.

#include "app/editor_page/editor_page_state.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "app/editor_page/window_exchange/window_state_message.h"
#include "domain/formation_exchange.h"
#include "editor/editor_session.h"
#include "editor/editor_tabs.h"
#include "embedding/channel_reply.h"
#include "embedding/channel_value.h"
#include "embedding/method_channel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace nuv {

class EditorPageController;
class OriginalAudio;
class WindowBridge;

// The text by which two documents are told apart: the one JSON writer's encoding of toJson.
QString canonicalDocumentText(const Formation& document);

// Everything the exchange needs of its page. An empty operation does nothing.
struct WindowPage {
    using Change = std::function<void(EditorPageState&)>;

    EditorPageState* state = nullptr;
    std::function<EditorSessionPtr()> session;
    bool sidebar = false;  // the toolbox engine's page
    std::function<bool()> mounted;
    std::optional<QString> dataPath;
    EditorTabsPtr tabs;  // the workspace's tabs controller, or none
    QPointer<WindowBridge> bridge;
    QPointer<OriginalAudio> audio;
    MethodChannel windows;  // for the page's direct calls ("showLibrary", "resetWindowPositions")

    // The page's own once-per-turn queue, which runs publishStep; empty: the exchange queues
    // itself.
    std::function<void()> queueWindowState;
    // The page's rebuild hook (refreshes the live code and, unless a remote state is being
    // applied, queues a publish), and the direct rebuild that does neither.
    std::function<void(const Change&)> rebuild;
    std::function<void(const Change&)> rebuildDirectly;
    std::function<void()> refreshFormationOutput;
    std::function<void()> persistPlantingPreferences;
    std::function<void(const QString& text)> message;  // a Chinese source text
    std::function<void()> finishGesture;
    std::function<void()> focusCanvas;
    std::function<QCoro::Task<void>()> refreshLibraryView;
    std::function<QCoro::Task<void>()> undoEditing;
    std::function<QCoro::Task<void>()> redoEditing;
    std::function<void(const ChannelValue& argument)> updateNativePlantingPointer;
    std::function<void()> showCurrentArchiveHistory;
    std::function<QCoro::Task<ChannelValue>(ChannelValue request)> openLibraryItem;
    std::function<ChannelValue()> resourceDiagnostics;

    // What the main actions run.
    std::function<QCoro::Task<void>(bool saveAs)> saveArchive;
    std::function<QCoro::Task<void>(QString action)> transfer;
    std::function<QCoro::Task<void>(NavigateAction action)> navigateFormation;
    std::function<QCoro::Task<void>(ChangeMapAction action)> applyMapSelection;
    std::function<QCoro::Task<void>(UsePresetAction action)> useFormationPreset;
    std::function<QCoro::Task<void>(bool open)> toggleSeedChooser;
    std::function<QCoro::Task<void>()> clearFormation;
    std::function<QCoro::Task<void>(FormationFormat format)> formatForOutput;
};

inline constexpr char16_t kStaleToolboxEdit[] = u"主画面已更新，请重新执行工具箱操作";

class WindowExchange : public QObject {
    Q_OBJECT
  public:
    explicit WindowExchange(WindowPage page, QObject* parent = nullptr);

    WindowPage& page() noexcept { return page_; }
    EditorPageState& state() const { return *page_.state; }
    EditorSessionPtr session() const { return page_.session ? page_.session() : nullptr; }
    bool mounted() const { return page_.mounted ? page_.mounted() : true; }

    // --- window-state exchange
    // Main page: the session id, a colon and the document generation; toolbox: the token of the
    // last main state it took over.
    std::optional<QString> documentToken() const;
    // The window-state map of the page as it is now, and its decoded form.
    ChannelValue windowState() const;
    WindowStateMessage stateMessage() const;
    // One publish at the end of the event-loop turn; never two in flight.
    void queueWindowState();
    // Takes a received map over (toolbox) or applies a toolbox edit (main). False when the main
    // page refused it; a malformed map throws its cast or format error.
    bool receiveWindowState(const ChannelValue& map);
    // The step that a queued publish runs: publishes now, or once more after the one in flight.
    QCoro::Task<void> publishStep();

    // --- the window channel
    QCoro::Task<void> initializeWindows();
    // The handler given to WindowBridge::initialize.
    QCoro::Task<ChannelReply> handleWindowEvent(QString method, ChannelValue arguments);
    // A main action message from the toolbox: false when refused, else none. A malformed message
    // or payload, and a payload made on another document, fail with the action's text.
    QCoro::Task<ChannelValue> runMainAction(ChannelValue message);
    // The decoded action, run on the main page.
    QCoro::Task<void> runAction(MainAction action);
    QCoro::Task<ChannelValue> prepareDedup();

    // --- sidebar
    QCoro::Task<void> toggleSidebarMode(QString mode);
    QCoro::Task<void> toggleSidebar();
    QCoro::Task<void> selectFallbackSidebarMode(QString mode);
    QCoro::Task<void> leave();
    void selectToolboxTab(int tab);
    QCoro::Task<void> resetWindowPositions();
    void dragFallbackSidebar(QPointF delta);

  private:
    QCoro::Task<void> publishWindowState();
    bool receiveInToolbox(const WindowStateMessage& message);
    bool applyInMain(const WindowStateMessage& message);
    bool refuse();
    void setVolumes();
    void rebuild(const WindowPage::Change& change);
    void rebuildDirectly(const WindowPage::Change& change);
    void showMessage(const QString& text);
    QCoro::Task<void> runSidebarToggle(QString mode);
    // Ends the gesture and saves the session before the sidebar shows something else; false, with
    // the save error shown, when it could not be saved or the page went away.
    QCoro::Task<bool> saveBeforeSwitching();

    WindowPage page_;
};

// Fills the page's hooks with the exchange, the handler, the sidebar and the mirror operations.
void installWindowExchange(EditorPageController& page);
// The page's exchange, made by installWindowExchange; null before.
WindowExchange* windowExchange(const EditorPageController& page);

}  // namespace nuv
