/*
 * Keeps the main page and the toolbox page on the same document and tool settings by sending
 * whole-state maps both ways over the window bridge. A local change goes through rebuild and
 * queueWindowState to publishWindowState; a received map goes through receiveWindowState to the
 * toolbox or the main branch. The document token and the base fingerprint decide whether a
 * received map still fits, and the publishing, queued and pending flags in the page state keep
 * publishes from overlapping. Host events enter through handleWindowEvent, which also passes the
 * toolbox's commands on to runMainAction and runAction. After a co_await the page may be gone, so
 * code that goes on using it checks a QPointer first.
 */
#include "app/editor_page/window_exchange/editor_page_exchange.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "platform/original_audio.h"
#include "platform/window_bridge.h"

#include <QMetaObject>

namespace nuv {

namespace {

const QString kToolbox = QStringLiteral("toolbox");
const QString kLibrary = QStringLiteral("library");

// Accepts only a real JSON true: a null pointer, a number such as 1 or the text "true" all count
// as false.
bool isTrue(const ChannelValue* value) {
    return value && value->is_boolean() && value->get<bool>();
}

// Takes the page fields of a received map over. `sidebar`: the toolbox page also takes the seed
// chooser state.
void takeOver(EditorPageState& state, const WindowStateMessage& message, bool sidebar) {
    // The document, name, read-only flag, token and fingerprint are left to the callers, because
    // the two sides treat them differently. A field added to stateMessage must be added here too,
    // or its value is sent and then dropped on arrival.
    state.exportFormat = message.exportFormat;
    // The main page keeps its own chooser state; the toolbox changes that through a
    // SeedChooserAction instead.
    if (sidebar) state.seedChooserOpen = message.seedChooserOpen;
    state.tool = message.tool;
    state.category = message.category;
    state.selectedType = message.selectedType;
    state.selectedId = message.selectedId;
    state.cells = message.cells;
    state.batchRows = message.batchRows;
    state.batchColumns = message.batchColumns;
    state.batchSelectionMode = message.batchSelectionMode;
    state.batchSelectorsVisible = message.batchSelectorsVisible;
    state.batchShovelFilter = message.batchShovelFilter;
    state.effects = message.effects;
    state.flip = message.flip;
    state.vertical = message.vertical;
    state.frameRow = message.frameRow;
    state.frameCol = message.frameCol;
    state.growMode = message.growMode;
    state.autoLily = message.autoLily;
    state.autoPotMode = message.autoPotMode;
    state.shovelFilter = message.shovelFilter;
    state.windowStyle = message.windowStyle;
    state.pendingMapId = message.pendingMapId;
    // Set through the object the state points to, so whoever holds that object sees the new value;
    // the pointer itself stays the same.
    state.keepPlantsOnMapChange->setValue(message.keepPlantsOnMapChange);
    state.clearZombiesOnApply = message.clearZombiesOnApply;
    state.presetChangeMap = message.presetChangeMap;
    state.musicLevel = message.musicLevel;
    state.soundLevel = message.soundLevel;
    state.mirrors = message.mirrors;
    state.mirrorScales = message.mirrorScales;
    state.mirrorBackgrounds = message.mirrorBackgrounds;
    state.mirrorPokerWidths = message.mirrorPokerWidths;
    state.mirrorPositions = message.mirrorPositions;
}

// Clears a flag when it leaves scope, also when a step throws.
struct FlagReset {
    // A reference, so the flag has to outlive the guard; here it is always a member of the page
    // state.
    bool& flag;
    ~FlagReset() { flag = false; }
};

// Takes the task by value so that the coroutine frame owns it: setVolumes drops the returned task,
// and the work still runs to its end with its exception caught here.
QCoro::Task<void> runQuietly(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        // A volume that cannot be set shows in the audio service's status.
    }
}

}  // namespace

// The whole text is compared, not a hash, so equal strings mean equal JSON. Both pages must build
// it with the same writer, since a fingerprint made on one side is compared with a text made on
// the other.
QString canonicalDocumentText(const Formation& document) {
    return writeJsonText(document.toJson());
}

