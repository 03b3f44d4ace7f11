#pragma once

#include <QImage>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/formation.h"

namespace nuv {

// Keys of formation thumbnails, and the (absent) persistent store behind them. A key names what a
// thumbnail draws, not the document: piece identifiers and sleep marks do not change it, anything
// drawn does. The build's preset preview index holds keys made by this same function, so a preset
// and an archive with the same content share one cached picture.
class ThumbnailStore {
  public:
    // Bumped whenever the thumbnail renderer draws the same formation differently.
    static constexpr int kRendererVersion = 3;

    // SHA-256, as 64 lower-case hexadecimal digits, of the compact JSON text
    // {"renderer":3,"size":[256,192],["zombieAnchors":1,]"map":…,"objects":[…]}, each object being
    // the piece's JSON without "id" and "asleep".
    static QString key(const Formation& formation);

    // There is no persistent store: always none. Each rendering still asks first, so a store can be
    // added without touching the renderers.
    static QCoro::Task<std::optional<QImage>> read(QString key);
};

}  // namespace nuv
