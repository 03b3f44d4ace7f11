#pragma once

// One-click layouts over a whole formation: bases under plants, ladders on pumpkins, bases removed
// under the right half of cob cannons, damaged pumpkins, and imitater marks on groups of plants.
// Pure: each takes a formation and gives a new one with only its piece list changed.

#include "domain/formation.h"

#include <QString>
#include <QStringList>

namespace nuv {

class OriginalActions {
  public:
    OriginalActions() = delete;

    // The layout actions in the order of their buttons.
    static QStringList layoutNames();
    // The imitater kinds in the order of their buttons.
    static QStringList imitateKinds();

    // ArgumentError "未知快捷操作" (argument "action") for an unknown name; FormatError
    // "对象超过5000个" when the result would hold more than 5,000 pieces.
    static Formation apply(const Formation& formation, const QString& action);
    // An unknown kind changes no piece.
    static Formation imitate(const Formation& formation, const QString& kind);
};

}  // namespace nuv