// page.state must point to a living state before any other method runs, because state()
// dereferences it unchecked.
WindowExchange::WindowExchange(WindowPage page, QObject* parent) : QObject(parent), page_(std::move(page)) {}

// Session "a1" at generation 3 gives "a1:3", so a map made at generation 2 no longer matches. The
// result is empty on a main page without a session and on a toolbox that has not yet received a
// state.
std::optional<QString> WindowExchange::documentToken() const {
    if (page_.sidebar) return state().receivedToken;
    const EditorSessionPtr current = session();
    if (!current) return std::nullopt;
    return current->id() + QLatin1Char(':') + QString::number(state().documentGeneration);
}

// Reads the state without changing it, so it can be called at any time. Without a session it
// carries a default Formation, an empty name and readOnly false.
WindowStateMessage WindowExchange::stateMessage() const {
    const EditorPageState& s = state();
    const EditorSessionPtr current = session();
    WindowStateMessage m;
    m.documentToken = documentToken();
    m.document = current ? current->document() : Formation();
    // The toolbox names the main document its edit started from, which applyInMain checks; the
    // main page sends the text of its own document.
    m.baseFingerprint = page_.sidebar ? s.baseFingerprint : canonicalDocumentText(m.document);
    // Left unset for a read-only session, as in initializeWindows.
    if (current && !current->readOnly()) m.activeDraftId = current->id();
    m.name = current ? current->name() : QString();
    m.readOnly = current && current->readOnly();
    m.exportFormat = s.exportFormat;
    m.seedChooserOpen = s.seedChooserOpen;
    m.tool = s.tool;
    m.category = s.category;
    m.selectedType = s.selectedType;
    m.selectedId = s.selectedId;
    m.cells = s.cells;
    m.batchRows = s.batchRows;
    m.batchColumns = s.batchColumns;
    m.batchSelectionMode = s.batchSelectionMode;
    m.batchSelectorsVisible = s.batchSelectorsVisible;
    m.batchShovelFilter = s.batchShovelFilter;
    m.effects = s.effects;
    m.flip = s.flip;
    m.vertical = s.vertical;
    m.frameRow = s.frameRow;
    m.frameCol = s.frameCol;
    m.growMode = s.growMode;
    m.autoLily = s.autoLily;
    m.autoPotMode = s.autoPotMode;
    m.shovelFilter = s.shovelFilter;
    m.windowStyle = s.windowStyle;
    m.pendingMapId = s.pendingMapId;
    m.keepPlantsOnMapChange = s.keepPlantsOnMapChange->value();
    m.clearZombiesOnApply = s.clearZombiesOnApply;
    m.presetChangeMap = s.presetChangeMap;
    m.musicLevel = s.musicLevel;
    m.soundLevel = s.soundLevel;
    m.mirrors = s.mirrors;
    m.mirrorScales = s.mirrorScales;
    m.mirrorBackgrounds = s.mirrorBackgrounds;
    m.mirrorPokerWidths = s.mirrorPokerWidths;
    m.mirrorPositions = s.mirrorPositions;
    return m;
}

ChannelValue WindowExchange::windowState() const {
    return stateMessage().encode();
}

// The page's own queue, if set, takes over completely, and the checks below are skipped. Otherwise
// a change made before the native windows are attached is not queued; the first publish in
// initializeWindows carries the state as it is then.
void WindowExchange::queueWindowState() {
    if (page_.queueWindowState) {
        page_.queueWindowState();
        return;
    }
    EditorPageState& s = state();
    if (!s.nativeWindows || !mounted()) return;
    // Only remembered here: publishWindowState looks at the flag when the publish in flight ends
    // and queues one more, however many changes came in meanwhile.
    if (s.publishing) {
        s.republishPending = true;
        return;
    }
    // Several changes in one turn share one publish: the first sets the flag and the others return
    // here. The state is read when the publish runs, so it includes them all.
    if (s.publishQueued) return;
    s.publishQueued = true;
    // A queued call runs when the events of this turn have been handled.
    QMetaObject::invokeMethod(
        this, [this] { publishWindowState(); }, Qt::QueuedConnection);
}

