/*
 * Keeps two editor windows in step: a main page, whose document decides, and a toolbox
 * (page_.sidebar) that edits a copy. Local changes pass through queueWindowState, which gathers
 * them into one publishWindowState; incoming calls enter at handleWindowEvent and go on to
 * receiveInToolbox, applyInMain or runMainAction. A toolbox edit carries the text of the document
 * it started from, and the main page takes a changed document only while that text is still its
 * own. The flags publishing, republishPending, publishQueued and applyingRemoteState in
 * EditorPageState order these steps. Nothing is published until nativeWindows is set, which
 * initializeWindows does from the bridge's answer.
 */
#include "app/editor_page_exchange.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "platform/original_audio.h"
#include "platform/planting_preferences.h"
#include "platform/window_bridge.h"

#include <QMetaObject>
#include <cmath>
#include <limits>

namespace nuv {

namespace {

// The two values given to sidebarMode. A received mode other than "library", or none at all, is
// stored as "toolbox".
const QString kToolbox = QStringLiteral("toolbox");
const QString kLibrary = QStringLiteral("library");

// An unset text travels as null and an empty one as "", so the other side can still tell them
// apart.
ChannelValue optionalText(const std::optional<QString>& text) {
    return text ? ChannelValue(toUtf8(*text)) : ChannelValue();
}

// The counterpart of optionalText: missing and null both read as unset. Any other value must pass
// jsonText, so a wrong type is reported instead of being taken for unset.
std::optional<QString> readOptionalText(const ChannelValue* value, const char* what) {
    if (!value || value->is_null()) return std::nullopt;
    return jsonText(*value, what);
}

const ChannelValue& required(const ChannelValue& map, const char* key) {
    return jsonRequired(map, key);
}

// A JSON number cut to an integer; refuses what no int can hold.
int numberAsInt(const ChannelValue& value, const char* what) {
    const double number = jsonNumber(value, what);
    // NaN makes both range comparisons false, so it needs the isfinite test. The range has to be
    // checked on the double, because converting a value that an int cannot hold is undefined.
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        throw TypeError(QStringLiteral("%1 不是有效的整数").arg(QString::fromUtf8(what)));
    }
    // Cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<int>(number);
}

// Needs a real boolean: a missing key, null or the number 1 is not true. The readers below use
// isTrue for flags that default to false and !isFalse for those that default to true.
bool isTrue(const ChannelValue* value) {
    return value && value->is_boolean() && value->get<bool>();
}
bool isFalse(const ChannelValue* value) {
    return value && value->is_boolean() && !value->get<bool>();
}

// Missing and null both mean an empty set; another type that is not an array is left to jsonArray
// to refuse.
OrderedSet<int> readIntSet(const ChannelValue* value, const char* what) {
    OrderedSet<int> set;
    if (!value || value->is_null()) return set;
    for (const ChannelValue& item : jsonArray(*value, what)) set.insert(numberAsInt(item, what));
    return set;
}

ChannelValue intList(const OrderedSet<int>& set) {
    ChannelValue list = ChannelValue::array();
    for (int item : set) list.push_back(item);
    return list;
}

// Prefers the text form; the object under "document" serves only when "documentJson" is missing or
// not a string. Once a string is there it decides, even if it cannot be read as a formation.
Formation decodeDocument(const ChannelValue& map) {
    const ChannelValue* text = jsonOptional(map, "documentJson");
    if (text && text->is_string()) {
        const Json parsed =
            readJson(jsonText(*text, "documentJson"), QStringLiteral("窗口状态中的阵型不是有效的 JSON"));
        return Formation::fromJson(parsed);
    }
    return Formation::fromJson(jsonObject(required(map, "document"), "document"));
}

// The keys of a received map, read and checked before any of them is taken over, so a malformed
// map changes nothing of the page's fields.
struct ReceivedKeys {
    // The document, its token and base, the name and the read-only flag are not among these
    // fields. The two receiving methods read them on their own, because each side treats them
    // differently.
    FormationFormat exportFormat = FormationFormat::Toolkit;
    bool seedChooserOpen = false;
    QString tool;
    QString category;
    QString selectedType;
    std::optional<QString> selectedId;
    OrderedSet<BoardCell> cells;
    OrderedSet<int> batchRows;
    OrderedSet<int> batchColumns;
    bool batchSelectionMode = false;
    bool batchSelectorsVisible = true;
    QString batchShovelFilter;
    OrderedSet<QString> effects;
    bool flip = false;
    bool vertical = false;
    int frameRow = 0;
    int frameCol = 0;
    int growMode = 1;
    bool autoLily = true;
    QString autoPotMode;
    QString shovelFilter;
    int windowStyle = 1;
    std::optional<QString> pendingMapId;
    bool keepPlantsOnMapChange = true;
    bool clearZombiesOnApply = false;
    bool presetChangeMap = true;
    int musicLevel = 4;
    int soundLevel = 4;
    // Index i means the same mirror window in this list and the four that follow.
    QList<Formation> mirrors;
    QList<double> mirrorScales;
    QList<bool> mirrorBackgrounds;
    QList<bool> mirrorPokerWidths;
    QList<QPointF> mirrorPositions;

