/*
 * Turns pointer input, shortcuts, session signals and application lifecycle changes into edits of
 * one shared EditorPageState and into new documents for the session. Changes that views must see
 * pass through rebuild or rebuildDirectly, which apply them and then emit rebuilt; boardModel then
 * gives the picture to paint. A press copies the document's pieces into gesturePieces, touch edits
 * that copy while the pointer moves, and finishGesture hands the result to the session in a single
 * execute. Many operations first try a function in hooks_ and use the plain fallback here when it
 * is empty. setUp makes the connections and registers the exit guard, and dispose takes them down
 * again.
 */
#include "app/editor_page/editor_page_controller.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "domain/planting_support.h"
#include "editor/board_geometry.h"
#include "editor/original_assets.h"
#include "editor/shovel_targets.h"
#include "library/formation_thumbnail.h"
#include "library/library_presets.h"
#include "editor/sprite_names.h"
#include "platform/app_language.h"
#include "platform/original_audio.h"
#include "platform/planting_preferences.h"
#include "platform/user_failure.h"
#include "platform/window_bridge.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace nuv {
namespace {

// Each session change restarts the timer that uses this delay, so a quick run of edits ends in one
// library refresh.
constexpr int kLibraryRefreshDelayMs = 180;
// Board coordinates, given as top-left and bottom-right corners. pointerPressed starts no gesture
// inside these rectangles while the display switch that shows their layer is on.
const QRectF kSunEditorRect(QPointF(18, 59), QPointF(84, 83));
const QRectF kShovelBankRect(QPointF(609, 0), QPointF(679, 72));

// A type that ObjectSpec does not know counts as no plant, so the plant-only steps skip it.
bool isPlant(const Piece& piece) {
    const ObjectSpec* spec = ObjectSpec::find(piece.type());
    return spec && spec->isPlant();
}

bool isPlantType(const QString& type) {
    const ObjectSpec* spec = ObjectSpec::find(type);
    return spec && spec->isPlant();
}

// Width in columns; an unknown type is taken to cover the single cell it stands in.
int typeWidth(const QString& type) {
    const ObjectSpec* spec = ObjectSpec::find(type);
    return spec ? spec->width : 1;
}

// The session pointer is taken by value, so the coroutine holds its own copy while it waits,
// whatever happens to the page meanwhile.
QCoro::Task<void> awaitFlush(EditorSessionPtr session) {
    QFuture<void> flushing = session->flush();
    co_await flushing;
}

// The end of the line for exceptions of a task nobody awaits: they are logged here. The pointer in
// what is read only after the task has failed, so it must outlive the task; string literals do.
QCoro::Task<void> runDetached(QCoro::Task<void> task, const char* what) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        qWarning().noquote() << what << failureText(error);
    }
}

}  // namespace

// QCoro tasks start at once and keep running when their handle is dropped, as happens at the end
// of this call. Whatever a task does before its first suspension has therefore already happened
// when detach returns.
void detach(QCoro::Task<void> task, const char* what) {
    QCoro::Task<void> running = runDetached(std::move(task), what);
}

// --- construction

EditorPageController::EditorPageController(EngineContext& context, EditorPageDescription description,
                                           QObject* parent)
    : QObject(parent), context_(&context), description_(std::move(description)) {
    // Checked before anything else, because the methods below dereference session() without
    // testing it.
    if (!description_.session) throw ArgumentError(QStringLiteral("编辑页需要一个会话"));
    state_.spritePresentation = std::make_unique<SpritePresentation>(context.artwork());
    state_.feedbackClock.start();
    const PlantingPreferences& planting = context.plantingPreferences().current();
    state_.autoLily = planting.autoLily;
    state_.autoPotMode = planting.potMode;
    // Volumes become five levels from 0 to 4: 0.6 gives 2.4, which rounds to level 2, and setUp
    // sends that back as 2 / 4.0 = 0.5.
    state_.musicLevel =
        std::clamp(static_cast<int>(std::lround(context.audio().lastMusicVolume() * 4)), 0, 4);
    state_.soundLevel =
        std::clamp(static_cast<int>(std::lround(context.audio().lastSoundVolume() * 4)), 0, 4);
    // Comes last, when state_ already holds its starting values.
    installEditorPageParts(*this);
}

// Covers owners that did not call dispose themselves; a page that was never set up has nothing to
// take down.
EditorPageController::~EditorPageController() {
    if (setUp_ && !disposed_) dispose();
}

// --- the rebuild hook

void EditorPageController::rebuild(const Change& change) {
    // The change is applied before the signal, so slots of rebuilt read the new state. An empty
    // change is allowed and only announces a refresh.
    if (change) change(state_);
    emit rebuilt();
    refreshFormationOutput();
    if (state_.tool == QStringView(kToolShovel) || state_.tool == QStringView(kToolSelect))
        prepareDocumentMasks();
    // While remote state is being applied nothing is queued, else the page would publish back what
    // it has just received.
    if (!state_.applyingRemoteState) queueWindowState();
}

// The light form, for pointer moves and new artwork: views are told, but the formation output, the
// hit masks and the window state are left alone.
void EditorPageController::rebuildDirectly(const Change& change) {
    if (change) change(state_);
    emit rebuilt();
}

// --- life cycle

void EditorPageController::setUp() {
    // A second call must do nothing, or each signal below would be connected twice.
    if (setUp_) return;
    setUp_ = true;
    state_.sunController->setText(QString::number(session()->document().sunValue()));
    // Leaving the name field ends an inline rename. Code that closes the rename itself clears
    // renamingInline first, so the focus loss that follows does nothing here.
    connect(state_.nameFocus.get(), &FocusNode::focusChanged, this, [this](bool focused) {
        if (!focused && state_.renamingInline) detach(finishDocumentRename(), "finishing the rename failed:");
    });
    refreshFormationOutput();
    detach(initializeWindows(), "starting the windows failed:");
    // A sidebar page leaves the audio volumes alone. For the others level 3 is sent as 3 / 4.0 =
    // 0.75.
    if (!sidebar()) {
        OriginalAudio& audio = context_->audio();
        detach(audio.setMusicVolume(state_.musicLevel / 4.0), "setting the music volume failed:");
        detach(audio.setSoundVolume(state_.soundLevel / 4.0), "setting the sound volume failed:");
    }
    connectSession(session());
    artworkConnection_ = connect(&context_->artwork(), &OriginalAssets::revisionChanged, this,
                                 [this](int) { updateArtwork(); });
    // Nobody waits for this load. Its progress reaches the page through the revisionChanged
    // connection, which is why that is made first.
    QFuture<void> loading = context_->artwork().ensureLoaded();
    Q_UNUSED(loading);
    prepareDocumentMasks();
    // The guard may be called after the page has been deleted. It then finds self empty and does
    // not hold up the exit.
    QPointer<EditorPageController> self(this);
    state_.exitGuard = [self]() -> QCoro::Task<bool> {
        if (!self) co_return true;
        co_return co_await self->runExitGuard();
    };
    // The token is what dispose needs to take the guard out again.
    state_.exitGuardToken = context_->exitGuards().add(state_.exitGuard);
    lifecycleConnection_ = connect(context_, &EngineContext::lifecycleStateChanged, this,
                                   [this](LifecycleState lifecycle) { lifecycleChanged(lifecycle); });
}

