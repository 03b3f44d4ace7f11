#pragma once

#include <QList>
#include <QString>

#include "domain/formation.h"

namespace nuv {

// The game's planting rules as the editor applies them when a piece is planted: what the new piece
// displaces, and which lily pad or flower pot it needs under it. The operations change the given
// piece list in place and keep the order of what stays.
class PlantingSupport {
  public:
    // A lily pad or a flower pot.
    static bool isBase(const Piece& piece);
    // "cattail", "tangle" and "seashroom" stand on water without a lily pad.
    static bool isAquatic(const QString& type);

    // Removes every piece in the planted piece's row and columns that it displaces. Pieces with the
    // planted piece's identifier (the piece itself, when it is already listed) are never removed.
    static void removeConflicts(QList<Piece>& pieces, const Piece& planted);

    // For an aquatic plant: removes the lily pads under it on water cells.
    static void removeIncompatibleBases(QList<Piece>& pieces, const Piece& planted, const BoardMap& map);

    // For a plant (catalogue layer not 0, not a coffee bean): removes incompatible bases, then
    // appends the lily pad (water, with `autoLily`) or flower pot (land, by `autoPotMode`: "off",
    // "ground", "roof" or "land") that each of its cells needs and lacks. New bases carry the
    // planted piece's "模仿者" mark and get identifiers from `ids`.
    static void addMissing(QList<Piece>& pieces, const Piece& planted, const BoardMap& map, bool autoLily,
                           const QString& autoPotMode, const IdSource& ids);
    static void addMissing(QList<Piece>& pieces, const Piece& planted, const BoardMap& map, bool autoLily,
                           const QString& autoPotMode);
};

}  // namespace nuv