    // Fills a local value and throws at the first unusable key. Both receiving methods call it
    // before they touch the session's document, so a bad key cannot leave a new document beside
    // old settings.
    static ReceivedKeys read(const ChannelValue& map) {
        ReceivedKeys keys;
        if (const ChannelValue* format = jsonOptional(map, "exportFormat"); format && format->is_string()) {
            keys.exportFormat = formationFormatFromName(fromUtf8(format->get<std::string>()))
                                    .value_or(FormationFormat::Toolkit);
        }
        keys.seedChooserOpen = isTrue(jsonOptional(map, "seedChooserOpen"));
        keys.tool = jsonText(required(map, "tool"), "tool");
        if (keys.tool == QStringLiteral("批选")) keys.tool = QString::fromUtf16(kToolSelect);
        keys.category = jsonText(required(map, "category"), "category");
        keys.selectedType = jsonText(required(map, "selectedType"), "selectedType");
        keys.selectedId = readOptionalText(jsonOptional(map, "selectedId"), "selectedId");
        for (const ChannelValue& pair : jsonArray(required(map, "cells"), "cells")) {
            const auto& numbers = jsonArray(pair, "cells");
            // Guards the two unchecked index accesses in the next statement.
            if (numbers.size() != 2) throw TypeError(QStringLiteral("cells 的每一项必须是两个数字"));
            keys.cells.insert(BoardCell{numberAsInt(numbers[0], "cells"), numberAsInt(numbers[1], "cells")});
        }
        keys.batchRows = readIntSet(jsonOptional(map, "batchRows"), "batchRows");
        keys.batchColumns = readIntSet(jsonOptional(map, "batchColumns"), "batchColumns");
        keys.batchSelectionMode = isTrue(jsonOptional(map, "batchSelectionMode"));
        // Stays visible unless the map says false outright, so a map without the key shows the
        // selectors.
        keys.batchSelectorsVisible = !isFalse(jsonOptional(map, "batchSelectorsVisible"));
        const ChannelValue* batchFilter = jsonOptional(map, "batchShovelFilter");
        keys.batchShovelFilter =
            batchFilter ? jsonText(*batchFilter, "batchShovelFilter") : QStringLiteral("普通植物");
        for (const ChannelValue& effect : jsonArray(required(map, "effects"), "effects")) {
            keys.effects.insert(jsonText(effect, "effects"));
        }
        keys.flip = jsonBool(required(map, "flip"), "flip");
        keys.vertical = jsonBool(required(map, "vertical"), "vertical");
        keys.frameRow = numberAsInt(required(map, "frameRow"), "frameRow");
        keys.frameCol = numberAsInt(required(map, "frameCol"), "frameCol");
        keys.growMode = numberAsInt(required(map, "growMode"), "growMode");
        const ChannelValue* lily = jsonOptional(map, "autoLily");
        // A missing key means true, but a key that is found has to be a boolean; it does not fall
        // back to the default as the pot mode does.
        keys.autoLily = lily ? jsonBool(*lily, "autoLily") : true;
        const ChannelValue* pot = jsonOptional(map, "autoPotMode");
        // Set first and replaced only by a mode that isPotMode accepts, so a missing, mistyped or
        // unknown mode all end as "roof".
        keys.autoPotMode = QStringLiteral("roof");
        if (pot && pot->is_string()) {
            const QString mode = fromUtf8(pot->get<std::string>());
            if (PlantingPreferences::isPotMode(mode)) keys.autoPotMode = mode;
        }
        keys.shovelFilter = jsonText(required(map, "shovelFilter"), "shovelFilter");
        if (keys.shovelFilter == QStringLiteral("最上层")) keys.shovelFilter = QStringLiteral("智能");
        keys.windowStyle = numberAsInt(required(map, "windowStyle"), "windowStyle");
        keys.pendingMapId = readOptionalText(jsonOptional(map, "pendingMapId"), "pendingMapId");
        keys.keepPlantsOnMapChange = !isFalse(jsonOptional(map, "keepPlantsOnMapChange"));
        keys.clearZombiesOnApply = isTrue(jsonOptional(map, "clearZombiesOnApply"));
        keys.presetChangeMap = !isFalse(jsonOptional(map, "presetChangeMap"));
        keys.musicLevel = numberAsInt(required(map, "musicLevel"), "musicLevel");
        keys.soundLevel = numberAsInt(required(map, "soundLevel"), "soundLevel");
        for (const ChannelValue& mirror : jsonArray(required(map, "mirrors"), "mirrors")) {
            keys.mirrors.append(Formation::fromJson(jsonObject(mirror, "mirrors")));
        }
        for (const ChannelValue& scale : jsonArray(required(map, "mirrorScales"), "mirrorScales")) {
            keys.mirrorScales.append(jsonNumber(scale, "mirrorScales"));
        }
        for (const ChannelValue& flag : jsonArray(required(map, "mirrorBackgrounds"), "mirrorBackgrounds")) {
            keys.mirrorBackgrounds.append(jsonBool(flag, "mirrorBackgrounds"));
        }
        for (const ChannelValue& flag : jsonArray(required(map, "mirrorPokerWidths"), "mirrorPokerWidths")) {
            keys.mirrorPokerWidths.append(jsonBool(flag, "mirrorPokerWidths"));
        }
        for (const ChannelValue& pair : jsonArray(required(map, "mirrorPositions"), "mirrorPositions")) {
            const auto& numbers = jsonArray(pair, "mirrorPositions");
            if (numbers.size() != 2)
                throw TypeError(QStringLiteral("mirrorPositions 的每一项必须是两个数字"));
            keys.mirrorPositions.append(QPointF(jsonNumber(numbers[0], "mirrorPositions"),
                                                jsonNumber(numbers[1], "mirrorPositions")));
        }
        // The mirror windows are indexed alike in all five lists; lists of unequal length would
        // make the views read past an end.
        const qsizetype count = keys.mirrors.size();
        // Checked last, once all five lists are complete: three mirrors with two scales throw
        // here, before apply could put the lists into the page's state.
        if (keys.mirrorScales.size() != count || keys.mirrorBackgrounds.size() != count ||
            keys.mirrorPokerWidths.size() != count || keys.mirrorPositions.size() != count) {
            throw FormatError(QStringLiteral("窗口状态中的镜像列表长度不一致"));
        }
        return keys;
    }