void EditorPageController::connectSession(const EditorSessionPtr& session) {
    // The previous connection goes first, so that a replaced session can no longer drive this
    // page.
    disconnect(sessionConnection_);
    sessionConnection_ = connect(session.get(), &EditorSession::changed, this, [this] { sessionUpdated(); });
}

void EditorPageController::setDescription(EditorPageDescription description) {
    EditorSessionPtr old = description_.session;
    // The check stands before description_ is overwritten, so a refused description leaves the
    // page as it was.
    if (!description.session) throw ArgumentError(QStringLiteral("编辑页需要一个会话"));
    description_ = std::move(description);
    // With the same session only other parts of the description can differ, so the gesture, the
    // selection and the view transform are kept.
    if (description_.session == old) {
        rebuildDirectly();
        return;
    }
    resetForSession();
    emit sessionChanged();
}

// Clears what belongs to the previous session and shows the new one. An open gesture is dropped,
// not executed: its pieces come from the old document, while session() already returns the new
// one.
void EditorPageController::resetForSession() {
    EditorPageState& s = state_;
    s.spritePresentation->clear();
    // The rename is closed before the field loses its focus, else the handler made in setUp would
    // see it open and carry it out.
    s.renamingInline = false;
    s.renameSession.reset();
    s.nameFocus->unfocus();
    if (setUp_) connectSession(session());
    // Part of documentToken, so a token taken before the reset no longer matches, even if the same
    // session is shown again later.
    s.documentGeneration += 1;
    s.seedChooserOpen = false;
    clearPlantingFeedback();
    s.gestureActive = false;
    s.gestureBase.reset();
    s.gesturePieces.clear();
    s.gestureCells.clear();
    s.activePointer.reset();
    s.selectedId.reset();
    clearBatchSelection();
    s.hoveredCell.reset();
    s.comparisonSnapshot.reset();
    s.mirrors.clear();
    s.mirrorScales.clear();
    s.mirrorBackgrounds.clear();
    s.mirrorPokerWidths.clear();
    s.mirrorPositions.clear();
    s.pendingMapId.reset();
    s.keepPlantsOnMapChange->setValue(true);
    s.windowError.reset();
    s.sunController->setText(QString::number(session()->document().sunValue()));
    s.boardTransform->setValue(QTransform());
    s.outputDocument.reset();
    refreshFormationOutput();
    // Does nothing until a viewport size is known; the identity transform set above then stays.
    fit();
    rebuildDirectly();
    queueWindowState();
}

// Takes down what setUp built. The flag is set first, so a repeated call, such as the one from the
// destructor, returns at once.
void EditorPageController::dispose() {
    if (disposed_) return;
    disposed_ = true;
    EditorPageState& s = state_;
    s.renamingInline = false;
    s.spritePresentation->clear();
    s.renameSession.reset();
    // Cut before the widgets go, so that a focus loss during teardown cannot start finishing a
    // rename.
    s.nameFocus->disconnect(this);
    if (s.libraryRefreshTimer) s.libraryRefreshTimer->stop();
    if (hiddenReleaseTimer_) hiddenReleaseTimer_->stop();
    clearPlantingFeedback();
    if (context_) {
        WindowBridge& bridge = context_->windowBridge();
        // Deactivation has to be asked for while the bridge is still attached, hence before its
        // dispose below.
        if (!sidebar() && s.nativeWindows && bridge.attached()) {
            detach(bridge.deactivate(), "deactivating the window failed:");
        }
        bridge.dispose();
        disconnect(lifecycleConnection_);
        // Only setUp registers the guard, so without it there is no token to remove.
        if (setUp_) context_->exitGuards().remove(s.exitGuardToken);
    }
    disconnect(sessionConnection_);
    disconnect(artworkConnection_);
}

// Answers whether the application may quit. An open rename and an open gesture are settled first
// so that the flush includes them; a save error left after the flush turns the answer to false and
// is shown to the user.
QCoro::Task<bool> EditorPageController::runExitGuard() {
    QPointer<EditorPageController> self(this);
    // Read before the first wait, so that there is still a session to flush if the page goes away
    // meanwhile. If the page lives on, it is read again after the wait, as it may have been
    // replaced.
    EditorSessionPtr current = session();
    auto renaming = finishDocumentRename();
    co_await renaming;
    if (self) {
        finishGesture();
        current = self->session();
    }
    co_await awaitFlush(current);
    // The page may also have gone during the flush, so the answer rests on current alone and self
    // is tested before the notice.
    if (const auto& error = current->saveError()) {
        if (self) self->showQuitRefused(*error);
        co_return false;
    }
    co_return true;
}

// Going hidden starts a timer that releases caches, and leaving that state stops it, so a short
// absence costs no reloading.
void EditorPageController::lifecycleChanged(LifecycleState lifecycle) {
    if (lifecycle != LifecycleState::Hidden) {
        if (hiddenReleaseTimer_) hiddenReleaseTimer_->stop();
    } else {
        if (!hiddenReleaseTimer_) {
            hiddenReleaseTimer_ = new QTimer(this);
            hiddenReleaseTimer_->setSingleShot(true);
            connect(hiddenReleaseTimer_, &QTimer::timeout, this, [this] {
                if (mounted()) memoryPressure();
            });
        }
        hiddenReleaseTimer_->start(hiddenReleaseDelay_);
    }
    // In every state but Resumed open input is settled and a flush is started. Nobody waits for
    // it, since this is a plain signal handler.
    if (lifecycle == LifecycleState::Resumed) return;
    detach(finishDocumentRename(), "finishing the rename failed:");
    finishGesture();
    QFuture<void> flushing = session()->flush();
    Q_UNUSED(flushing);
}

// Gives back cached images, thumbnails and preset documents. The session's document and its
// history are not touched.
void EditorPageController::memoryPressure() {
    if (!context_) return;
    context_->artwork().releaseColdImages();
    context_->thumbnails().clearCache();
    context_->libraryPresets().clearDocumentCache();
}

void EditorPageController::prepareDocumentMasks() {
    if (sidebar()) return;
    const Formation& document = session()->document();
    // Compares the address and length of the piece array, not its contents. QList copies share
    // their array until one is changed, so the test costs the same for one piece as for thousands.
    const bool same = state_.masksDocument &&
                      state_.masksDocument->objects().constData() == document.objects().constData() &&
                      state_.masksDocument->objects().size() == document.objects().size();
    if (same) return;
    // Holding this copy also keeps the compared array alive, so its address cannot be reused by a
    // different list and pass for the same one.
    state_.masksDocument = document;
    detach(context_->artwork().ensurePieceImages(document.objects(), true), "loading hit masks failed:");
}