// Needed because the page's own queue may fire while a publish is still waiting for its answer;
// starting a second one would overwrite publishedJson and the flags of the first.
QCoro::Task<void> WindowExchange::publishStep() {
    if (state().publishing) {
        state().republishPending = true;
        co_return;
    }
    auto publishing = publishWindowState();
    co_await publishing;
}

QCoro::Task<void> WindowExchange::publishWindowState() {
    QPointer<WindowExchange> self(this);
    EditorPageState& s = state();
    // Cleared before the early return below, otherwise a publish that was skipped would block
    // every later queueing.
    s.publishQueued = false;
    if (!mounted() || !s.nativeWindows) co_return;
    s.publishing = true;
    // From here on the flag means a change made after this snapshot, since the message below
    // already holds the earlier ones.
    s.republishPending = false;
    std::optional<QString> failure;
    try {
        const WindowStateMessage message = stateMessage();
        const QString published = canonicalDocumentText(message.document);
        // Lets receiveInToolbox recognise the main page's echo of this edit while the answer is
        // still outstanding.
        s.publishedJson = published;
        // Kept from before the wait: if another document arrives meanwhile, the comparison below
        // fails and the new document's fingerprint is not replaced by the text of the old one.
        const std::optional<QString> token = message.documentToken;
        QPointer<WindowBridge> bridge = page_.bridge;
        if (bridge) {
            auto publishing = bridge->publish(message.encode());
            const std::optional<ChannelValue> answer = co_await publishing;
            // The exchange can be destroyed during the wait; no member may be touched before this
            // check.
            if (!self) co_return;
            if (page_.sidebar && answer && answer->is_boolean() && answer->get<bool>() &&
                token == documentToken()) {
                // The main page took the edit over: later edits start from it.
                state().baseFingerprint = published;
            }
        }
    } catch (const std::exception& error) {
        // Kept in a local and shown below, after the check that the exchange still exists.
        failure = failureText(error);
    }
    if (!self) co_return;
    EditorPageState& after = state();
    // A failure is shown without a publish of its own, so a host that keeps failing is not asked
    // again until the next change.
    if (failure && mounted()) rebuildDirectly([&](EditorPageState& st) { st.windowError = failure; });
    // Must be cleared before queueWindowState runs, which would otherwise see a publish in flight
    // and merely set republishPending again, so the later change would never go out.
    after.publishing = false;
    after.publishedJson.reset();
    if (after.republishPending) queueWindowState();
}

// The reader passed to decode depends on the side. A main page without a session returns false
// without queueing a publish, unlike the refusals in applyInMain.
bool WindowExchange::receiveWindowState(const ChannelValue& map) {
    if (page_.sidebar)
        return receiveInToolbox(WindowStateMessage::decode(map, WindowStateMessage::Reader::Toolbox));
    if (!session()) return false;
    return applyInMain(WindowStateMessage::decode(map, WindowStateMessage::Reader::Main));
}

// Decides whether the main state replaces the local one or a newer local change has to survive.
// Returns true in each case, also when the state is deliberately not taken over.
bool WindowExchange::receiveInToolbox(const WindowStateMessage& message) {
    EditorPageState& s = state();
    const bool tokenChanged = message.documentToken != s.receivedToken;
    // With another document the old fingerprint means nothing, and a change waiting behind the
    // publish in flight belonged to the former document, so it is dropped.
    if (tokenChanged) {
        s.receivedToken = message.documentToken;
        s.baseFingerprint.reset();
        s.republishPending = false;
    }
    const QString received = canonicalDocumentText(message.document);
    // Example: the toolbox sends B based on A, then the user edits on to C. The main page applies
    // B and publishes it; B equals publishedJson, so only the base moves to B and C stays. C then
    // goes out with base B, which the main page accepts.
    if (!tokenChanged && s.publishing && s.republishPending && s.publishedJson == received) {
        // The main page's answer to the edit in flight; the newer local change is published next.
        s.baseFingerprint = received;
        return true;
    }
    // A local change that has not gone out yet (queued, or waiting behind the publish in flight)
    // was made on the very document this state carries, so the state is older than the change:
    // taking it over would drop the change before it is sent. The change goes out next and the
    // main page answers it; a state whose document moved on still wins below.
    const bool changeWaiting = s.publishQueued || (s.publishing && s.republishPending);
    // Example: the base is A, a local edit to B is queued, and a state still carrying A arrives:
    // it is skipped. A state carrying D differs from the base and is taken over, replacing B.
    if (!tokenChanged && changeWaiting && s.baseFingerprint == received) return true;
    {
        // While this is set, rebuild queues no publish, so the state just received is not sent
        // straight back. The enclosing block ends it before the output refresh and the volumes.
        s.applyingRemoteState = true;
        FlagReset reset{s.applyingRemoteState};
        if (const EditorSessionPtr current = session()) {
            current->setDocument(message.document);
            current->setName(message.name);
            current->setReadOnly(message.readOnly);
        }
        // Later edits are now based on this document; publishing them with the former base would
        // get them refused.
        s.baseFingerprint = received;
        // The main page shows another document: the settings tab's sun field starts from its sun
        // value, as the main page's own field does when it gets another session.
        if (tokenChanged) s.sunController->setText(QString::number(message.document.sunValue()));
        rebuild([&](EditorPageState& st) { takeOver(st, message, true); });
    }
    if (page_.refreshFormationOutput) page_.refreshFormationOutput();
    setVolumes();
    return true;
}