    // `sidebar`: the toolbox page also takes the seed chooser state.
    void apply(EditorPageState& state, bool sidebar) const {
        // Plain assignment of values that read() has already checked. A field added to this struct
        // needs a line in read(), here and in windowState, or it is lost on one leg of the
        // exchange.
        state.exportFormat = exportFormat;
        // The main page keeps its own value; there a request to open or close the chooser arrives
        // as a SeedChooserAction through runAction.
        if (sidebar) state.seedChooserOpen = seedChooserOpen;
        state.tool = tool;
        state.category = category;
        state.selectedType = selectedType;
        state.selectedId = selectedId;
        state.cells = cells;
        state.batchRows = batchRows;
        state.batchColumns = batchColumns;
        state.batchSelectionMode = batchSelectionMode;
        state.batchSelectorsVisible = batchSelectorsVisible;
        state.batchShovelFilter = batchShovelFilter;
        state.effects = effects;
        state.flip = flip;
        state.vertical = vertical;
        state.frameRow = frameRow;
        state.frameCol = frameCol;
        state.growMode = growMode;
        state.autoLily = autoLily;
        state.autoPotMode = autoPotMode;
        state.shovelFilter = shovelFilter;
        state.windowStyle = windowStyle;
        state.pendingMapId = pendingMapId;
        // This setting sits in an object behind a pointer, so its value is set through that
        // object; windowState reads it back with value().
        state.keepPlantsOnMapChange->setValue(keepPlantsOnMapChange);
        state.clearZombiesOnApply = clearZombiesOnApply;
        state.presetChangeMap = presetChangeMap;
        state.musicLevel = musicLevel;
        state.soundLevel = soundLevel;
        state.mirrors = mirrors;
        state.mirrorScales = mirrorScales;
        state.mirrorBackgrounds = mirrorBackgrounds;
        state.mirrorPokerWidths = mirrorPokerWidths;
        state.mirrorPositions = mirrorPositions;
    }
};

// Clears a flag when it leaves scope, also when a step throws.
struct FlagReset {
    // A reference, so the flagged state must outlive this object. It only clears: the caller sets
    // the flag itself just before.
    bool& flag;
    ~FlagReset() { flag = false; }
};

// Takes the task by value so that the coroutine's own frame keeps it while it runs. setVolumes
// drops the returned task, so an exception let through here would reach nobody.
QCoro::Task<void> runQuietly(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        // A volume that cannot be set shows in the audio service's status.
    }
}

}  // namespace

// The full text serves as the document's fingerprint: two documents count as equal when their
// texts are equal. Both windows must produce it through this function, or an unchanged document
// would look edited.
QString canonicalDocumentText(const Formation& document) {
    return writeJsonText(document.toJson());
}

