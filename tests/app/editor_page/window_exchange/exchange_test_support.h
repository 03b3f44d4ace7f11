#pragma once

#include "domain/formation.h"

namespace nuv::testing {

// A "day" formation holding one wallnut ("w1") at the cell.
inline Formation wallnutAt(int row, int col) {
    return Formation(FormationArgs{
        .mapId = QStringLiteral("day"),
        .pieces = QList<Piece>{Piece(PieceArgs{
            .id = QStringLiteral("w1"), .type = QStringLiteral("wallnut"), .row = row, .col = col})}});
}

}  // namespace nuv::testing