// The queued publish brings the toolbox back to the main page's document and settings, and the
// false result keeps the toolbox from taking its edit as the new base.
bool WindowExchange::refuse() {
    queueWindowState();
    return false;
}

// Checks run from the token to the base, and nothing is applied until all have passed. Settings
// alone, with an unchanged document, are accepted even when the session is read-only, a version is
// being restored or the base is old.
bool WindowExchange::applyInMain(const WindowStateMessage& message) {
    EditorPageState& s = state();
    const EditorSessionPtr current = session();
    if (!current) return false;
    if (message.documentToken != documentToken()) return refuse();
    const QString received = canonicalDocumentText(message.document);
    const QString mainText = canonicalDocumentText(current->document());
    const bool changed = received != mainText;
    if (s.restoringVersion && changed) return refuse();
    if (current->readOnly() && changed) return refuse();
    // Example: the toolbox sends B based on A while the main page is already at C. A differs from
    // C, so applying B would undo the step to C; the edit is refused and the error shown.
    if (changed && message.baseFingerprint != mainText) {
        rebuildDirectly([](EditorPageState& st) { st.windowError = QString::fromUtf16(kStaleToolboxEdit); });
        return refuse();
    }
    // Has to be compared before takeOver, which overwrites the old values.
    const bool preferencesChanged = message.autoLily != s.autoLily || message.autoPotMode != s.autoPotMode;
    {
        s.applyingRemoteState = true;
        FlagReset reset{s.applyingRemoteState};
        // Skipped for an unchanged document, so a mere tool change does not run an edit on the
        // session.
        if (changed) current->execute(message.document);
        rebuild([&](EditorPageState& st) { takeOver(st, message, false); });
    }
    if (preferencesChanged && page_.persistPlantingPreferences) page_.persistPlantingPreferences();
    if (page_.refreshFormationOutput) page_.refreshFormationOutput();
    setVolumes();
    // Queued explicitly, because rebuild kept quiet while the remote state was applied; this
    // publish is the echo that receiveInToolbox waits for.
    queueWindowState();
    return true;
}

// Called after every state taken over, so each volume is compared with the last one set and the
// audio service is only asked when it differs.
void WindowExchange::setVolumes() {
    OriginalAudio* audio = page_.audio.data();
    if (!audio) return;
    // Levels count in quarters: level 3 gives 0.75 and level 4 gives 1.0.
    const double music = state().musicLevel / 4.0;
    const double sound = state().soundLevel / 4.0;
    if (music != audio->lastMusicVolume()) runQuietly(audio->setMusicVolume(music));
    if (sound != audio->lastSoundVolume()) runQuietly(audio->setSoundVolume(sound));
}

// Without a page hook the change is made directly and a publish queued, unless a remote state is
// being applied.
void WindowExchange::rebuild(const WindowPage::Change& change) {
    if (page_.rebuild) {
        page_.rebuild(change);
        return;
    }
    if (change) change(state());
    if (!state().applyingRemoteState) queueWindowState();
}