// Many of the callbacks in `page` may be unset, which is why they are tested before each call;
// without one, the exchange uses its own fallback or skips the step.
WindowExchange::WindowExchange(WindowPage page, QObject* parent) : QObject(parent), page_(std::move(page)) {}

// The toolbox returns the token it last received, so its edits name the main page's document. The
// main page builds it from the session id and the generation: id "a1" in generation 3 gives
// "a1:3". A change in either part makes applyInMain refuse edits that still carry the old token.
std::optional<QString> WindowExchange::documentToken() const {
    if (page_.sidebar) return state().receivedToken;
    const EditorSessionPtr current = session();
    if (!current) return std::nullopt;
    return current->id() + QLatin1Char(':') + QString::number(state().documentGeneration);
}

ChannelValue WindowExchange::windowState() const {
    const EditorPageState& s = state();
    const EditorSessionPtr current = session();
    // Without a session an empty formation is sent, so the map still has the document that the
    // reader requires. runAction falls back to the same empty formation when it compares bases.
    const Formation document = current ? current->document() : Formation();
    // Written once and used for both "documentJson" and the main page's "baseFingerprint", so the
    // two are the same text.
    const QString canonical = canonicalDocumentText(document);
    ChannelValue map = ChannelValue::object();
    map["documentToken"] = optionalText(documentToken());
    map["document"] = document.toJson();
    map["documentJson"] = toUtf8(canonical);
    // The main page names its own present text. The toolbox names the main text its copy started
    // from, not its edited text, and that is what applyInMain compares.
    map["baseFingerprint"] =
        page_.sidebar ? optionalText(s.baseFingerprint) : ChannelValue(toUtf8(canonical));
    // Null for a read-only session as well as for none; initializeWindows follows the same rule
    // for the id it hands to the bridge.
    map["activeDraftId"] =
        current && !current->readOnly() ? ChannelValue(toUtf8(current->id())) : ChannelValue();
    map["exportFormat"] = toUtf8(formationFormatName(s.exportFormat));
    map["name"] = toUtf8(current ? current->name() : QString());
    map["readOnly"] = current && current->readOnly();
    map["seedChooserOpen"] = s.seedChooserOpen;
    map["tool"] = toUtf8(s.tool);
    map["category"] = toUtf8(s.category);
    map["selectedType"] = toUtf8(s.selectedType);
    map["selectedId"] = optionalText(s.selectedId);
    ChannelValue cells = ChannelValue::array();
    for (const BoardCell& cell : s.cells) cells.push_back(ChannelValue::array({cell.row, cell.col}));
    map["cells"] = std::move(cells);
    map["batchRows"] = intList(s.batchRows);
    map["batchColumns"] = intList(s.batchColumns);
    map["batchSelectionMode"] = s.batchSelectionMode;
    map["batchSelectorsVisible"] = s.batchSelectorsVisible;
    map["batchShovelFilter"] = toUtf8(s.batchShovelFilter);
    ChannelValue effects = ChannelValue::array();
    for (const QString& effect : s.effects) effects.push_back(toUtf8(effect));
    map["effects"] = std::move(effects);
    map["flip"] = s.flip;
    map["vertical"] = s.vertical;
    map["frameRow"] = s.frameRow;
    map["frameCol"] = s.frameCol;
    map["growMode"] = s.growMode;
    map["autoLily"] = s.autoLily;
    map["autoPotMode"] = toUtf8(s.autoPotMode);
    map["shovelFilter"] = toUtf8(s.shovelFilter);
    map["windowStyle"] = s.windowStyle;
    map["pendingMapId"] = optionalText(s.pendingMapId);
    map["keepPlantsOnMapChange"] = s.keepPlantsOnMapChange->value();
    map["clearZombiesOnApply"] = s.clearZombiesOnApply;
    map["presetChangeMap"] = s.presetChangeMap;
    map["musicLevel"] = s.musicLevel;
    map["soundLevel"] = s.soundLevel;
    ChannelValue mirrors = ChannelValue::array();
    ChannelValue scales = ChannelValue::array();
    ChannelValue backgrounds = ChannelValue::array();
    ChannelValue pokerWidths = ChannelValue::array();
    ChannelValue positions = ChannelValue::array();
    // The mirrors set the count, and missing entries in the other lists get defaults: with two
    // mirrors and one scale 0.8, the scales are 0.8 and 1.0. read() refuses lists of unequal
    // length, so the filling is needed.
    for (qsizetype i = 0; i < s.mirrors.size(); ++i) {
        mirrors.push_back(s.mirrors[i].toJson());
        scales.push_back(s.mirrorScales.value(i, 1.0));
        backgrounds.push_back(s.mirrorBackgrounds.value(i, true));
        pokerWidths.push_back(s.mirrorPokerWidths.value(i, false));
        const QPointF position = s.mirrorPositions.value(i);
        positions.push_back(ChannelValue::array({position.x(), position.y()}));
    }
    map["mirrors"] = std::move(mirrors);
    map["mirrorScales"] = std::move(scales);
    map["mirrorBackgrounds"] = std::move(backgrounds);
    map["mirrorPokerWidths"] = std::move(pokerWidths);
    map["mirrorPositions"] = std::move(positions);
    return map;
}