void EditorPageController::sessionUpdated() {
    EditorPageState& s = state_;
    // Growth animations belong to the map they started on, so a document with another map ends
    // them.
    if (s.growthMapId && *s.growthMapId != session()->document().mapId()) clearPlantingFeedback();
    if (mounted()) rebuild();
    // The library is refreshed only where it is on show, and not after a failed save, when
    // runLibraryRefresh would give up anyway.
    if (sidebar() || !s.sidebarVisible || s.sidebarMode != QLatin1String("library") || session()->saveError())
        return;
    startLibraryRefresh();
}

void EditorPageController::startLibraryRefresh() {
    if (!state_.libraryRefreshTimer) {
        state_.libraryRefreshTimer = std::make_unique<QTimer>();
        state_.libraryRefreshTimer->setSingleShot(true);
        connect(state_.libraryRefreshTimer.get(), &QTimer::timeout, this,
                [this] { detach(runLibraryRefresh(), "refreshing the library failed:"); });
    }
    // Starting a running timer restarts it: with changes at 0, 100 and 200 ms the refresh runs
    // once, at about 380 ms.
    state_.libraryRefreshTimer->start(kLibraryRefreshDelayMs);
}

QCoro::Task<void> EditorPageController::runLibraryRefresh() {
    QPointer<EditorPageController> self(this);
    EditorSessionPtr current = session();
    // Flushed first, so that the library is read after the latest edits have been written.
    co_await awaitFlush(current);
    // Page and session may both have changed during the wait. The error is read from the session
    // that was flushed, not from the one shown now.
    if (!self || !self->mounted() || current->saveError()) co_return;
    auto refreshing = self->refreshLibraryView();
    co_await refreshing;
}

// --- token and busy flags

QString EditorPageController::documentToken() const {
    // For a session with id "a" after two resets this gives "a:2" when the count began at 0. Work
    // that waits can compare tokens to see whether its document is still the one shown.
    return session()->id() + QLatin1Char(':') + QString::number(state_.documentGeneration);
}

bool EditorPageController::busy() const {
    const EditorPageState& s = state_;
    return s.saving || s.restoringVersion || s.transferBusy || s.navigating || s.openingLibraryItem ||
           s.generatingImage || s.pasting;
}

// Takes a pointer to one of the bool members of the state and raises it through rebuild, so views
// see the busy state at once. Scopes on the same flag must not overlap, as the first to end clears
// it.
EditorPageController::BusyScope::BusyScope(EditorPageController& page, bool EditorPageState::*flag)
    : page_(&page), flag_(flag) {
    page.rebuild([flag](EditorPageState& s) { s.*flag = true; });
}

// Runs on every way out of the guarded block, exceptions included. A page that is no longer
// mounted gets the flag cleared without a rebuild.
EditorPageController::BusyScope::~BusyScope() {
    if (!page_) return;
    if (page_->mounted()) {
        page_->rebuild([flag = flag_](EditorPageState& s) { s.*flag = false; });
    } else {
        page_->state_.*flag_ = false;
    }
}

// --- undo and redo

bool EditorPageController::canUndoEditing() const {
    // When there are editing tabs their history takes the place of the session's, and the
    // session's read-only state is not asked.
    if (const EditorTabsPtr tabs = editingTabs()) return !tabs->busy() && tabs->canUndo();
    return !session()->readOnly() && session()->canUndo();
}

bool EditorPageController::canRedoEditing() const {
    if (const EditorTabsPtr tabs = editingTabs()) return !tabs->busy() && tabs->canRedo();
    return !session()->readOnly() && session()->canRedo();
}

QCoro::Task<void> EditorPageController::undoEditing() {
    return runHistory(false);
}
QCoro::Task<void> EditorPageController::redoEditing() {
    return runHistory(true);
}

