/*
 * Converts the state exchanged between the main page and the toolbox into a channel map and back.
 * encode writes the members key by key, and decode fills a fresh message from the same keys,
 * throwing at the first one it cannot use, so a caller gets a complete message or an exception.
 * Required keys go through required(); the others fall back to a member initializer or a fixed
 * default. A key renamed or reshaped in one direction has to change in the other as well, and the
 * five mirror lists must keep equal lengths throughout.
 */
#include "app/editor_page/window_exchange/window_state_message.h"

#include "app/editor_page/editor_page_state.h"
#include "app/editor_page/window_exchange/message_fields.h"
#include "domain/errors.h"
#include "domain/json.h"
#include "platform/planting_preferences.h"

namespace nuv {

namespace {

const ChannelValue& required(const ChannelValue& map, const char* key) {
    return jsonRequired(map, key);
}

// Strict about the type: a missing key, null, the number 1 or the text "true" are all not true.
// isTrue(x) therefore reads a flag that defaults to false, and !isFalse(x) one that defaults to
// true.
bool isTrue(const ChannelValue* value) {
    return value && value->is_boolean() && value->get<bool>();
}
bool isFalse(const ChannelValue* value) {
    return value && value->is_boolean() && !value->get<bool>();
}

// A missing or null value gives the empty set, so the key may be left out. Items are cut to
// integers one by one, and the first bad one ends the read with an exception that carries `what`.
OrderedSet<int> readIntSet(const ChannelValue* value, const char* what) {
    OrderedSet<int> set;
    if (!value || value->is_null()) return set;
    for (const ChannelValue& item : jsonArray(*value, what)) set.insert(numberAsInt(item, what));
    return set;
}

// Starts from array() so that an empty set is sent as [] and not as null.
ChannelValue intList(const OrderedSet<int>& set) {
    ChannelValue list = ChannelValue::array();
    for (int item : set) list.push_back(item);
    return list;
}

// A [first, second] pair of numbers.
const ChannelValue::array_t& readPair(const ChannelValue& pair, const char* what) {
    const auto& numbers = jsonArray(pair, what);
    // The callers index [0] and [1] without a check of their own, so [3] and [3, 4, 5] both have
    // to be refused here.
    if (numbers.size() != 2) {
        throw TypeError(QStringLiteral("%1 的每一项必须是两个数字").arg(QString::fromUtf8(what)));
    }
    return numbers;
}

// The text form wins whenever it is a string; the object under "document" is read only when the
// text is missing or of another type. A string that turns out unusable is not replaced by the
// object.
Formation decodeDocument(const ChannelValue& map) {
    const ChannelValue* text = jsonOptional(map, "documentJson");
    if (text && text->is_string()) {
        const Json parsed =
            readJson(jsonText(*text, "documentJson"), QStringLiteral("窗口状态中的阵型不是有效的 JSON"));
        return Formation::fromJson(parsed);
    }
    return Formation::fromJson(jsonObject(required(map, "document"), "document"));
}

}  // namespace

ChannelValue WindowStateMessage::encode() const {
    ChannelValue map = ChannelValue::object();
    map["documentToken"] = textOrNull(documentToken);
    map["document"] = document.toJson();
    map["documentJson"] = toUtf8(writeJsonText(document.toJson()));
    map["baseFingerprint"] = textOrNull(baseFingerprint);
    map["activeDraftId"] = textOrNull(activeDraftId);
    map["exportFormat"] = toUtf8(formationFormatName(exportFormat));
    map["name"] = toUtf8(name);
    map["readOnly"] = readOnly;
    map["seedChooserOpen"] = seedChooserOpen;
    map["tool"] = toUtf8(tool);
    map["category"] = toUtf8(category);
    map["selectedType"] = toUtf8(selectedType);
    map["selectedId"] = textOrNull(selectedId);
    ChannelValue cellList = ChannelValue::array();
    // Row first, then column: the cell in row 2, column 5 travels as [2, 5]. decode builds
    // BoardCell in the same order, so swapping one side would transpose the selection.
    for (const BoardCell& cell : cells) cellList.push_back(ChannelValue::array({cell.row, cell.col}));
    map["cells"] = std::move(cellList);
    map["batchRows"] = intList(batchRows);
    map["batchColumns"] = intList(batchColumns);
    map["batchSelectionMode"] = batchSelectionMode;
    map["batchSelectorsVisible"] = batchSelectorsVisible;
    map["batchShovelFilter"] = toUtf8(batchShovelFilter);
    ChannelValue effectList = ChannelValue::array();
    for (const QString& effect : effects) effectList.push_back(toUtf8(effect));
    map["effects"] = std::move(effectList);
    map["flip"] = flip;
    map["vertical"] = vertical;
    map["frameRow"] = frameRow;
    map["frameCol"] = frameCol;
    map["growMode"] = growMode;
    map["autoLily"] = autoLily;
    map["autoPotMode"] = toUtf8(autoPotMode);
    map["shovelFilter"] = toUtf8(shovelFilter);
    map["windowStyle"] = windowStyle;
    map["pendingMapId"] = textOrNull(pendingMapId);
    map["keepPlantsOnMapChange"] = keepPlantsOnMapChange;
    map["clearZombiesOnApply"] = clearZombiesOnApply;
    map["presetChangeMap"] = presetChangeMap;
    map["musicLevel"] = musicLevel;
    map["soundLevel"] = soundLevel;
    // The mirror lists follow `mirrors`; a shorter list is filled with the defaults of a new mirror.
    ChannelValue mirrorList = ChannelValue::array();
    ChannelValue scales = ChannelValue::array();
    ChannelValue backgrounds = ChannelValue::array();
    ChannelValue pokerWidths = ChannelValue::array();
    ChannelValue positions = ChannelValue::array();
    // `mirrors` sets the length of all five lists, and surplus entries of the other four are left
    // out. Three mirrors with the single scale 0.5 give the scales 0.5, 1.0, 1.0, so the written
    // map passes the length check in decode.
    for (qsizetype i = 0; i < mirrors.size(); ++i) {
        mirrorList.push_back(mirrors[i].toJson());
        scales.push_back(mirrorScales.value(i, 1.0));
        backgrounds.push_back(mirrorBackgrounds.value(i, true));
        pokerWidths.push_back(mirrorPokerWidths.value(i, false));
        // A mirror without a stored position gets a default QPointF and is sent as [0, 0].
        const QPointF position = mirrorPositions.value(i);
        positions.push_back(ChannelValue::array({position.x(), position.y()}));
    }
    map["mirrors"] = std::move(mirrorList);
    map["mirrorScales"] = std::move(scales);
    map["mirrorBackgrounds"] = std::move(backgrounds);
    map["mirrorPokerWidths"] = std::move(pokerWidths);
    map["mirrorPositions"] = std::move(positions);
    return map;
}

// Fills a local message that is handed over only at the return, so an exception on the way leaves
// the caller with nothing half read. `reader` affects just the name and the read-only flag.
WindowStateMessage WindowStateMessage::decode(const ChannelValue& map, Reader reader) {
    // Called for its check alone: the key lookups that follow need an object.
    jsonObject(map, "窗口状态");
    WindowStateMessage message;
    message.documentToken = optionalText(jsonOptional(map, "documentToken"), "documentToken");
    message.document = decodeDocument(map);
    message.baseFingerprint = optionalText(jsonOptional(map, "baseFingerprint"), "baseFingerprint");
    // More lenient than the token above: a value that is not a string simply leaves the id unset.
    if (const ChannelValue* draft = jsonOptional(map, "activeDraftId"); draft && draft->is_string()) {
        message.activeDraftId = fromUtf8(draft->get<std::string>());
    }
    // For Reader::Main both members keep their initial values, an empty name and false, even if
    // the map holds the keys. They must not be copied into a session on that side.
    if (reader == Reader::Toolbox) {
        message.name = jsonText(required(map, "name"), "name");
        message.readOnly = jsonBool(required(map, "readOnly"), "readOnly");
    }
    if (const ChannelValue* format = jsonOptional(map, "exportFormat"); format && format->is_string()) {
        message.exportFormat =
            formationFormatFromName(fromUtf8(format->get<std::string>())).value_or(FormationFormat::Toolkit);
    }
    message.seedChooserOpen = isTrue(jsonOptional(map, "seedChooserOpen"));
    message.tool = jsonText(required(map, "tool"), "tool");
    if (message.tool == QStringLiteral("批选")) message.tool = QString::fromUtf16(kToolSelect);
    message.category = jsonText(required(map, "category"), "category");
    message.selectedType = jsonText(required(map, "selectedType"), "selectedType");
    message.selectedId = optionalText(jsonOptional(map, "selectedId"), "selectedId");
    for (const ChannelValue& pair : jsonArray(required(map, "cells"), "cells")) {
        const auto& numbers = readPair(pair, "cells");
        message.cells.insert(BoardCell{numberAsInt(numbers[0], "cells"), numberAsInt(numbers[1], "cells")});
    }
    message.batchRows = readIntSet(jsonOptional(map, "batchRows"), "batchRows");
    message.batchColumns = readIntSet(jsonOptional(map, "batchColumns"), "batchColumns");
    message.batchSelectionMode = isTrue(jsonOptional(map, "batchSelectionMode"));
    // Hidden only by an explicit false; a missing or mistyped flag leaves the selectors visible.
    message.batchSelectorsVisible = !isFalse(jsonOptional(map, "batchSelectorsVisible"));
    // A missing key keeps the member initializer. A key that is found must be text, since it goes
    // through jsonText instead of being skipped like a mistyped pot mode.
    if (const ChannelValue* filter = jsonOptional(map, "batchShovelFilter")) {
        message.batchShovelFilter = jsonText(*filter, "batchShovelFilter");
    }
    for (const ChannelValue& effect : jsonArray(required(map, "effects"), "effects")) {
        message.effects.insert(jsonText(effect, "effects"));
    }
    message.flip = jsonBool(required(map, "flip"), "flip");
    message.vertical = jsonBool(required(map, "vertical"), "vertical");
    message.frameRow = numberAsInt(required(map, "frameRow"), "frameRow");
    message.frameCol = numberAsInt(required(map, "frameCol"), "frameCol");
    message.growMode = numberAsInt(required(map, "growMode"), "growMode");
    if (const ChannelValue* lily = jsonOptional(map, "autoLily"))
        message.autoLily = jsonBool(*lily, "autoLily");
    if (const ChannelValue* pot = jsonOptional(map, "autoPotMode"); pot && pot->is_string()) {
        const QString mode = fromUtf8(pot->get<std::string>());
        // A mode that isPotMode does not know leaves the initial "roof" in place, so an unknown
        // name from the other side cannot enter the state.
        if (PlantingPreferences::isPotMode(mode)) message.autoPotMode = mode;
    }
    message.shovelFilter = jsonText(required(map, "shovelFilter"), "shovelFilter");
    if (message.shovelFilter == QStringLiteral("最上层")) message.shovelFilter = QStringLiteral("智能");
    message.windowStyle = numberAsInt(required(map, "windowStyle"), "windowStyle");
    message.pendingMapId = optionalText(jsonOptional(map, "pendingMapId"), "pendingMapId");
    message.keepPlantsOnMapChange = !isFalse(jsonOptional(map, "keepPlantsOnMapChange"));
    message.clearZombiesOnApply = isTrue(jsonOptional(map, "clearZombiesOnApply"));
    message.presetChangeMap = !isFalse(jsonOptional(map, "presetChangeMap"));
    message.musicLevel = numberAsInt(required(map, "musicLevel"), "musicLevel");
    message.soundLevel = numberAsInt(required(map, "soundLevel"), "soundLevel");
    for (const ChannelValue& mirror : jsonArray(required(map, "mirrors"), "mirrors")) {
        message.mirrors.append(Formation::fromJson(jsonObject(mirror, "mirrors")));
    }
    for (const ChannelValue& scale : jsonArray(required(map, "mirrorScales"), "mirrorScales")) {
        message.mirrorScales.append(jsonNumber(scale, "mirrorScales"));
    }
    for (const ChannelValue& flag : jsonArray(required(map, "mirrorBackgrounds"), "mirrorBackgrounds")) {
        message.mirrorBackgrounds.append(jsonBool(flag, "mirrorBackgrounds"));
    }
    for (const ChannelValue& flag : jsonArray(required(map, "mirrorPokerWidths"), "mirrorPokerWidths")) {
        message.mirrorPokerWidths.append(jsonBool(flag, "mirrorPokerWidths"));
    }
    for (const ChannelValue& pair : jsonArray(required(map, "mirrorPositions"), "mirrorPositions")) {
        const auto& numbers = readPair(pair, "mirrorPositions");
        message.mirrorPositions.append(
            QPointF(jsonNumber(numbers[0], "mirrorPositions"), jsonNumber(numbers[1], "mirrorPositions")));
    }
    // The mirror windows are indexed alike in all five lists; lists of unequal length would make the
    // views read past an end.
    const qsizetype count = message.mirrors.size();
    // Comes after all five lists are read and before the message leaves. Two mirrors with two
    // scales, two backgrounds, two widths and one position are refused as a whole, not padded as
    // encode does.
    if (message.mirrorScales.size() != count || message.mirrorBackgrounds.size() != count ||
        message.mirrorPokerWidths.size() != count || message.mirrorPositions.size() != count) {
        throw FormatError(QStringLiteral("窗口状态中的镜像列表长度不一致"));
    }
    return message;
}

}  // namespace nuv