// Asks for a publish without sending at once. Five changes in one turn lead to one queued publish,
// and any number of changes during a publish in flight lead to one more after it.
void WindowExchange::queueWindowState() {
    // A page that brings its own queueing takes over completely; none of the flags below is
    // touched in that case.
    if (page_.queueWindowState) {
        page_.queueWindowState();
        return;
    }
    EditorPageState& s = state();
    if (!s.nativeWindows || !mounted()) return;
    // Only noted while a publish is in flight; the end of publishWindowState sees the mark and
    // queues the next one, so two publishes started this way do not overlap.
    if (s.publishing) {
        s.republishPending = true;
        return;
    }
    // The queued call reads the state when it runs, so it already covers this change too.
    if (s.publishQueued) return;
    s.publishQueued = true;
    // A queued call runs when the events of this turn have been handled.
    QMetaObject::invokeMethod(
        this, [this] { publishWindowState(); }, Qt::QueuedConnection);
}

// The variant that a caller can await. If a publish is already in flight it returns at once after
// marking a repeat, so coming back from it does not prove that the newest state has been sent.
QCoro::Task<void> WindowExchange::publishStep() {
    if (state().publishing) {
        state().republishPending = true;
        co_return;
    }
    auto publishing = publishWindowState();
    co_await publishing;
}

QCoro::Task<void> WindowExchange::publishWindowState() {
    // The object can be destroyed while the coroutine is suspended. After each co_await this
    // pointer is tested before any member or the state is used again.
    QPointer<WindowExchange> self(this);
    EditorPageState& s = state();
    // Cleared ahead of the early return; left set, it would make queueWindowState turn away every
    // later request.
    s.publishQueued = false;
    if (!mounted() || !s.nativeWindows) co_return;
    s.publishing = true;
    // Reset before the map is built. There is no suspension between here and the snapshot, so a
    // mark set later belongs to a change that the snapshot lacks.
    s.republishPending = false;
    std::optional<QString> failure;
    try {
        const ChannelValue map = windowState();
        const QString published = fromUtf8(map["documentJson"].get<std::string>());
        // Remembers the text in flight, so that receiveInToolbox can recognise the main page's
        // answer to this very edit.
        s.publishedJson = published;
        // The token as sent. It is compared with the current one after the wait, since another
        // document may have arrived in between.
        const ChannelValue token = map["documentToken"];
        QPointer<WindowBridge> bridge = page_.bridge;
        if (bridge) {
            auto publishing = bridge->publish(map);
            const std::optional<ChannelValue> answer = co_await publishing;
            if (!self) co_return;
            // The base moves forward only in the toolbox, only on a reply of exactly true, and
            // only if the token is still the one sent. Otherwise the text of a former document
            // would become the base of the present one.
            if (page_.sidebar && answer && answer->is_boolean() && answer->get<bool>() &&
                token == optionalText(documentToken())) {
                // The main page took the edit over: later edits start from it.
                state().baseFingerprint = published;
            }
        }
    } catch (const std::exception& error) {
        // Only kept here; it is shown further down, after the check that the object still exists.
        failure = failureText(error);
    }
    // Needed again because an exception from the awaited call skips the check inside the try
    // block.
    if (!self) co_return;
    EditorPageState& after = state();
    // A failure is shown without a publish of its own, so a host that keeps failing is not asked
    // again until the next change.
    if (failure && mounted()) rebuildDirectly([&](EditorPageState& st) { st.windowError = failure; });
    // Has to be cleared before the call to queueWindowState below. With the flag still set, that
    // call would just mark another repeat and nothing would go out.
    after.publishing = false;
    after.publishedJson.reset();
    if (after.republishPending) queueWindowState();
}

// The result becomes the reply to the sender: true for a state that was accepted, false for a
// toolbox edit that the main page turned down. A malformed map throws instead.
bool WindowExchange::receiveWindowState(const ChannelValue& map) {
    jsonObject(map, "窗口状态");
    return page_.sidebar ? receiveInToolbox(map) : applyInMain(map);
}

