#pragma once

// The window-state map that keeps the main page and the toolbox page in step: the main page
// publishes it after every change ("publishState", delivered to the toolbox as "receiveState"),
// the toolbox sends its edits back in the same form ("editState", delivered to the main page as
// "applyToolboxState"). One encoder writes it, one decoder reads it; the pages only ever see the
// decoded value. The decoder reads and checks every key before anything is taken over, so a
// malformed map changes nothing.

#include "domain/formation.h"
#include "domain/formation_exchange.h"
#include "domain/ordered_set.h"
#include "editor/board_geometry.h"
#include "embedding/channel_value.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace nuv {

// The number of keys of the map, always written in the same order.
inline constexpr int kWindowStateKeyCount = 40;

struct WindowStateMessage {
    // Which page reads a map: only the toolbox takes the session's name and read-only flag over,
    // so only the toolbox requires them.
    enum class Reader { Main, Toolbox };

    std::optional<QString> documentToken;
    Formation document;
    // Main: the canonical text of its document; toolbox: the main document its state derives from.
    std::optional<QString> baseFingerprint;
    std::optional<QString> activeDraftId;  // read by the host only
    QString name;
    bool readOnly = false;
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
    QString batchShovelFilter = QStringLiteral("普通植物");
    OrderedSet<QString> effects;
    bool flip = false;
    bool vertical = false;
    int frameRow = 0;
    int frameCol = 0;
    int growMode = 1;
    bool autoLily = true;
    QString autoPotMode = QStringLiteral("roof");
    QString shovelFilter;
    int windowStyle = 1;
    std::optional<QString> pendingMapId;
    bool keepPlantsOnMapChange = true;
    bool clearZombiesOnApply = false;
    bool presetChangeMap = true;
    int musicLevel = 4;
    int soundLevel = 4;
    // The mirror windows, indexed alike in all five lists.
    QList<Formation> mirrors;
    QList<double> mirrorScales;
    QList<bool> mirrorBackgrounds;
    QList<bool> mirrorPokerWidths;
    QList<QPointF> mirrorPositions;

    // All keys in their fixed order; "document" and "documentJson" both carry `document`.
    ChannelValue encode() const;
    // TypeError or FormatError for a map that is not a map, a key without a default that is
    // missing or mistyped, a document that is no formation, or mirror lists of unequal length.
    // Values that the pages no longer use are read as their successors ("批选" as "选择",
    // "最上层" as "智能"); unknown formats and pot modes as the defaults.
    static WindowStateMessage decode(const ChannelValue& map, Reader reader);
};

}  // namespace nuv