QCoro::Task<void> EditorPageController::runHistory(bool redo) {
    QPointer<EditorPageController> self(this);
    // Turns an open drag into a finished edit first, so that an undo takes back that drag and not
    // the edit before it.
    finishGesture();
    QString failure;
    try {
        if (const EditorTabsPtr tabs = editingTabs()) {
            QCoro::Task<void> stepping = redo ? tabs->redo() : tabs->undo();
            co_await stepping;
        } else if (redo) {
            session()->redo();
        } else {
            session()->undo();
        }
        // Success ends here; the lines after the handler are reached only with a failure text.
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Stepping through the tabs can suspend, so the page may be gone by the time the failure is
    // known.
    if (!self || !self->mounted()) co_return;
    self->message((redo ? QStringLiteral("无法恢复刚撤销的操作：") : QStringLiteral("无法撤销：")) + failure);
}

std::optional<ShortcutAction> EditorPageController::shortcutFor(int key, Qt::KeyboardModifiers modifiers) {
    // Qt names the command key Control on macOS and the control key Meta; both count alike here.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    // The comparison is exact: a further modifier such as Alt makes the keys no shortcut.
    const bool command = held == Qt::ControlModifier || held == Qt::MetaModifier;
    const bool commandShift = held == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key) {
        case Qt::Key_Z:
            // With Shift held command is false, so Ctrl+Shift+Z does not undo. It means redo on
            // macOS and nothing elsewhere.
            if (command) return ShortcutAction::Undo;
#ifdef Q_OS_MACOS
            if (commandShift) return ShortcutAction::Redo;
#else
            Q_UNUSED(commandShift);
#endif
            return std::nullopt;
        case Qt::Key_Y:
            if (command) return ShortcutAction::Redo;
            return std::nullopt;
        case Qt::Key_S:
            if (command) return ShortcutAction::Save;
            return std::nullopt;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (held == Qt::NoModifier) return ShortcutAction::Delete;
            return std::nullopt;
        case Qt::Key_Escape:
            if (held == Qt::NoModifier) return ShortcutAction::Cancel;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void EditorPageController::shortcut(ShortcutAction action, bool textEditing) {
    // While text is being edited these keys belong to the field, so Delete removes a character
    // there and not a piece from the board.
    if (textEditing) return;
    switch (action) {
        case ShortcutAction::Undo:
            detach(undoEditing(), "undo failed:");
            break;
        case ShortcutAction::Redo:
            detach(redoEditing(), "redo failed:");
            break;
        case ShortcutAction::Save:
            detach(saveArchive(false), "saving failed:");
            break;
        case ShortcutAction::Delete:
            deleteSelection();
            break;
        case ShortcutAction::Cancel:
            cancelPlanting();
            break;
    }
}

// --- texts

bool EditorPageController::canRename() const {
    return !session()->readOnly() && !state_.saving && !state_.pendingRename.has_value();
}

QString EditorPageController::autosaveLabel() const {
    // The order sets the priority: read-only hides everything else, and a save error is shown
    // whatever the status says.
    if (session()->readOnly()) return QStringLiteral("只读");
    if (session()->saveError()) return QStringLiteral("自动保存失败");
    if (session()->status() == QStringView(kSessionSaving)) return QStringLiteral("正在自动保存");
    if (session()->status() == QStringView(kSessionSaved)) return QStringLiteral("已自动保存");
    return QStringLiteral("自动保存已开启");
}

QStringList EditorPageController::statusBarParts() const {
    const Formation& document = session()->document();
    // The map's id stays in place of its name when the lookup throws.
    QString mapName = document.mapId();
    try {
        mapName = BoardMap::byId(document.mapId()).name;
    } catch (const NuvError&) {
    }
    QStringList parts;
    parts << mapName << QString::number(document.objects().size()) + QStringLiteral(" 对象");
    // Cells count from 0 and are shown from 1: row 0, column 4 appears as row 1, column 5.
    if (state_.hoveredCell) {
        parts << QStringLiteral("行 %1 / 列 %2")
                     .arg(state_.hoveredCell->row + 1)
                     .arg(state_.hoveredCell->col + 1);
    } else {
        parts << QStringLiteral("点击格子");
    }
    parts << state_.tool << QString::number(state_.cells.size()) + QStringLiteral(" 格");
    return parts;
}

QString EditorPageController::statusBarHint() const {
    return state_.tool == QStringView(kToolSelect) ? QStringLiteral("点击植物切换状态；属性面板可精确选层")
                                                   : QStringLiteral("单指编辑；切换“平移”后拖动画布");
}

// --- board

bool EditorPageController::gestureTool() const {
    // The tools whose drags end in a new document. Select is one of them because it steps plant
    // states. With any other tool gesturePieces is neither shown nor executed.
    const QString& tool = state_.tool;
    return tool == QStringView(kToolPlace) || tool == QStringView(kToolShovel) ||
           tool == QStringView(kToolSelect) || tool == QStringView(kToolImitate);
}

Formation EditorPageController::gestureDocument() const {
    // Only the pieces come from the gesture; the rest is taken from the session's current
    // document.
    return session()->document().copy({.pieces = state_.gesturePieces});
}

Formation EditorPageController::shownDocument() const {
    // Lets the board show a drag's edits before the session has them.
    if (state_.gestureActive && gestureTool()) return gestureDocument();
    return session()->document();
}

BoardViewModel EditorPageController::boardModel() {
    const EditorPageState& s = state_;
    const bool readOnly = session()->readOnly();
    BoardViewModel model{shownDocument()};
    // Refers to the copy inside the model, so the previews below are worked out against the pieces
    // on show, those of an open gesture included.
    const Formation& document = model.document;
    const BoardGeometry geometry(document);
    std::optional<BoardCell> pointerCell;
    try {
        if (s.pointerPosition) pointerCell = geometry.hit(*s.pointerPosition);
    } catch (const NuvError&) {
    }
    // The preview appears only where a press could plant, by the same width rule as in touch: a
    // type two columns wide has none in the last column.
    if (!s.batchSelectionMode && !readOnly && s.tool == QStringView(kToolPlace) && pointerCell &&
        isPlantType(s.selectedType) &&
        pointerCell->col + typeWidth(s.selectedType) <= BoardGeometry::kColumns) {
        const Piece preview = plantingPiece(pointerCell->row, pointerCell->col, true);
        model.plantingPreview = preview;
        // Plays the planting through on a copy: conflicting pieces go, the preview goes in and
        // missing bases are added. Bases whose ids the shown document lacks are the ones the
        // planting would bring along.
        QList<Piece> copy = document.objects();
        PlantingSupport::removeConflicts(copy, preview);
        copy.append(preview);
        try {
            PlantingSupport::addMissing(copy, preview, document.map(), s.autoLily, s.autoPotMode);
        } catch (const NuvError&) {
        }
        QSet<QString> shownIds;
        for (const Piece& piece : document.objects()) shownIds.insert(piece.id());
        for (const Piece& piece : copy) {
            if (PlantingSupport::isBase(piece) && piece.id() != preview.id() &&
                !shownIds.contains(piece.id())) {
                model.plantingSupportPreviews.append(piece);
            }
        }
    }
    // Only the first plant under the pointer is considered. The loop stops there even if that
    // plant has a single state, just as touch steps only the first plant it finds.
    if (!readOnly && !s.batchSelectionMode && !s.seedChooserOpen && s.tool == QStringView(kToolSelect) &&
        s.pointerPosition) {
        for (const Piece& piece : piecesAtPointer(*s.pointerPosition)) {
            if (!isPlant(piece)) continue;
            if (hasPlantStates(piece)) model.hoverPieceId = piece.id();
            break;
        }
    }
    model.pointerPosition = s.pointerPosition;
    if (!readOnly && s.tool == QStringView(kToolShovel) && s.pointerPosition) {
        const QSet<QString> targets = shovelTargets(*s.pointerPosition);
        model.shovelTargetIds = QStringList(targets.begin(), targets.end());
        // Set even when no piece is targeted, which keeps a shovel over nothing apart from no
        // shovel at all.
        model.hasShovelTargets = true;
        // The cursor's top-left lies 12 left of and 55 above the pointer, held inside the limits:
        // pointer (100, 100) gives (88, 45), and (5, 30) gives (0, 0).
        model.shovelCursor = QPointF(std::clamp(s.pointerPosition->x() - 12, 0.0, 736.0),
                                     std::clamp(s.pointerPosition->y() - 55, 0.0, 536.0));
    }
    model.growthEffects = growthEffects();
    if (!s.batchSelectionMode) model.selectedCells = QSet<BoardCell>(s.cells.begin(), s.cells.end());
    const DisplaySwitches& display = document.display();
    model.showShovelBank = display.isOn(QStringLiteral("卡槽"));
    model.showSunEditor = display.isOn(QStringLiteral("阳光"));
    // The seed slots need both the bank's display switch and an open chooser.
    model.showSeedSlots = model.showShovelBank && s.seedChooserOpen;
    model.showBatchOverlay = s.batchSelectionMode && s.batchSelectorsVisible;
    return model;
}

// Looks the id up in the session's document each time, so a piece deleted since it was selected
// yields nothing instead of a stale copy.
const std::optional<Piece> EditorPageController::selected() const {
    if (!state_.selectedId) return std::nullopt;
    for (const Piece& piece : session()->document().objects()) {
        if (piece.id() == *state_.selectedId) return piece;
    }
    return std::nullopt;
}

void EditorPageController::pagePressed(Qt::MouseButtons buttons) {
    // Compares the whole set of buttons: a right press with another button held does not cancel.
    if (buttons == Qt::RightButton) cancelPlanting();
}

void EditorPageController::pointerPressed(int pointer, QPointF position, Qt::MouseButtons buttons) {
    // The hover position is kept up to date even for presses that are ignored below.
    updatePlantingPointer(position);
    if (state_.seedChooserOpen) return;
    const DisplaySwitches& display = session()->document().display();
    if (display.isOn(QStringLiteral("阳光")) && kSunEditorRect.contains(position)) return;
    // Asked for only after the sun editor has been ruled out, so that a press inside it does not
    // take the focus away from its field.
    state_.canvasFocus->requestFocus();
    if (display.isOn(QStringLiteral("卡槽"))) {
        if (kShovelBankRect.contains(position)) return;
        for (int index = 0; index < BoardPainter::kSeedSlots; ++index) {
            if (BoardPainter::seedSlotBounds(index).contains(position)) return;
        }
    }
    if (state_.batchSelectionMode) return;
    // A right press acts at once and opens no gesture, so there is nothing to finish on release.
    if (buttons == Qt::RightButton) {
        resetPlantState(position);
        return;
    }
    // The first pointer owns the gesture until it is released; a second finger put down meanwhile
    // is ignored.
    if (!state_.activePointer && buttons == Qt::LeftButton) {
        state_.activePointer = pointer;
        beginGesture(position);
    }
}

void EditorPageController::pointerMoved(int pointer, QPointF position) {
    updatePlantingPointer(position);
    // An empty activePointer equals no number, so moves without a press update only the hover.
    if (state_.activePointer == pointer) touch(position);
}

void EditorPageController::pointerReleased(int pointer) {
    if (state_.activePointer != pointer) return;
    state_.activePointer.reset();
    finishGesture();
}

// Opens a gesture on a copy of the pieces. gestureBase keeps the document as it was at the press,
// which shovelTargets needs, and the closing touch makes a click without movement act on its cell.
void EditorPageController::beginGesture(QPointF position) {
    if (state_.batchSelectionMode) return;
    state_.canvasFocus->requestFocus();
    state_.gestureCells.clear();
    state_.gestureBase = session()->document();
    state_.gesturePieces = session()->document().objects();
    state_.gestureActive = true;
    touch(position);
}

// Applies the current tool at one point, for the press and again for each move. Edits go to
// gesturePieces only, and gestureCells makes a cell count once per gesture, so that small
// movements inside it do not repeat the action.
void EditorPageController::touch(QPointF position) {
    EditorPageState& s = state_;
    const bool readOnly = session()->readOnly();
    const Formation& document = session()->document();
    const BoardGeometry geometry(document, &context_->artwork());
    std::optional<BoardCell> cell;
    // A position where hit throws is treated like one outside the grid: cell stays empty.
    try {
        cell = geometry.hit(position);
    } catch (const NuvError&) {
    }
    // Marks the cell as handled in this gesture; false when it was handled before.
    const auto firstTouch = [&s](const BoardCell& at) {
        if (s.gestureCells.contains(at)) return false;
        s.gestureCells.insert(at);
        return true;
    };

    if (s.tool == QStringView(kToolImitate)) {
        if (readOnly || !cell || !firstTouch(*cell)) return;
        // Pieces hit by their picture come first; if there are none, whatever stands in the cell
        // is taken.
        QList<Piece> under = geometry.hitPieces(position);
        if (under.isEmpty()) under = at(*cell);
        const auto plant = std::find_if(under.begin(), under.end(), isPlant);
        if (plant == under.end()) return;
        // Matched by id, because the plant was found in the session's document while the edit
        // belongs in the gesture's copy.
        for (Piece& piece : s.gesturePieces) {
            if (piece.id() != plant->id()) continue;
            QStringList effects = piece.effects();
            effects.removeAll(QStringLiteral("阴影"));
            effects.removeAll(QStringLiteral("我是僵尸"));
            effects.removeAll(QStringLiteral("灰烬"));
            if (!effects.contains(QStringLiteral("模仿者"))) effects.append(QStringLiteral("模仿者"));
            piece = piece.copy({.effects = effects});
        }
        rebuild();
        return;
    }

    if (s.tool == QStringView(kToolSelect)) {
        const QList<Piece> list = piecesAtPointer(position);
        if (list.isEmpty()) {
            rebuild([](EditorPageState& state) { state.selectedId.reset(); });
            return;
        }
        if (!readOnly) {
            // Marked by the plant's own cell, not the pointer's, so dragging across a wide plant
            // steps it once.
            const auto plant = std::find_if(list.begin(), list.end(), isPlant);
            if (plant != list.end() && firstTouch(BoardCell{plant->row(), plant->col()}))
                cyclePlantState(*plant);
        }
        // Repeated presses walk through the pieces lying on top of each other. With nothing
        // selected index is -1 and the first is taken; with the last of three selected, (2 + 1) %
        // 3 = 0 leads back to the first.
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (s.selectedId && list[i].id() == *s.selectedId) {
                index = i;
                break;
            }
        }
        const QString next = list[(index + 1) % list.size()].id();
        rebuild([next, cell](EditorPageState& state) {
            state.selectedId = next;
            state.hoveredCell = cell;
        });
        return;
    }

    // Handled before the test for a cell, because the smart filter goes by the pieces found, which
    // may be hit where the pointer is in no cell.
    if (s.tool == QStringView(kToolShovel) && s.shovelFilter == QStringView(ShovelTargets::kSmart)) {
        if (readOnly) return;
        const QSet<QString> targets = shovelTargets(position);
        if (targets.isEmpty()) return;
        const auto first =
            std::find_if(s.gesturePieces.begin(), s.gesturePieces.end(),
                         [&targets](const Piece& piece) { return targets.contains(piece.id()); });
        // The cell of the first target is marked, so one drag digs there once and leaves deeper
        // pieces for the next press.
        if (first == s.gesturePieces.end() || !firstTouch(BoardCell{first->row(), first->col()})) return;
        s.gesturePieces.removeIf([&targets](const Piece& piece) { return targets.contains(piece.id()); });
        rebuild();
        return;
    }

    if (!cell) return;
    s.hoveredCell = cell;
    // A cell already handled, or a read-only document, needs only the new hover position, so the
    // light rebuild is enough.
    if (readOnly || !firstTouch(*cell)) {
        rebuildDirectly();
        return;
    }
    if (s.tool == QStringView(kToolShovel)) {
        const QSet<QString> targets = shovelTargets(position);
        s.gesturePieces.removeIf([&targets](const Piece& piece) { return targets.contains(piece.id()); });
        rebuild();
        return;
    }
    if (s.tool != QStringView(kToolPlace)) {
        rebuild();
        return;
    }
    const bool imitater = s.effects.contains(QStringLiteral("模仿者"));
    // Looks for a piece of the chosen type in exactly this cell and with the same 模仿者 state. The
    // highest layer wins, and among equal layers the earlier one in the list stays.
    std::optional<Piece> standing;
    for (const Piece& piece : s.gesturePieces) {
        if (piece.type() != s.selectedType || piece.row() != cell->row || piece.col() != cell->col) continue;
        if (piece.hasEffect(u"模仿者") != imitater) continue;
        if (!standing || piece.layer() > standing->layer()) standing = piece;
    }
    // Planting on such a piece steps its state and adds no second one. If its frame grid is
    // unknown the step fails and normal planting follows.
    if (standing && cyclePlantState(*standing)) {
        // standing still holds the old frame, so the stepped piece is fetched again by id before
        // conflicts are resolved.
        for (const Piece& piece : s.gesturePieces) {
            if (piece.id() != standing->id()) continue;
            // Copied out because the calls below may remove entries from the list this reference
            // points into. For the same reason the loop has to end right after them.
            const Piece stepped = piece;
            PlantingSupport::removeConflicts(s.gesturePieces, stepped);
            try {
                PlantingSupport::removeIncompatibleBases(s.gesturePieces, stepped, document.map());
            } catch (const NuvError&) {
            }
            break;
        }
        rebuild();
        return;
    }
    if (cell->col + typeWidth(s.selectedType) > BoardGeometry::kColumns) return;
    const Piece planted = plantingPiece(cell->row, cell->col);
    QList<Piece> copy = replacePlanting(s.gesturePieces, planted);
    // Tested on the copy, so a refused planting leaves the gesture unchanged. The cell is already
    // marked, which keeps the message from repeating while the pointer stays in it.
    if (copy.size() > kMaxPieces) {
        message(QStringLiteral("最多支持 5000 个对象"));
        return;
    }
    s.gesturePieces = std::move(copy);
    plantingFeedback(planted);
    rebuild();
}

// Hands a whole drag to the session in one execute. Without an open gesture it does nothing, so
// callers may use it as a precaution.
void EditorPageController::finishGesture() {
    EditorPageState& s = state_;
    if (!s.gestureActive) return;
    // Cleared before execute, so that a rebuild set off by the session's change shows the
    // committed document, and a nested call returns at once.
    s.gestureActive = false;
    if (!session()->readOnly() && gestureTool()) {
        try {
            session()->execute(gestureDocument());
        } catch (const std::exception& error) {
            message(failureText(error));
        }
    }
    s.gestureBase.reset();
    if (mounted()) rebuild();
}

QList<Piece> EditorPageController::piecesAtPointer(QPointF position) const {
    const Formation& document = session()->document();
    const BoardGeometry geometry(document, &context_->artwork());
    QList<Piece> found;
    try {
        for (const Piece& piece : geometry.hitPieces(position)) {
            // A cactus is tested in its first frame whatever frame it shows.
            const Piece tested =
                piece.type() == QLatin1String("cactus") ? piece.copy({.frameRow = 0, .frameCol = 0}) : piece;
            if (geometry.spriteContains(tested, position)) found.append(piece);
        }
        // Only when no sprite is hit does the whole cell count, so a press beside a small picture
        // still finds its piece.
        if (found.isEmpty()) {
            if (const std::optional<BoardCell> cell = geometry.hit(position)) found = at(*cell);
        }
    } catch (const NuvError&) {
    }
    return found;
}

QList<Piece> EditorPageController::at(BoardCell cell) const {
    const QList<Piece>& objects = session()->document().objects();
    QList<Piece> found;
    // The document's order reversed, so that a stable sort puts the later of equal layers first.
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        const Piece& piece = objects[i];
        // A piece covers its own column and those to the right by its width: one of width 2 in
        // column 3 matches cells 3 and 4.
        if (piece.row() == cell.row && piece.col() <= cell.col &&
            cell.col <= piece.col() + typeWidth(piece.type()) - 1) {
            found.append(piece);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Piece& a, const Piece& b) { return a.layer() > b.layer(); });
    return found;
}

