#pragma once

// The editor page without its widgets: its description, its state, the rebuild hook through which
// every change of that state goes, the board's pointer input and gestures, undo and redo, and the
// page's life cycle. The same controller serves the main engine's page and the toolbox's.
//
// Features of the page that live in files of their own fill the hooks below from
// installEditorPageParts (editor_page_parts.cpp); a hook left empty falls back to the least that
// the page itself needs (noted at each hook).

#include "app/editor_page/editor_page_state.h"
#include "app/engine_context.h"
#include "editor/board_painter.h"
#include "editor/editor_session.h"
#include "editor/editor_tabs.h"
#include "embedding/channel_value.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

class QTimer;

namespace nuv {

class EditorPageController;
class EditorTabStrip;

// Lets a started task of the page run on by itself; a failure goes to the debug log after `what`,
// never into the caller.
void detach(QCoro::Task<void> task, const char* what);

// The page description that the workspace or the toolbox root hands the page; a new description
// with another session switches the page to that session.
struct EditorPageDescription {
    EditorSessionPtr session = {};
    bool sidebar = false;
    std::optional<QString> dataPath = {};
    QPointer<EditorTabStrip> tabStrip = {};  // the workspace's strip; none in the toolbox
    EditorTabsPtr tabs = {};  // the workspace's tabs controller (editingTabs); none without one
    // Opens a session in the workspace (EditorTabsController::open); empty in the toolbox.
    std::function<QCoro::Task<void>(EditorSessionPtr session, bool newTab)> onOpen = {};
};

// What the board view shows for the current state.
struct BoardViewModel {
    Formation document = {};  // the session's document, or the gesture's working copy while one runs
    std::optional<Piece> plantingPreview = {};
    QList<Piece> plantingSupportPreviews = {};
    std::optional<QPointF> pointerPosition = {};
    QStringList shovelTargetIds = {};
    bool hasShovelTargets = false;
    QList<GrowthEffect> growthEffects = {};
    QSet<BoardCell> selectedCells = {};
    std::optional<QString> hoverPieceId = {};
    bool showShovelBank = false;
    bool showSunEditor = false;
    bool showSeedSlots = false;
    bool showBatchOverlay = false;
    std::optional<QPointF> shovelCursor = {};  // top-left of the 64 x 64 shovel cursor
};

enum class ShortcutAction { Undo, Redo, Save, Delete, Cancel };

// Hooks that other features of the page fill. Each is optional; the controller's method of the
// same name calls it when set, else does what the comment says.
struct EditorPageHooks {
    // Planting.
    std::function<Piece(int row, int col, bool preview)> plantingPiece;  // else a plain piece of selectedType
    std::function<QList<Piece>(QList<Piece>, const Piece&)> replacePlanting;  // else appends
    std::function<void(const Piece&)> plantingFeedback;                       // else nothing
    std::function<QList<GrowthEffect>()> growthEffects;                       // else none
    std::function<void(QPointF)> resetPlantState;                             // else nothing
    std::function<void()> cancelPlanting;            // else: end the gesture, tool "选择", clear selections
    std::function<void()> clearPlantingFeedback;     // else clears growthStarts/growthTimer/growthMapId
    std::function<void()> toggleSeedChooserFromTab;  // else toggles seedChooserOpen in a rebuild
    // Batch selection.
    std::function<void()> finishBatchOperations;  // else clears the batch selection
    std::function<void()> deleteSelection;        // else nothing
    std::function<void()> clearBatchSelection;    // else empties cells, rows, columns, mode off
    std::function<void(OrderedSet<int> rows, OrderedSet<int> columns)>
        updateBatchSelection;  // else stores them
    // Appearance.
    std::function<void()> updateArtwork;  // on a new artwork revision; else a plain rebuild
    // Window-state exchange and channel handler.
    std::function<void()> queueWindowState;                 // else: one publishWindowState per turn
    std::function<QCoro::Task<void>()> publishWindowState;  // else nothing
    std::function<QCoro::Task<void>()> initializeWindows;   // else nothing
    // Archive saving and renaming.
    std::function<QCoro::Task<void>(bool saveAs)> saveArchive;           // else flushes the session
    std::function<void()> renameFromMenu;                                // else nothing
    std::function<void()> renameDocument;                                // else starts the inline edit
    std::function<QCoro::Task<void>(bool cancel)> finishDocumentRename;  // else ends the inline edit
    std::function<void()> showCurrentArchiveHistory;                     // else nothing
    std::function<QCoro::Task<bool>()> prepareForTabSwitch;  // else ends the gesture, flushes, no save error
    // Library beside the editor.
    std::function<QCoro::Task<void>()> refreshLibraryView;  // else nothing
    // Sidebar.
    std::function<void()> resetWindowPositions;  // else nothing
    std::function<void()> leave;                 // else nothing
    // Live formation code.
    std::function<void()> refreshFormationOutput;  // else nothing
    // Passing messages (the view installs it) and the about dialog.
    std::function<void(const QString& text)> showMessage;  // texts are Chinese sources
    // A longer message already in the user's language (a refused quit); else through showMessage.
    std::function<void(const QString& text)> showNotice;
    std::function<void()> showAbout;
    // The host's library requests (window channel handler).
    std::function<QCoro::Task<ChannelValue>(ChannelValue request)> openLibraryItem;  // else answers none
    std::function<void()> persistPlantingPreferences;
};

// Builders of the views that other features own; the page view places what they give (null:
// nothing). Each gets the controller and the parent to build into.
struct EditorPageViews {
    using Builder = std::function<QWidget*(EditorPageController&, QWidget* parent)>;
    Builder toolboxContents;    // the toolbox tabs, filling the toolbox page
    Builder fallbackSidebar;    // the in-window sidebar window of the single-window layout
    Builder sidebarModeButton;  // the top bar's sidebar button
    Builder mirrorWindows;      // the mirror windows over the stage
    Builder seedChooser;        // the seed chooser overlay while open
    Builder seedSlotAreas;      // the seed slot areas over the board while the chooser is open
    // Parts of the toolbox tabs that planting, batch selection and the quick layouts provide
    // (null when there is nothing to show).
    Builder plantingSupportOptions;  // the automatic lily pad and flower pot boxes (cards tab)
    Builder batchModeControls;       // single or batch selection, and the selector toggle (cards tab)
    Builder batchControls;           // the quick selections and the batch clearing (cards tab)
    Builder quickLayoutActions;      // the quick layout and imitater buttons (quick-layout tab)
};

class EditorPageController : public QObject {
    Q_OBJECT
  public:
    using Change = std::function<void(EditorPageState&)>;