// Returns true also when the received state is passed over in favour of a newer local change. The
// token is handled first, because the reasons for passing a state over hold only within the same
// document.
bool WindowExchange::receiveInToolbox(const ChannelValue& map) {
    EditorPageState& s = state();
    const std::optional<QString> token =
        readOptionalText(jsonOptional(map, "documentToken"), "documentToken");
    const bool tokenChanged = token != s.receivedToken;
    // Another document: the old base and the pending repeat belong to the former one, and neither
    // may carry over.
    if (tokenChanged) {
        s.receivedToken = token;
        s.baseFingerprint.reset();
        s.republishPending = false;
    }
    const Formation document = decodeDocument(map);
    // Written out anew from the decoded formation, so the comparisons below do not depend on how
    // the sender laid out its text.
    const QString received = canonicalDocumentText(document);
    // Applies when the edit in flight comes back while a newer change waits. Only the base moves
    // on; taking over the document would undo the newer change.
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
    // With base A and a local change to B still queued, a state that carries A is passed over. A
    // state that carries C is taken, because the main document itself has changed.
    if (!tokenChanged && changeWaiting && s.baseFingerprint == received) return true;
    {
        // While this is set, rebuild does not queue a publish in its fallback, so a state just
        // received is not sent straight back.
        s.applyingRemoteState = true;
        FlagReset reset{s.applyingRemoteState};
        const QString name = jsonText(required(map, "name"), "name");
        const bool readOnly = jsonBool(required(map, "readOnly"), "readOnly");
        // Read after name and read-only flag but before the session is changed: if a key throws,
        // the session keeps its document, name and flag, and FlagReset still clears the mark.
        const ReceivedKeys keys = ReceivedKeys::read(map);
        if (const EditorSessionPtr current = session()) {
            current->setDocument(document);
            current->setName(name);
            current->setReadOnly(readOnly);
        }
        // The base moves together with the document, so the next toolbox edit names the text it
        // really started from.
        s.baseFingerprint = received;
        rebuild([&](EditorPageState& st) { keys.apply(st, true); });
    }
    // Stands outside the block, so the hook runs with applyingRemoteState already cleared and with
    // the new state in place.
    if (page_.refreshFormationOutput) page_.refreshFormationOutput();
    setVolumes();
    return true;
}

// Turns an edit down. The false reply keeps the toolbox from advancing its base, and the queued
// publish sends it the main page's present state.
bool WindowExchange::refuse() {
    queueWindowState();
    return false;
}

// Checks first, changes last: session, token, document, restore and read-only state, then the
// base. The session and the page's settings are changed only after all checks have passed and the
// keys have been read.
bool WindowExchange::applyInMain(const ChannelValue& map) {
    EditorPageState& s = state();
    const EditorSessionPtr current = session();
    if (!current) return false;
    const std::optional<QString> token =
        readOptionalText(jsonOptional(map, "documentToken"), "documentToken");
    // An edit made on another document, or on an earlier generation of this one, is turned down
    // before its content is decoded.
    if (token != documentToken()) return refuse();
    const Formation document = decodeDocument(map);
    const QString received = canonicalDocumentText(document);
    const QString mainText = canonicalDocumentText(current->document());
    // Separates edits of the document from changes to settings alone. With an equal document the
    // three refusals below do not apply, so choosing a tool still works on a read-only document or
    // with an outdated base.
    const bool changed = received != mainText;
    if (s.restoringVersion && changed) return refuse();
    if (current->readOnly() && changed) return refuse();
    const std::optional<QString> base =
        readOptionalText(jsonOptional(map, "baseFingerprint"), "baseFingerprint");
    // If the toolbox started from A and the main page has since moved to B, a document C based on
    // A is refused, since it would overwrite B. If the toolbox sends B itself, nothing differs and
    // the base does not matter.
    if (changed && base != mainText) {
        rebuildDirectly([](EditorPageState& st) { st.windowError = QString::fromUtf16(kStaleToolboxEdit); });
        return refuse();
    }
    const ReceivedKeys keys = ReceivedKeys::read(map);
    // Must be worked out before apply() overwrites the state; afterwards both sides would be equal
    // and the preferences would not be saved.
    const bool preferencesChanged = keys.autoLily != s.autoLily || keys.autoPotMode != s.autoPotMode;
    {
        s.applyingRemoteState = true;
        FlagReset reset{s.applyingRemoteState};
        // A message that changes only settings leaves the session alone.
        if (changed) current->execute(document);
        rebuild([&](EditorPageState& st) { keys.apply(st, false); });
    }
    // Comes after apply(), because the hook gets no arguments and has to find the new values in
    // the state.
    if (preferencesChanged && page_.persistPlantingPreferences) page_.persistPlantingPreferences();
    if (page_.refreshFormationOutput) page_.refreshFormationOutput();
    setVolumes();
    // Asked for explicitly, since applyingRemoteState held back the publish in rebuild's fallback.
    // It sends the toolbox the state that results from its edit.
    queueWindowState();
    return true;
}

