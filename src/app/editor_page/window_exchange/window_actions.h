#pragma once

// The commands that the toolbox page hands the main page over the windows channel ("mainAction").
// Each command is a small value with one encoder, by which the toolbox sends it, and one decoder,
// by which the main page reads it; the main page's handlers only ever see the decoded value. A
// decoder refuses a malformed payload with that command's user text, before anything runs.

#include "domain/formation.h"
#include "domain/formation_exchange.h"
#include "embedding/channel_value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <variant>

namespace nuv {

class WindowBridge;

// A command on the wire: its name and its payload (none for the commands that carry none).
struct EncodedAction {
    QString name;
    std::optional<ChannelValue> payload;
};

// "saveArchive" and "saveArchiveAs".
struct SaveArchiveAction {
    bool saveAs = false;
    EncodedAction encode() const;
};

// "transfer:" and the name of a file action; every name after the prefix is taken.
struct TransferAction {
    QString name;
    EncodedAction encode() const;
};

// "navigateFormation": a formation that becomes the document of the main page's current tab.
struct NavigateAction {
    Formation document;
    std::optional<QString> name;
    std::optional<QString> filePath;
    std::optional<QString> fileFormat;
    std::optional<QString> lastFileBackup;
    // The canonical text of the document the toolbox acted on.
    std::optional<QString> baseFingerprint;
    EncodedAction encode() const;
    // TypeError or FormatError of the document or of a field that is neither text nor none.
    static NavigateAction decode(const ChannelValue* payload);
};

// "changeMap".
struct ChangeMapAction {
    QString mapId;
    bool keepPlants = true;
    std::optional<QString> baseFingerprint;
    EncodedAction encode() const;
    // FormatError "无效地图选择" unless mapId names a catalogue map and keepPlants is a bool.
    static ChangeMapAction decode(const ChannelValue* payload);
};

// "usePreset": the preset at `index` of `group`, applied to the main document as it is then.
struct UsePresetAction {
    QString group;
    int index = 0;
    std::optional<bool> changeMap;  // none: the main page's own choice
    EncodedAction encode() const;
    // TypeError unless group is text and index a number; a changeMap that is no bool counts as none.
    static UsePresetAction decode(const ChannelValue* payload);
};

// "library": the toolbox's library tab was chosen.
struct LeaveAction {
    EncodedAction encode() const;
};

// "seedChooser:open", "seedChooser:close" and "seedChooser:toggle".
struct SeedChooserAction {
    enum class Step { Open, Close, Toggle };
    Step step = Step::Toggle;
    EncodedAction encode() const;
    // Whether the chooser is to be open, given whether it is open now.
    bool opens(bool openNow) const;
};

// "undo" and "redo".
struct HistoryStepAction {
    bool redo = false;
    EncodedAction encode() const;
};

// "clearFormation".
struct ClearFormationAction {
    EncodedAction encode() const;
};

// "formatForOutput": conforms the main document to a code format.
struct FormatForOutputAction {
    std::optional<FormationFormat> format;  // none: the main page's live-code format
    EncodedAction encode() const;
    // A format name that matches no format, or no payload, gives none.
    static FormatForOutputAction decode(const ChannelValue* payload);
};

using MainAction = std::variant<SaveArchiveAction, TransferAction, NavigateAction, ChangeMapAction,
                                UsePresetAction, LeaveAction, SeedChooserAction, HistoryStepAction,
                                ClearFormationAction, FormatForOutputAction>;

EncodedAction encodeMainAction(const MainAction& action);
// The command of that name with its payload decoded; none for a name that no command has (such a
// message does nothing). Throws the command's error for a malformed payload.
std::optional<MainAction> decodeMainAction(const QString& name, const ChannelValue* payload);

// Sends the command from the toolbox engine to the main page; fails with the main page's failure.
QCoro::Task<void> sendMainAction(WindowBridge& bridge, MainAction action);

// The message around a command: {action, documentToken, payload}.
struct MainActionMessage {
    QString action;
    std::optional<QString> documentToken;
    std::optional<ChannelValue> payload;
    // TypeError unless the message is a map whose action is text and whose token is text or none.
    static MainActionMessage decode(const ChannelValue& message);
    ChannelValue encode() const;
};

}  // namespace nuv
