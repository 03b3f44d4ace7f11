#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include "domain/formation.h"
#include "editor/board_painter.h"

namespace nuv {

class OriginalAssets;

// What of a board's picture follows the pointer: the hovered piece, the shovel's targets, the
// planting preview and the shovel cursor (its 64 x 64 top-left). Positions in board units.
struct BoardDamageState {
    std::optional<QString> hoverPieceId = {};
    QStringList shovelTargetIds = {};
    std::optional<Piece> plantingPreview = {};
    QList<Piece> plantingSupportPreviews = {};
    std::optional<QPointF> plantingPosition = {};
    std::optional<QPointF> shovelCursor = {};
};

// The board area (board units) that differs between two pictures of `formation` with helpers on
// that differ only in these states; empty when nothing changed. Every piece touched is taken with
// its companions, its drop shadow, its shadow-style copies and (while it is drawn as a token) its
// label.
QRectF boardDamage(OriginalAssets& assets, const Formation& formation, const BoardDamageState& before,
                   const BoardDamageState& after);
// The same as separate areas (one per piece, preview or cursor touched), so that two changes far
// apart do not repaint everything between them.
QList<QRectF> boardDamageAreas(OriginalAssets& assets, const Formation& formation,
                               const BoardDamageState& before, const BoardDamageState& after);

// The board areas that differ between the pictures of two documents that differ in a few of their
// pieces only (an edit during a drag): every piece removed, added or changed, with its companions,
// at its old and its new place. None when anything else or more pieces changed, or when the edit
// changes more than its own pieces' pictures (a pot, a torch under fog): the whole board then.
std::optional<QList<QRectF>> boardEditAreas(OriginalAssets& assets, const Formation& before,
                                            const Formation& after);
// The areas of the planting animations that differ between two lists of them.
QList<QRectF> growthDamageAreas(const Formation& formation, const QList<GrowthEffect>& before,
                                const QList<GrowthEffect>& after);

}  // namespace nuv