QSet<QString> EditorPageController::shovelTargets(QPointF position) const {
    const EditorPageState& s = state_;
    // During a smart drag the targets come from the document as it was at the press. A piece
    // already dug up still covers those beneath it there, so they are not dug in the same drag.
    const bool fromBase =
        s.gestureActive && s.shovelFilter == QStringView(ShovelTargets::kSmart) && s.gestureBase;
    const Formation& document = fromBase ? *s.gestureBase : session()->document();
    QSet<QString> targets;
    try {
        for (const QString& id :
             ShovelTargets::at(document, position, s.shovelFilter, &context_->artwork())) {
            targets.insert(id);
        }
    } catch (const NuvError&) {
        return {};
    }
    // Keeps only the targets the gesture still holds, since the document searched above may
    // contain pieces it has already removed.
    if (s.gestureActive) {
        QSet<QString> present;
        for (const Piece& piece : s.gesturePieces) {
            if (targets.contains(piece.id())) present.insert(piece.id());
        }
        return present;
    }
    return targets;
}

namespace {

// Rows and columns of the frame grid of the last image of the type's sprite that is no shadow.
std::optional<std::pair<int, int>> stateGrid(const OriginalAssets& assets, const QString& type) {
    const Json& manifest = assets.spritesManifest();
    if (!manifest.is_object()) return std::nullopt;
    const auto entry = manifest.find(toUtf8(spriteNameOf(type)));
    if (entry == manifest.end() || !entry->is_object()) return std::nullopt;
    const auto images = entry->find("images");
    if (images == entry->end() || !images->is_array()) return std::nullopt;
    for (auto image = images->rbegin(); image != images->rend(); ++image) {
        if (!image->is_object()) continue;
        const auto path = image->find("path");
        if (path != image->end() && path->is_string() &&
            path->get<std::string>().find("shadow") != std::string::npos) {
            continue;
        }
        // A missing or non-numeric entry counts as 1, so an image without a grid becomes 1 by 1,
        // which hasPlantStates does not accept.
        const auto number = [&image](const char* key) {
            const auto value = image->find(key);
            return value != image->end() && value->is_number() ? static_cast<int>(value->get<double>()) : 1;
        };
        return std::make_pair(number("rows"), number("cols"));
    }
    return std::nullopt;
}

// The C++ remainder keeps the sign of the value: for -1 and 4 it is -1, and adding 4 before the
// second remainder gives 3.
int positiveModulo(int value, int modulus) {
    return ((value % modulus) + modulus) % modulus;
}

}  // namespace

