#pragma once

#include <QString>

#include "domain/formation.h"
#include "domain/formation_exchange.h"

namespace nuv {

// Conforms a formation to a code format so that writing it loses nothing further: a map the
// format knows, only objects on the board and in the format's vocabulary, appearance reset to what
// the format holds, sleep settled as the game would, and of overlapping objects the later one in
// the list kept. The result always has an empty export-issue list for its format.
class FormationFormatter {
  public:
    // Project: the formation itself. Never fails; the input is not changed.
    static Formation format(const Formation& formation, FormationFormat format);

    // One of the six scenes for any map identifier (unknown identifiers give "day").
    static QString originalMap(const QString& mapId);

    // Whether `added` displaces `existing` when both are placed in this order.
    static bool conflicts(const Piece& existing, const Piece& added, bool toolkit);

    // The occupancy slot of a piece: "base", "grave", "pumpkin", "coffee", "ladder", "rake",
    // "main", "zombie" or a decoration's own type. The toolkit folds graves into "base" and
    // zombies and decoration into "main".
    static QString slot(const Piece& piece, bool toolkit);
};

}  // namespace nuv