    EditorPageController(EngineContext& context, EditorPageDescription description,
                         QObject* parent = nullptr);
    ~EditorPageController() override;

    EngineContext& context() const { return *context_; }
    const EditorPageDescription& description() const noexcept { return description_; }
    // The session of the current description.
    const EditorSessionPtr& session() const noexcept { return description_.session; }
    const EditorSessionPtr& s() const noexcept { return description_.session; }
    bool sidebar() const noexcept { return description_.sidebar; }
    // The workspace's tabs controller, or none without a workspace.
    EditorTabsPtr editingTabs() const { return description_.tabs; }

    const EditorPageState& state() const noexcept { return state_; }
    // For bookkeeping that nothing shows (timers, exchange flags); shown changes go through rebuild.
    EditorPageState& writableState() noexcept { return state_; }

    EditorPageHooks& hooks() noexcept { return hooks_; }
    EditorPageViews& views() noexcept { return views_; }

    // --- the rebuild hook
    // Applies `change`, rebuilds the page, refreshes the live code, requests hit masks for the
    // select and shovel tools and, unless a remote state is being applied, queues a publish.
    void rebuild(const Change& change = {});
    // Applies `change` and rebuilds without refreshing or publishing (hover, window events).
    void rebuildDirectly(const Change& change = {});

    // --- life cycle
    bool isSetUp() const noexcept { return setUp_; }
    bool mounted() const noexcept { return setUp_ && !disposed_; }
    void setUp();
    // Hands the page a new description; another session object resets the per-document state.
    void setDescription(EditorPageDescription description);
    void dispose();
    // The page's exit guard: stores a name being typed, ends a gesture, flushes; true without a
    // save error.
    QCoro::Task<bool> runExitGuard();
    void lifecycleChanged(LifecycleState state);
    // Gives back what the engine can rebuild: cold artwork, thumbnails and decoded presets. The
    // platform sends no memory warning here; a window hidden for `hiddenReleaseDelay` counts as one.
    void memoryPressure();
    void setHiddenReleaseDelay(std::chrono::milliseconds delay) { hiddenReleaseDelay_ = delay; }
    void prepareDocumentMasks();

    // --- document token and busy flags
    // The session id, a colon and the document generation.
    QString documentToken() const;
    // True while any long operation of the page runs.
    bool busy() const;
    // Sets a busy flag of the state for its life, also when the operation fails; the flag is
    // cleared through the rebuild hook while the page lives.
    class BusyScope {
      public:
        BusyScope(EditorPageController& page, bool EditorPageState::*flag);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

      private:
        QPointer<EditorPageController> page_;
        bool EditorPageState::*flag_;
    };