bool EditorPageController::hasPlantStates(const Piece& piece) const {
    if (!isPlant(piece)) return false;
    const auto grid = stateGrid(context_->artwork(), piece.type());
    // More than one frame is needed for there to be a state to switch to.
    return grid && grid->first * grid->second > 1;
}

// Steps the piece with this id in gesturePieces, so it needs the pieces of an open gesture. A
// single-frame grid also returns true, and touch then plants nothing new on such a plant.
bool EditorPageController::cyclePlantState(const Piece& piece) {
    if (!isPlant(piece)) return false;
    const auto grid = stateGrid(context_->artwork(), piece.type());
    if (!grid || grid->first <= 0 || grid->second <= 0) return false;
    const int rows = grid->first;
    const int cols = grid->second;
    const int r = positiveModulo(piece.frameRow(), rows);
    const int c = positiveModulo(piece.frameCol(), cols);
    // Frames are numbered row by row. With 2 rows and 3 columns, row 0 column 2 becomes (0 + 2 +
    // 1) % 6 = 3, that is row 1 column 0; the last frame gives 6 % 6 = 0, the first.
    const int next = (cols * r + c + 1) % (rows * cols);
    for (Piece& entry : state_.gesturePieces) {
        if (entry.id() == piece.id()) entry = entry.copy({.frameRow = next / cols, .frameCol = next % cols});
    }
    return true;
}