// Turns levels into volumes by quarters: level 4 gives 1.0, 3 gives 0.75 and 0 gives silence. The
// divisor is a double because 3 / 4 in integers would be 0.
void WindowExchange::setVolumes() {
    OriginalAudio* audio = page_.audio.data();
    if (!audio) return;
    const double music = state().musicLevel / 4.0;
    const double sound = state().soundLevel / 4.0;
    // Sent only when it differs from the last volume, as this runs after every state taken over.
    // Quarters are exact in binary, so comparing with != is reliable here. The task is not
    // awaited.
    if (music != audio->lastMusicVolume()) runQuietly(audio->setMusicVolume(music));
    if (sound != audio->lastSoundVolume()) runQuietly(audio->setSoundVolume(sound));
}

// A hook of the page replaces the whole step. Without one, the change is applied and a publish is
// queued, except while a received state is being applied.
void WindowExchange::rebuild(const WindowPage::Change& change) {
    if (page_.rebuild) {
        page_.rebuild(change);
        return;
    }
    if (change) change(state());
    if (!state().applyingRemoteState) queueWindowState();
}

// Changes the state without queueing a publish in the fallback. It serves the window's own status,
// such as errors and sidebar visibility, where a publish could repeat a failing call.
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
    // Guarded separately from the exchange, because the bridge can disappear on its own during a
    // wait.
    QPointer<WindowBridge> bridge = page_.bridge;
    if (!bridge) co_return;
    try {
        const EditorSessionPtr current = session();
        const std::optional<QString> activeDraftId =
            current && !current->readOnly() ? std::optional<QString>(current->id()) : std::nullopt;
        // Only the main page hands over a data path; the toolbox passes none.
        const std::optional<QString> dataPath = page_.sidebar ? std::nullopt : page_.dataPath;
        // Captures the guarded pointer, not `this`, since the bridge may call after the exchange
        // is gone; such a call is answered with null. The capture is read only before the first
        // suspension, so the coroutine does not need the lambda object after that.
        auto handler = [self](QString method, ChannelValue arguments) -> QCoro::Task<ChannelReply> {
            if (!self) co_return ChannelReply::value(nullptr);
            auto handling = self->handleWindowEvent(std::move(method), std::move(arguments));
            co_return co_await handling;
        };
        auto initializing = bridge->initialize(activeDraftId, dataPath, handler, page_.sidebar);
        const bool attached = co_await initializing;
        if (!self || !self->mounted()) co_return;
        // Has to precede the first publish, because publishWindowState returns at once while
        // nativeWindows is off.
        self->rebuildDirectly([attached](EditorPageState& st) { st.nativeWindows = attached; });
        if (!self->page_.sidebar && attached && bridge) {
            // The first publish, made at once but with the flags of every other one, so that a
            // change meanwhile is published after it and never beside it.
            const std::optional<QString> errorBefore = self->state().windowError;
            auto publishing = self->publishWindowState();
            co_await publishing;
            // publishWindowState does not pass a failed send on as an exception but puts it in
            // windowError. A changed error is thus the sign of failure, and the toolbox is then
            // not shown.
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

// Routes one call from the host by its method name. Most calls meant for the other side get a null
// reply, an unknown name gets notImplemented, and exceptions pass on to the caller. The arguments
// are taken by value because some branches suspend.
QCoro::Task<ChannelReply> WindowExchange::handleWindowEvent(QString method, ChannelValue arguments) {
    QPointer<WindowExchange> self(this);
    if (!mounted()) co_return ChannelReply::value(nullptr);
    const bool main = !page_.sidebar;
    // Each side takes only the maps meant for it: the host's main state, or the toolbox's edit.
    if (method == QLatin1String("receiveState") || method == QLatin1String("applyToolboxState")) {
        // Passes when side and method match. In the toolbox, receiveState compares false with
        // false and goes on; in the main page it compares true with false and is answered with
        // null.
        if (main != (method == QLatin1String("applyToolboxState"))) co_return ChannelReply::value(nullptr);
        co_return ChannelReply::value(receiveWindowState(arguments));
    }
    if (method == QLatin1String("toolboxVisibilityChanged")) {
        // Once a sidebarStateChanged call has come in, this simpler notice is ignored, as the
        // other one carries the mode as well as the visibility.
        if (main && !state().sidebarStateKnown) {
            const bool visible = jsonBool(arguments, "visible");
            rebuildDirectly([visible](EditorPageState& st) { st.sidebarVisible = visible; });
        }
        co_return ChannelReply::value(nullptr);
    }
    if (method == QLatin1String("sidebarStateChanged")) {
        if (main) {
            // A missing or mistyped "visible" counts as hidden.
            const bool visible = isTrue(jsonOptional(arguments, "visible"));
            const ChannelValue* mode = jsonOptional(arguments, "mode");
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
            // Read at full width and checked before the cast: cut to 32 bits first, 4294967297
            // would turn into 1 and pass as a tab. Numbers outside 1 to 5 are ignored, though the
            // reply is still true.
            const std::int64_t tab = arguments.get<std::int64_t>();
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
        // The hook may return something other than an object, and keys can be set only on an
        // object, so such a result is replaced by an empty one.
        if (!stats.is_object()) stats = ChannelValue::object();
        if (!stats.contains("thumbnailBytes")) stats["thumbnailBytes"] = 0;
        // Set to 0 whatever the hook delivered, while the other two counters are filled in only
        // when missing.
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

// Saves the open work and returns the archive ids of the linked sessions. If saving fails it
// throws, so the caller gets no list of archives whose latest changes are not stored.
QCoro::Task<ChannelValue> WindowExchange::prepareDedup() {
    QPointer<WindowExchange> self(this);
    // Runs before the flush, so that what the gesture still changes is part of what gets saved.
    if (page_.finishGesture) page_.finishGesture();
    ChannelValue ids = ChannelValue::array();
    if (const EditorTabsPtr tabs = page_.tabs) {
        auto flushing = tabs->flushAll();
        const bool flushed = co_await flushing;
        if (!flushed) {
            const QString error = tabs->lastError().value_or(QString());
            throw StateError(error.isEmpty() ? QStringLiteral("无法保存打开的存档") : error);
        }
        // Collected after the wait, so the list reflects the sessions open once the flush is done.
        // Sessions without a link or an archive id are left out.
        for (const EditorSessionPtr& each : tabs->allSessions()) {
            if (each && each->isLinked() && each->archiveId()) ids.push_back(toUtf8(*each->archiveId()));
        }
        co_return ids;
    }
    // Without tabs there is just the page's own session, and without that the empty array is
    // returned.
    const EditorSessionPtr current = session();
    if (!current) co_return ids;
    auto flushing = current->flush();
    co_await flushing;
    // This flush reports a failure through saveError(), not through a return value as flushAll()
    // does.
    if (current->saveError()) throw StateError(*current->saveError());
    if (current->isLinked() && current->archiveId()) ids.push_back(toUtf8(*current->archiveId()));
    co_return ids;
}

// Replies false when the action belongs to another state and null once it has run. An action that
// cannot be decoded also gets null, and nothing runs.
QCoro::Task<ChannelValue> WindowExchange::runMainAction(ChannelValue message) {
    const MainActionMessage received = MainActionMessage::decode(message);
    // While a version is being restored no action is accepted, even with the right token.
    if (state().restoringVersion || received.documentToken != documentToken()) {
        // Meant for a state that is gone: the toolbox is brought back in step by the publish.
        queueWindowState();
        co_return ChannelValue(false);
    }
    // The pointer leads into `received`, which stays in this coroutine's frame, so the payload is
    // alive while it is decoded.
    std::optional<MainAction> action =
        decodeMainAction(received.action, received.payload ? &*received.payload : nullptr);
    if (action) {
        auto running = runAction(std::move(*action));
        co_await running;
    }
    co_return ChannelValue();
}

// Takes the action by value, so the pointers from get_if stay valid while a step is awaited. An
// action whose hook the page left unset does nothing and raises no error.
QCoro::Task<void> WindowExchange::runAction(MainAction action) {
    EditorPageState& s = state();
    // A payload made on another document than the main page's present one is refused.
    const auto requireBase = [this](const std::optional<QString>& base, const QString& stale) {
        // Compares whole document texts, so a change since the toolbox's last state is noticed
        // even when the token is still the same. A missing base does not match any text.
        const EditorSessionPtr current = session();
        if (base == canonicalDocumentText(current ? current->document() : Formation())) return;
        // Queued before the throw, so the toolbox also receives the present document, not just the
        // error.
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
        // The base is checked before the hook runs, because the payload was worked out from the
        // toolbox's copy and would overwrite newer changes.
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
            // The wanted position is worked out from the main page's own flag, which apply()
            // leaves alone on this side.
            auto toggling = page_.toggleSeedChooser(chooser->opens(s.seedChooserOpen));
            co_await toggling;
        }
    } else if (const auto* step = std::get_if<HistoryStepAction>(&action)) {
        // A reference to whichever hook the direction calls for, so undo and redo share the test
        // and the call below.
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
            // Without a format in the action, the page's outputFormat is used, which is a
            // different field from the exportFormat exchanged between the windows.
            auto formatting = page_.formatForOutput(format->format.value_or(s.outputFormat));
            co_await formatting;
        }
    }
}

}  // namespace nuv