    // --- undo and redo
    QCoro::Task<void> undoEditing();
    QCoro::Task<void> redoEditing();
    bool canUndoEditing() const;
    bool canRedoEditing() const;
    static std::optional<ShortcutAction> shortcutFor(int key, Qt::KeyboardModifiers modifiers);
    // Runs the action unless `textEditing` (the focus is in a text field).
    void shortcut(ShortcutAction action, bool textEditing);

    // --- texts of the top bar and status bar (Chinese sources, translated by the view)
    bool canRename() const;
    QString autosaveLabel() const;
    QStringList statusBarParts() const;  // line 1, each part translated separately
    QString statusBarHint() const;

    // --- board input
    BoardViewModel boardModel();
    const std::optional<Piece> selected() const;
    // Pointer input on the board, in board coordinates.
    void pointerPressed(int pointer, QPointF position, Qt::MouseButtons buttons);
    void pointerMoved(int pointer, QPointF position);
    void pointerReleased(int pointer);
    // A press anywhere on the page (also the top bar): the secondary button ends planting.
    void pagePressed(Qt::MouseButtons buttons);
    void beginGesture(QPointF position);
    void touch(QPointF position);
    void finishGesture();
    QList<Piece> piecesAtPointer(QPointF position) const;
    QList<Piece> at(BoardCell cell) const;
    QSet<QString> shovelTargets(QPointF position) const;
    bool hasPlantStates(const Piece& piece) const;
    bool cyclePlantState(const Piece& piece);
    void updatePlantingPointer(std::optional<QPointF> position);
    // The host's "editorPointerMoved" argument: {x, y} in points of the editor view, or none.
    void updateNativePlantingPointer(const ChannelValue& argument);
    void toggleBoardShovel();
    void fit();
    void setViewportSize(QSizeF size);
    // One undoable edit that replaces the document's piece of the same id.
    bool changePiece(const Piece& piece);
    // The sun editor's new value.
    void setSunValue(int value);

    // --- what other features provide (hooks with a fallback)
    Piece plantingPiece(int row, int col, bool preview = false);
    QList<Piece> replacePlanting(QList<Piece> pieces, const Piece& piece);
    void plantingFeedback(const Piece& piece);
    QList<GrowthEffect> growthEffects();
    void resetPlantState(QPointF position);
    void cancelPlanting();
    void clearPlantingFeedback();
    void toggleSeedChooserFromTab();
    void finishBatchOperations();
    void deleteSelection();
    void clearBatchSelection();
    void updateBatchSelection(OrderedSet<int> rows, OrderedSet<int> columns);
    void updateArtwork();
    void queueWindowState();
    QCoro::Task<void> initializeWindows();
    QCoro::Task<void> saveArchive(bool saveAs = false);
    void renameFromMenu();
    void renameDocument();
    QCoro::Task<void> finishDocumentRename(bool cancel = false);
    void showCurrentArchiveHistory();
    QCoro::Task<bool> prepareForTabSwitch();
    QCoro::Task<void> refreshLibraryView();
    void resetWindowPositions();
    void leave();
    void refreshFormationOutput();
    void message(const QString& text);
    // Quitting was refused because `saveError` kept the last save from succeeding: tells why and
    // how to get out (retry the save from the indicator).
    void showQuitRefused(const QString& saveError);
    void showAbout();
    // Retries a failed autosave.
    void retryAutosave();

  signals:
    // The page's state changed; the views rebuild (coalesced by the view).
    void rebuilt();
    // The session object changed (after the reset of the per-document state).
    void sessionChanged();

  private:
    void sessionUpdated();
    void connectSession(const EditorSessionPtr& session);
    void startLibraryRefresh();
    QCoro::Task<void> runLibraryRefresh();
    void resetForSession();
    Formation shownDocument() const;
    Formation gestureDocument() const;
    bool gestureTool() const;
    QCoro::Task<void> runHistory(bool redo);

    QPointer<EngineContext> context_;
    EditorPageDescription description_;
    EditorPageState state_;
    EditorPageHooks hooks_;
    EditorPageViews views_;
    bool setUp_ = false;
    bool disposed_ = false;
    QMetaObject::Connection sessionConnection_;
    QMetaObject::Connection artworkConnection_;
    QMetaObject::Connection lifecycleConnection_;
    QTimer* hiddenReleaseTimer_ = nullptr;
    std::chrono::milliseconds hiddenReleaseDelay_{std::chrono::minutes(1)};
};

// Fills the hooks and view builders of every feature of the page; called by the controller's
// constructor.
void installEditorPageParts(EditorPageController& page);

}  // namespace nuv