void EditorPageController::updatePlantingPointer(std::optional<QPointF> position) {
    // Repeated reports of the same position cost no repaint.
    if (position == state_.pointerPosition) return;
    std::optional<BoardCell> cell;
    if (position) {
        try {
            cell = BoardGeometry(session()->document()).hit(*position);
        } catch (const NuvError&) {
        }
    }
    rebuildDirectly([position, cell](EditorPageState& s) {
        s.pointerPosition = position;
        s.hoveredCell = cell;
    });
}

void EditorPageController::updateNativePlantingPointer(const ChannelValue& argument) {
    std::optional<QPointF> position;
    QWidget* canvas = state_.boardKey.data();
    // Without a visible canvas or numeric x and y the position stays empty, and the call at the
    // end then clears the hover.
    if (argument.is_object() && canvas && canvas->isVisible()) {
        const auto x = argument.find("x");
        const auto y = argument.find("y");
        if (x != argument.end() && y != argument.end() && x->is_number() && y->is_number()) {
            // Points of the editor view, whose top-left is the engine view's when the page runs
            // in one, else the window's.
            const QPointF inView(x->get<double>(), y->get<double>());
            QWidget* view = context_->view();
            if (!view || !view->isAncestorOf(canvas)) view = canvas->window();
            const QPointF local = canvas->mapFrom(view, inView);
            // The transform leads from board to canvas, so its inverse is used here. With scale 2
            // and an offset of (10, 0), canvas point (210, 100) becomes (100, 50).
            const QPointF board = state_.boardTransform->value().inverted().map(local);
            if (QRectF(0, 0, BoardGeometry::kBoardWidth, BoardGeometry::kBoardHeight).contains(board))
                position = board;
        }
    }
    updatePlantingPointer(position);
}

void EditorPageController::toggleBoardShovel() {
    if (session()->readOnly()) return;
    const bool wasShovel = state_.tool == QStringView(kToolShovel);
    // Saved before cancelPlanting clears it, so the shovel cursor appears under a resting pointer
    // at once.
    const std::optional<QPointF> pointer = state_.pointerPosition;
    cancelPlanting();
    if (!wasShovel) {
        rebuild([pointer](EditorPageState& s) {
            s.tool = QString::fromUtf16(kToolShovel);
            s.pointerPosition = pointer;
        });
    }
}

void EditorPageController::fit() {
    if (!state_.viewportSize) return;
    const double w = state_.viewportSize->width();
    const double h = state_.viewportSize->height();
    // The smaller ratio makes the whole board visible, and the rest is split evenly. In a viewport
    // twice as wide and three times as high as the board the scale is 2, with half a board height
    // free above and below.
    const double scale = std::min(w / BoardGeometry::kBoardWidth, h / BoardGeometry::kBoardHeight);
    QTransform transform;
    // QTransform applies the later call first: points are scaled and then moved, so the offset is
    // in viewport units.
    transform.translate((w - BoardGeometry::kBoardWidth * scale) / 2,
                        (h - BoardGeometry::kBoardHeight * scale) / 2);
    transform.scale(scale, scale);
    state_.boardTransform->setValue(transform);
}

void EditorPageController::setViewportSize(QSizeF size) {
    state_.viewportSize = size;
    // Only the first size schedules a fit; later resizes keep the transform the user sees. The fit
    // runs on the next turn of the event loop and uses the size known by then.
    if (state_.initialFitScheduled) return;
    state_.initialFitScheduled = true;
    QTimer::singleShot(0, this, [this] { fit(); });
}

// Replaces the piece with the same id and executes the result. False without an execute means that
// no such piece exists.
bool EditorPageController::changePiece(const Piece& piece) {
    QList<Piece> pieces = session()->document().objects();
    bool found = false;
    for (Piece& entry : pieces) {
        if (entry.id() == piece.id() && !found) {
            entry = piece;
            found = true;
        }
    }
    if (!found) return false;
    return session()->execute(session()->document().copy({.pieces = pieces}));
}

void EditorPageController::setSunValue(int value) {
    if (session()->readOnly()) return;
    // An open drag is committed on its own before the new sun value.
    finishGesture();
    try {
        session()->execute(session()->document().copy({.sunValue = value}));
    } catch (const std::exception& error) {
        message(failureText(error));
    }
}

// --- hooks with their fallbacks

Piece EditorPageController::plantingPiece(int row, int col, bool preview) {
    if (hooks_.plantingPiece) return hooks_.plantingPiece(row, col, preview);
    const ObjectSpec* spec = ObjectSpec::find(state_.selectedType);
    const auto frame = Piece::defaultPlantFrame(state_.selectedType);
    // A preview has a fixed id, so no new one is made on each pointer move, and boardModel can
    // tell it from the added bases.
    return Piece(PieceArgs{.id = preview ? QStringLiteral("planting-preview") : newId(),
                           .type = state_.selectedType,
                           .row = row,
                           .col = col,
                           .layer = spec ? spec->layer : 0,
                           .frameRow = frame.first,
                           .frameCol = frame.second});
}

QList<Piece> EditorPageController::replacePlanting(QList<Piece> pieces, const Piece& piece) {
    if (hooks_.replacePlanting) return hooks_.replacePlanting(std::move(pieces), piece);
    // The fallback only appends, without clearing conflicts or adding bases.
    pieces.append(piece);
    return pieces;
}

void EditorPageController::plantingFeedback(const Piece& piece) {
    if (hooks_.plantingFeedback) hooks_.plantingFeedback(piece);
}

QList<GrowthEffect> EditorPageController::growthEffects() {
    if (hooks_.growthEffects) return hooks_.growthEffects();
    return {};
}

void EditorPageController::resetPlantState(QPointF position) {
    if (hooks_.resetPlantState) hooks_.resetPlantState(position);
}

void EditorPageController::cancelPlanting() {
    if (hooks_.cancelPlanting) {
        hooks_.cancelPlanting();
        return;
    }
    // Has to come before the tool changes, because finishGesture asks the current tool whether the
    // drag is to be executed.
    finishGesture();
    clearBatchSelection();
    rebuild([](EditorPageState& s) {
        s.tool = QString::fromUtf16(kToolSelect);
        s.selectedId.reset();
        s.pointerPosition.reset();
    });
}

void EditorPageController::clearPlantingFeedback() {
    if (hooks_.clearPlantingFeedback) {
        hooks_.clearPlantingFeedback();
        return;
    }
    state_.growthStarts.clear();
    if (state_.growthTimer) state_.growthTimer->stop();
    state_.growthMapId.reset();
}