// For values that must not cause a publish by themselves, such as errors and what the host reports
// about its windows.
void WindowExchange::rebuildDirectly(const WindowPage::Change& change) {
    if (page_.rebuildDirectly) {
        page_.rebuildDirectly(change);
    } else if (change) {
        change(state());
    }
}

void WindowExchange::showMessage(const QString& text) {
    if (page_.message && mounted()) page_.message(text);
}

// --- the window channel

QCoro::Task<void> WindowExchange::initializeWindows() {
    QPointer<WindowExchange> self(this);
    QPointer<WindowBridge> bridge = page_.bridge;
    if (!bridge) co_return;
    try {
        const EditorSessionPtr current = session();
        const std::optional<QString> activeDraftId =
            current && !current->readOnly() ? std::optional<QString>(current->id()) : std::nullopt;
        // Only the main page hands its data path to the bridge.
        const std::optional<QString> dataPath = page_.sidebar ? std::nullopt : page_.dataPath;
        // A lambda's captures live in the closure, not in the coroutine frame, so self is read
        // only before the first suspension. An event that arrives after the exchange is gone gets
        // a null reply.
        auto handler = [self](QString method, ChannelValue arguments) -> QCoro::Task<ChannelReply> {
            if (!self) co_return ChannelReply::value(nullptr);
            auto handling = self->handleWindowEvent(std::move(method), std::move(arguments));
            co_return co_await handling;
        };
        auto initializing = bridge->initialize(activeDraftId, dataPath, handler, page_.sidebar);
        const bool attached = co_await initializing;
        if (!self || !self->mounted()) co_return;
        // Must come before the first publish, which returns at once while nativeWindows is false.
        self->rebuildDirectly([attached](EditorPageState& st) { st.nativeWindows = attached; });
        if (!self->page_.sidebar && attached && bridge) {
            // The first publish, made at once but with the flags of every other one, so that a
            // change meanwhile is published after it and never beside it.
            const std::optional<QString> errorBefore = self->state().windowError;
            auto publishing = self->publishWindowState();
            co_await publishing;
            // publishWindowState does not throw its failures but puts them in windowError, so a
            // changed error means that the first publish failed and the window is not made
            // visible.
            if (!self || !bridge || self->state().windowError != errorBefore) co_return;
            auto showing = bridge->setVisible(true);
            co_await showing;
        }
    } catch (const std::exception& error) {
        const QString text = failureText(error);
        if (self && self->mounted()) {
            self->rebuildDirectly([text](EditorPageState& st) { st.windowError = text; });
        }
    }
}

