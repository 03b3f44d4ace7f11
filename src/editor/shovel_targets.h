#pragma once

#include <QPointF>
#include <QStringList>

#include "domain/formation.h"

namespace nuv {

class OriginalAssets;

// Which pieces a shovel click at a board point would remove.
class ShovelTargets {
  public:
    static constexpr char16_t kSmart[] = u"智能";

    // The identifiers, without repeats, in the order found; empty when nothing would go. "智能" picks
    // the one piece under the point (reaching through a pumpkin's opening to the plant inside); any
    // other label takes every piece of that kind in the cell under the point. Ladders go with their
    // pumpkins. `assets` (may be null: every piece is a token, no sprite hits) feeds the geometry.
    static QStringList at(const Formation& formation, QPointF point, const QString& label,
                          OriginalAssets* assets = nullptr);
};

}  // namespace nuv
