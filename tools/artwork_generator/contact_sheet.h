#pragma once

#include <QString>

namespace nuv::art {

// Composes every sprite (first frame, and the awake row where there is one), every card, every map
// with the board's cell grid over it, a few sample boards and the interface pictures of a generated
// asset folder into one PNG. Returns an error text, empty on success.
QString writeContactSheet(const QString& assetFolder, const QString& pngPath);

}  // namespace nuv::art
