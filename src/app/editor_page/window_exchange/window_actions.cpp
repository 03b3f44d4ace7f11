/*
 * Encodes toolbox commands to a name with an optional payload and decodes them again. On the
 * sending side sendMainAction encodes the variant and awaits the bridge. On the receiving side
 * MainActionMessage::decode opens the envelope, and decodeMainAction then picks the command by its
 * name and lets that command read its own payload. An unknown name gives none, while a malformed
 * payload of a known command throws, so a caller has to handle both.
 */
#include "app/editor_page/window_exchange/window_actions.h"

#include "app/editor_page/window_exchange/message_fields.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/original_catalog.h"
#include "platform/window_bridge.h"


namespace nuv {

namespace {

// Shared by encoder and decoder, so that both sides cut and join the names at the same place.
const QString kTransferPrefix = QStringLiteral("transfer:");
const QString kSeedChooserPrefix = QStringLiteral("seedChooser:");

// The key doubles as the field's label in the error, so a bad value is reported under its own
// name.
std::optional<QString> readOptionalText(const ChannelValue& map, const char* key) {
    return optionalText(jsonOptional(map, key), key);
}

// For commands that cannot run without a payload. The returned reference points into the caller's
// payload, so it is valid only as long as that is.
const ChannelValue& payloadMap(const ChannelValue* payload) {
    if (!payload) throw TypeError(QStringLiteral("缺少参数（payload）"));
    return jsonObject(*payload, "payload");
}

}  // namespace

EncodedAction SaveArchiveAction::encode() const {
    return {saveAs ? QStringLiteral("saveArchiveAs") : QStringLiteral("saveArchive"), std::nullopt};
}

EncodedAction TransferAction::encode() const {
    return {kTransferPrefix + name, std::nullopt};
}

EncodedAction NavigateAction::encode() const {
    ChannelValue payload = ChannelValue::object();
    payload["document"] = document.toJson();
    // Missing texts are written as null, so the map has the same six keys whatever is set.
    payload["name"] = textOrNull(name);
    payload["filePath"] = textOrNull(filePath);
    payload["fileFormat"] = textOrNull(fileFormat);
    payload["lastFileBackup"] = textOrNull(lastFileBackup);
    payload["baseFingerprint"] = textOrNull(baseFingerprint);
    return {QStringLiteral("navigateFormation"), std::move(payload)};
}

NavigateAction NavigateAction::decode(const ChannelValue* payload) {
    const ChannelValue& fields = payloadMap(payload);
    NavigateAction action;
    // Fields are checked in the order they are read: with both a bad fingerprint and a bad
    // document, the fingerprint's error is the one thrown.
    action.baseFingerprint = readOptionalText(fields, "baseFingerprint");
    action.document = Formation::fromJson(jsonRequired(fields, "document"));
    action.name = readOptionalText(fields, "name");
    action.filePath = readOptionalText(fields, "filePath");
    action.fileFormat = readOptionalText(fields, "fileFormat");
    action.lastFileBackup = readOptionalText(fields, "lastFileBackup");
    return action;
}

EncodedAction ChangeMapAction::encode() const {
    ChannelValue payload = ChannelValue::object();
    payload["mapId"] = toUtf8(mapId);
    payload["keepPlants"] = keepPlants;
    payload["baseFingerprint"] = textOrNull(baseFingerprint);
    return {QStringLiteral("changeMap"), std::move(payload)};
}

ChangeMapAction ChangeMapAction::decode(const ChannelValue* payload) {
    // One error for the several ways a map choice can be wrong, built only when it is thrown.
    const auto refuse = [] { return FormatError(QStringLiteral("无效地图选择")); };
    if (!payload || !payload->is_object()) throw refuse();
    ChangeMapAction action;
    action.baseFingerprint = readOptionalText(*payload, "baseFingerprint");
    const ChannelValue* mapId = jsonOptional(*payload, "mapId");
    const ChannelValue* keepPlants = jsonOptional(*payload, "keepPlants");
    // Both fields are required. The member's default of true for keepPlants does not stand in for
    // a missing one.
    if (!mapId || !mapId->is_string() || !keepPlants || !keepPlants->is_boolean()) throw refuse();
    action.mapId = fromUtf8(mapId->get<std::string>());
    // Checked here so that a decoded action holds a map id the catalogue knows, and handlers need
    // not test it again.
    if (!BoardMap::contains(action.mapId)) throw refuse();
    action.keepPlants = keepPlants->get<bool>();
    return action;
}

EncodedAction UsePresetAction::encode() const {
    ChannelValue payload = ChannelValue::object();
    payload["group"] = toUtf8(group);
    payload["index"] = index;
    // Three states cross the channel: true, false and null, where null leaves changeMap unset
    // after decoding.
    payload["changeMap"] = changeMap ? ChannelValue(*changeMap) : ChannelValue();
    return {QStringLiteral("usePreset"), std::move(payload)};
}

UsePresetAction UsePresetAction::decode(const ChannelValue* payload) {
    const ChannelValue& fields = payloadMap(payload);
    UsePresetAction action;
    action.group = jsonText(jsonRequired(fields, "group"), "group");
    // The number may arrive as a double and is cut to an integer: 2.0 and 2.7 both give 2. One
    // outside the range of int throws.
    action.index = numberAsInt(jsonRequired(fields, "index"), "index");
    if (const ChannelValue* change = jsonOptional(fields, "changeMap"); change && change->is_boolean()) {
        action.changeMap = change->get<bool>();
    }
    return action;
}

EncodedAction LeaveAction::encode() const {
    return {QStringLiteral("library"), std::nullopt};
}

EncodedAction SeedChooserAction::encode() const {
    switch (step) {
        case Step::Open:
            return {kSeedChooserPrefix + QStringLiteral("open"), std::nullopt};
        case Step::Close:
            return {kSeedChooserPrefix + QStringLiteral("close"), std::nullopt};
        case Step::Toggle:
            // Toggle leaves the switch for the return below it, which also gives the function a
            // result on every path.
            break;
    }
    return {kSeedChooserPrefix + QStringLiteral("toggle"), std::nullopt};
}

bool SeedChooserAction::opens(bool openNow) const {
    switch (step) {
        case Step::Open:
            return true;
        case Step::Close:
            return false;
        case Step::Toggle:
            break;
    }
    // Only a toggle depends on the present state: an open chooser gives false, a closed one true.
    return !openNow;
}

EncodedAction HistoryStepAction::encode() const {
    return {redo ? QStringLiteral("redo") : QStringLiteral("undo"), std::nullopt};
}

EncodedAction ClearFormationAction::encode() const {
    return {QStringLiteral("clearFormation"), std::nullopt};
}

EncodedAction FormatForOutputAction::encode() const {
    // With no format chosen the payload is left out entirely, and decode turns a missing payload
    // back into none.
    if (!format) return {QStringLiteral("formatForOutput"), std::nullopt};
    ChannelValue payload = ChannelValue::object();
    payload["format"] = toUtf8(formationFormatName(*format));
    return {QStringLiteral("formatForOutput"), std::move(payload)};
}

FormatForOutputAction FormatForOutputAction::decode(const ChannelValue* payload) {
    FormatForOutputAction action;
    // Unlike the decoders for maps and presets, this one never refuses a payload for its shape; it
    // falls back to no format.
    if (!payload || !payload->is_object()) return action;
    if (const ChannelValue* name = jsonOptional(*payload, "format"); name && name->is_string()) {
        action.format = formationFormatFromName(fromUtf8(name->get<std::string>()));
    }
    return action;
}

EncodedAction encodeMainAction(const MainAction& action) {
    // Each alternative of MainAction must have an encode() of this form, or the visit does not
    // compile.
    return std::visit([](const auto& each) { return each.encode(); }, action);
}

std::optional<MainAction> decodeMainAction(const QString& name, const ChannelValue* payload) {
    if (name == QLatin1String("saveArchive")) return SaveArchiveAction{false};
    if (name == QLatin1String("saveArchiveAs")) return SaveArchiveAction{true};
    // Keeps what follows the prefix, unchecked: "transfer:abc" gives the name "abc", and
    // "transfer:" alone an empty name.
    if (name.startsWith(kTransferPrefix)) return TransferAction{name.mid(kTransferPrefix.size())};
    if (name == QLatin1String("navigateFormation")) return NavigateAction::decode(payload);
    if (name == QLatin1String("changeMap")) return ChangeMapAction::decode(payload);
    if (name == QLatin1String("usePreset")) return UsePresetAction::decode(payload);
    if (name == QLatin1String("library")) return LeaveAction{};
    if (name.startsWith(kSeedChooserPrefix)) {
        const QString step = name.mid(kSeedChooserPrefix.size());
        if (step == QLatin1String("open")) return SeedChooserAction{SeedChooserAction::Step::Open};
        if (step == QLatin1String("close")) return SeedChooserAction{SeedChooserAction::Step::Close};
        if (step == QLatin1String("toggle")) return SeedChooserAction{SeedChooserAction::Step::Toggle};
        // The prefix alone does not make a command: "seedChooser:other" is treated like any
        // unknown name.
        return std::nullopt;
    }
    if (name == QLatin1String("undo")) return HistoryStepAction{false};
    if (name == QLatin1String("redo")) return HistoryStepAction{true};
    if (name == QLatin1String("clearFormation")) return ClearFormationAction{};
    if (name == QLatin1String("formatForOutput")) return FormatForOutputAction::decode(payload);
    // A new command needs a branch above as well as its place in the variant; without the branch
    // its message ends here and does nothing.
    return std::nullopt;
}

// The action is taken by value, so it lives in the coroutine's frame while the call is pending. A
// failure of the bridge call is rethrown by co_await to whoever awaits this task.
QCoro::Task<void> sendMainAction(WindowBridge& bridge, MainAction action) {
    EncodedAction sent = encodeMainAction(action);
    auto sending = bridge.mainAction(std::move(sent.name), std::move(sent.payload));
    co_await sending;
}

MainActionMessage MainActionMessage::decode(const ChannelValue& message) {
    const ChannelValue& fields = jsonObject(message, "mainAction");
    MainActionMessage decoded;
    decoded.action = jsonText(jsonRequired(fields, "action"), "action");
    decoded.documentToken = readOptionalText(fields, "documentToken");
    // A null payload is treated like a missing one, so decoders that test the pointer see one kind
    // of absence. Any other value is copied unread and left to the command's decoder.
    if (const ChannelValue* payload = jsonOptional(fields, "payload"); payload && !payload->is_null()) {
        decoded.payload = *payload;
    }
    return decoded;
}

ChannelValue MainActionMessage::encode() const {
    ChannelValue message = ChannelValue::object();
    message["action"] = toUtf8(action);
    message["documentToken"] = textOrNull(documentToken);
    // The token is always present, as text or null, while the payload key appears only when there
    // is a payload.
    if (payload) message["payload"] = *payload;
    return message;
}

}  // namespace nuv