// Runs on both pages. An event meant for the other side gets a harmless fixed reply, a name that
// matches no branch gets notImplemented, and an unmounted page answers null to everything.
QCoro::Task<ChannelReply> WindowExchange::handleWindowEvent(QString method, ChannelValue arguments) {
    QPointer<WindowExchange> self(this);
    if (!mounted()) co_return ChannelReply::value(nullptr);
    const bool main = !page_.sidebar;
    // Each side takes only the maps meant for it: the host's main state, or the toolbox's edit.
    if (method == QLatin1String("receiveState") || method == QLatin1String("applyToolboxState")) {
        // Refuses the crossed cases: on the toolbox main is false, so applyToolboxState compares
        // false with true and is answered with null.
        if (main != (method == QLatin1String("applyToolboxState"))) co_return ChannelReply::value(nullptr);
        co_return ChannelReply::value(receiveWindowState(arguments));
    }
    if (method == QLatin1String("toolboxVisibilityChanged")) {
        // Used only until the first sidebarStateChanged arrives; from then on that event alone
        // sets the visibility.
        if (main && !state().sidebarStateKnown) {
            const bool visible = jsonBool(arguments, "visible");
            rebuildDirectly([visible](EditorPageState& st) { st.sidebarVisible = visible; });
        }
        co_return ChannelReply::value(nullptr);
    }
    if (method == QLatin1String("sidebarStateChanged")) {
        if (main) {
            const bool visible = isTrue(jsonOptional(arguments, "visible"));
            const ChannelValue* mode = jsonOptional(arguments, "mode");
            // A missing mode, one that is not text or any other name counts as the toolbox.
            const bool library = mode && mode->is_string() && fromUtf8(mode->get<std::string>()) == kLibrary;
            rebuildDirectly([visible, library](EditorPageState& st) {
                st.sidebarStateKnown = true;
                st.sidebarVisible = visible;
                st.sidebarMode = library ? kLibrary : kToolbox;
            });
        }
        co_return ChannelReply::value(nullptr);
    }
    if (method == QLatin1String("editorPointerMoved")) {
        if (main && page_.updateNativePlantingPointer) page_.updateNativePlantingPointer(arguments);
        co_return ChannelReply::value(nullptr);
    }
    if (method == QLatin1String("selectToolboxTab")) {
        if (!main && arguments.is_number_integer()) {
            const std::int64_t tab = arguments.get<std::int64_t>();
            // The range is checked on the 64-bit value before narrowing: 4294967297 cut to 32 bits
            // would pass as tab 1. A tab out of range is ignored, and the reply is still true.
            if (tab >= 1 && tab <= 5) selectToolboxTab(static_cast<int>(tab));
        }
        co_return ChannelReply::value(true);
    }
    if (method == QLatin1String("showHistory")) {
        if (main && page_.showCurrentArchiveHistory) page_.showCurrentArchiveHistory();
        co_return ChannelReply::value(true);
    }
    if (method == QLatin1String("libraryOpen")) {
        if (!main || !page_.openLibraryItem) co_return ChannelReply::value(nullptr);
        auto opening = page_.openLibraryItem(ChannelValue(arguments));
        ChannelValue answer = co_await opening;
        co_return ChannelReply::value(std::move(answer));
    }
    if (method == QLatin1String("libraryPrepareDedup")) {
        if (!main) co_return ChannelReply::value(nullptr);
        auto preparing = prepareDedup();
        ChannelValue ids = co_await preparing;
        co_return ChannelReply::value(std::move(ids));
    }
    if (method == QLatin1String("resourceDiagnostics")) {
        ChannelValue stats = page_.resourceDiagnostics ? page_.resourceDiagnostics() : ChannelValue::object();
        // The reply is always an object with the three counters: the two thumbnail counts get 0
        // only if absent, while diskHits is set to 0 even when the page supplied it.
        if (!stats.is_object()) stats = ChannelValue::object();
        if (!stats.contains("thumbnailBytes")) stats["thumbnailBytes"] = 0;
        stats["diskHits"] = 0;
        if (!stats.contains("generatedThumbnails")) stats["generatedThumbnails"] = 0;
        co_return ChannelReply::value(std::move(stats));
    }
    if (method == QLatin1String("mainAction")) {
        if (!main) co_return ChannelReply::value(nullptr);
        auto running = runMainAction(std::move(arguments));
        ChannelValue answer = co_await running;
        co_return ChannelReply::value(std::move(answer));
    }
    (void)self;
    co_return ChannelReply::notImplemented();
}

// Saves what is open, then returns the archive ids of the linked sessions as a JSON array. A
// failed save throws, so no list is returned for content that was not stored.
QCoro::Task<ChannelValue> WindowExchange::prepareDedup() {
    QPointer<WindowExchange> self(this);
    // Ends a gesture in progress first, so that its result is part of what gets flushed.
    if (page_.finishGesture) page_.finishGesture();
    ChannelValue ids = ChannelValue::array();
    if (const EditorTabsPtr tabs = page_.tabs) {
        auto flushing = tabs->flushAll();
        const bool flushed = co_await flushing;
        if (!flushed) {
            const QString error = tabs->lastError().value_or(QString());
            throw StateError(error.isEmpty() ? QStringLiteral("无法保存打开的存档") : error);
        }
        for (const EditorSessionPtr& each : tabs->allSessions()) {
            // Sessions that are not linked or have no archive id are left out.
            if (each && each->isLinked() && each->archiveId()) ids.push_back(toUtf8(*each->archiveId()));
        }
        co_return ids;
    }
    const EditorSessionPtr current = session();
    if (!current) co_return ids;
    auto flushing = current->flush();
    co_await flushing;
    // With a single session the failure is read from saveError after the flush, not from a
    // returned flag as with the tabs.
    if (current->saveError()) throw StateError(*current->saveError());
    if (current->isLinked() && current->archiveId()) ids.push_back(toUtf8(*current->archiveId()));
    co_return ids;
}

