/*
 * Wraps each library preset in a browser row that shares its ownership, keeping the list's order
 * and length.
 */
#include "library/browser_presets.h"

namespace nuv {

QList<BrowserPresetPtr> browserPresets(const LibraryPresetList& presets) {
    QList<BrowserPresetPtr> rows;
    rows.reserve(presets.size());
    for (const std::shared_ptr<const LibraryPreset>& preset : presets) {
        rows.push_back(std::make_shared<LibraryPresetRow>(preset));
    }
    return rows;
}

}  // namespace nuv
