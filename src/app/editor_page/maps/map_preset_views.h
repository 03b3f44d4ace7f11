#pragma once

// The views of map changes and presets in the toolbox: the map-change button with its
// keep-plants check box, the tile that opens a preset group, and the preset list shown in place
// of the quick-layout tab while a group is open. They read the page's state when built; the page
// rebuilds them after every change.

#include <QString>

class QWidget;

namespace nuv {

class EditorPageMaps;

// The button carries `key`; the check box "original-map-keep-plants".
QWidget* mapChangeControls(EditorPageMaps& maps, const QString& key, QWidget* parent);
// "preset-selector-" + group; `count` is the length of the group's list.
QWidget* presetSelector(EditorPageMaps& maps, const QString& group, int count, QWidget* parent);
// "formation-preset-picker", for the group of the open list.
QWidget* presetList(EditorPageMaps& maps, QWidget* parent);

}  // namespace nuv