// The reply tells a refusal from a run: false when the token does not match or a version is being
// restored, otherwise null. Errors from decoding or from the action pass on to the caller.
QCoro::Task<ChannelValue> WindowExchange::runMainAction(ChannelValue message) {
    const MainActionMessage received = MainActionMessage::decode(message);
    if (state().restoringVersion || received.documentToken != documentToken()) {
        // Meant for a state that is gone: the toolbox is brought back in step by the publish.
        queueWindowState();
        co_return ChannelValue(false);
    }
    std::optional<MainAction> action =
        decodeMainAction(received.action, received.payload ? &*received.payload : nullptr);
    // When decoding yields no action nothing runs, and the reply is the same null as after a
    // completed one.
    if (action) {
        auto running = runAction(std::move(*action));
        co_await running;
    }
    co_return ChannelValue();
}

// Taken by value so that the pointers from get_if stay valid while a branch waits. An action whose
// page hook is empty does nothing, and no branch touches the page after its wait.
QCoro::Task<void> WindowExchange::runAction(MainAction action) {
    EditorPageState& s = state();
    // A payload made on another document than the main page's present one is refused.
    const auto requireBase = [this](const std::optional<QString>& base, const QString& stale) {
        const EditorSessionPtr current = session();
        // A payload without a fingerprint never equals the text, so it is refused too. The publish
        // is queued before the throw, so the toolbox gets the present document along with the
        // error.
        if (base == canonicalDocumentText(current ? current->document() : Formation())) return;
        queueWindowState();
        throw StateError(stale);
    };

    if (const auto* save = std::get_if<SaveArchiveAction>(&action)) {
        if (page_.saveArchive) {
            auto saving = page_.saveArchive(save->saveAs);
            co_await saving;
        }
    } else if (const auto* transfer = std::get_if<TransferAction>(&action)) {
        if (page_.transfer) {
            auto transferring = page_.transfer(transfer->name);
            co_await transferring;
        }
    } else if (auto* navigate = std::get_if<NavigateAction>(&action)) {
        // Checked before the action is moved into the hook below, which empties it.
        requireBase(navigate->baseFingerprint, QStringLiteral("主画面已更新，请重新执行布局操作"));
        if (page_.navigateFormation) {
            auto navigating = page_.navigateFormation(std::move(*navigate));
            co_await navigating;
        }
    } else if (const auto* change = std::get_if<ChangeMapAction>(&action)) {
        requireBase(change->baseFingerprint, QStringLiteral("主画面已更新，请重新选择地图"));
        if (page_.applyMapSelection) {
            auto changing = page_.applyMapSelection(*change);
            co_await changing;
        }
    } else if (const auto* preset = std::get_if<UsePresetAction>(&action)) {
        if (page_.useFormationPreset) {
            auto applying = page_.useFormationPreset(*preset);
            co_await applying;
        }
    } else if (std::holds_alternative<LeaveAction>(action)) {
        auto leaving = leave();
        co_await leaving;
    } else if (const auto* chooser = std::get_if<SeedChooserAction>(&action)) {
        if (page_.toggleSeedChooser) {
            auto toggling = page_.toggleSeedChooser(chooser->opens(s.seedChooserOpen));
            co_await toggling;
        }
    } else if (const auto* step = std::get_if<HistoryStepAction>(&action)) {
        // A reference to the page's own hook, so the function is not copied.
        auto& run = step->redo ? page_.redoEditing : page_.undoEditing;
        if (run) {
            auto stepping = run();
            co_await stepping;
        }
    } else if (std::holds_alternative<ClearFormationAction>(action)) {
        if (page_.clearFormation) {
            auto clearing = page_.clearFormation();
            co_await clearing;
        }
    } else if (const auto* format = std::get_if<FormatForOutputAction>(&action)) {
        if (page_.formatForOutput) {
            // Without a format in the payload, the page's current output format is used.
            auto formatting = page_.formatForOutput(format->format.value_or(s.outputFormat));
            co_await formatting;
        }
    }
}

}  // namespace nuv