void EditorPageController::toggleSeedChooserFromTab() {
    if (hooks_.toggleSeedChooserFromTab) {
        hooks_.toggleSeedChooserFromTab();
        return;
    }
    finishGesture();
    rebuild([](EditorPageState& s) { s.seedChooserOpen = !s.seedChooserOpen; });
}

void EditorPageController::finishBatchOperations() {
    if (hooks_.finishBatchOperations) {
        hooks_.finishBatchOperations();
        return;
    }
    clearBatchSelection();
    rebuild();
}

void EditorPageController::deleteSelection() {
    if (hooks_.deleteSelection) hooks_.deleteSelection();
}

void EditorPageController::clearBatchSelection() {
    if (hooks_.clearBatchSelection) {
        hooks_.clearBatchSelection();
        return;
    }
    // Emits nothing by itself: callers follow it with a rebuild to show the cleared selection.
    state_.cells.clear();
    state_.batchRows.clear();
    state_.batchColumns.clear();
    state_.batchSelectionMode = false;
}

void EditorPageController::updateBatchSelection(OrderedSet<int> rows, OrderedSet<int> columns) {
    if (hooks_.updateBatchSelection) {
        hooks_.updateBatchSelection(std::move(rows), std::move(columns));
        return;
    }
    // Capturing the parameters by reference is sound because rebuild runs the change before it
    // returns.
    rebuild([&rows, &columns](EditorPageState& s) {
        s.batchRows = std::move(rows);
        s.batchColumns = std::move(columns);
    });
}

void EditorPageController::updateArtwork() {
    if (hooks_.updateArtwork) {
        hooks_.updateArtwork();
        return;
    }
    if (mounted()) rebuildDirectly();
}

void EditorPageController::queueWindowState() {
    if (hooks_.queueWindowState) {
        hooks_.queueWindowState();
        return;
    }
    // However many rebuilds happen in one turn of the event loop, they lead to one publication.
    if (state_.publishQueued) return;
    state_.publishQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before publishing starts, so a change made during it queues another round.
        state_.publishQueued = false;
        if (!mounted() || !hooks_.publishWindowState) return;
        detach(hooks_.publishWindowState(), "publishing the window state failed:");
    });
}

QCoro::Task<void> EditorPageController::initializeWindows() {
    if (hooks_.initializeWindows) {
        auto starting = hooks_.initializeWindows();
        co_await starting;
    }
}

QCoro::Task<void> EditorPageController::saveArchive(bool saveAs) {
    if (hooks_.saveArchive) {
        auto saving = hooks_.saveArchive(saveAs);
        co_await saving;
        co_return;
    }
    // The fallback ignores saveAs: it commits the open drag and waits until the session has been
    // flushed.
    finishGesture();
    co_await awaitFlush(session());
}

void EditorPageController::renameFromMenu() {
    if (hooks_.renameFromMenu) hooks_.renameFromMenu();
}

void EditorPageController::renameDocument() {
    if (hooks_.renameDocument) {
        hooks_.renameDocument();
        return;
    }
    if (!canRename()) return;
    state_.nameController->setText(session()->name());
    rebuild([this](EditorPageState& s) {
        s.renamingInline = true;
        // Remembers whose name is being typed, so that finishing the rename reaches this session.
        s.renameSession = session();
    });
    // Requested after the rebuild, when views have been told to show the name field.
    state_.nameFocus->requestFocus();
}

QCoro::Task<void> EditorPageController::finishDocumentRename(bool cancel) {
    if (hooks_.finishDocumentRename) {
        auto finishing = hooks_.finishDocumentRename(cancel);
        co_await finishing;
        co_return;
    }
    if (!state_.renamingInline) co_return;
    const EditorSessionPtr target = state_.renameSession ? state_.renameSession : session();
    const QString typed = state_.nameController->text().trimmed();
    // The text has been read and the rename is closed before the name is set. A focus loss caused
    // by this rebuild therefore cannot finish the rename a second time.
    rebuild([](EditorPageState& s) {
        s.renamingInline = false;
        s.renameSession.reset();
    });
    // Empty or unchanged input keeps the old name without touching the session.
    if (!cancel && !typed.isEmpty() && typed != target->name()) target->rename(typed);
}

void EditorPageController::showCurrentArchiveHistory() {
    if (hooks_.showCurrentArchiveHistory) hooks_.showCurrentArchiveHistory();
}

// Answers whether the page may be left for another tab. It refuses during running work and open
// dialogs, then settles rename and drag, and refuses again if the flush leaves a save error.
QCoro::Task<bool> EditorPageController::prepareForTabSwitch() {
    if (hooks_.prepareForTabSwitch) {
        auto preparing = hooks_.prepareForTabSwitch();
        co_return co_await preparing;
    }
    if (busy() || state_.renameDialogOpen || state_.historyOpen) co_return false;
    QPointer<EditorPageController> self(this);
    auto renaming = finishDocumentRename();
    co_await renaming;
    // A page deleted during the wait has nothing left to hold the switch up for.
    if (!self) co_return true;
    finishGesture();
    EditorSessionPtr current = session();
    co_await awaitFlush(current);
    co_return !current->saveError().has_value();
}

QCoro::Task<void> EditorPageController::refreshLibraryView() {
    if (hooks_.refreshLibraryView) {
        auto refreshing = hooks_.refreshLibraryView();
        co_await refreshing;
    }
}

void EditorPageController::resetWindowPositions() {
    if (hooks_.resetWindowPositions) hooks_.resetWindowPositions();
}

void EditorPageController::leave() {
    if (hooks_.leave) hooks_.leave();
}

void EditorPageController::refreshFormationOutput() {
    if (hooks_.refreshFormationOutput) hooks_.refreshFormationOutput();
}

void EditorPageController::message(const QString& text) {
    // Without a hook to show it the text still goes to the log.
    if (hooks_.showMessage)
        hooks_.showMessage(text);
    else
        qInfo().noquote() << text;
}

void EditorPageController::showQuitRefused(const QString& saveError) {
    const AppLanguage& language = context_->language();
    const UserFailure failure = userFailure(saveError);
    QString text = failureSentence(language, QStringLiteral("尚未保存，已取消退出：{error}"), failure);
    // The detail gets a line of its own only when there is one, so no blank line appears before
    // the advice.
    if (!failure.detail.isEmpty()) text += QLatin1Char('\n') + failure.detail;
    text += QLatin1Char('\n') + language.text(QStringLiteral("点击“自动保存失败”重试保存；保存成功后即可退出。"));
    if (hooks_.showNotice)
        hooks_.showNotice(text);
    else
        qInfo().noquote() << text;
}

void EditorPageController::showAbout() {
    if (hooks_.showAbout) hooks_.showAbout();
}

void EditorPageController::retryAutosave() {
    // Not awaited: the outcome shows in the session's status and save error, which autosaveLabel
    // reads.
    QFuture<void> flushing = session()->flush();
    Q_UNUSED(flushing);
}

}  // namespace nuv
