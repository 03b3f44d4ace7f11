#include "editor/board_damage.h"

#include "editor/board_painter.h"
#include "editor/original_assets.h"

namespace nuv {
namespace {

constexpr double kShovelCursorSide = 64;

QRectF pieceArea(const BoardPainter& painter, const BoardGeometry& geometry, const Formation& formation,
                 const QString& id) {
    QRectF area;
    for (const Piece& piece : formation.objects()) {
        if (piece.id() != id) continue;
        for (const Piece& drawn : BoardPainter::withCompanions(piece))
            area |= painter.paintedBounds(drawn, geometry);
    }
    return area;
}

}  // namespace

QRectF boardDamage(OriginalAssets& assets, const Formation& formation, const BoardDamageState& before,
                   const BoardDamageState& after) {
    QRectF damage;
    for (const QRectF& area : boardDamageAreas(assets, formation, before, after)) damage |= area;
    return damage;
}

QList<QRectF> boardDamageAreas(OriginalAssets& assets, const Formation& formation,
                               const BoardDamageState& before, const BoardDamageState& after) {
    const BoardGeometry geometry(formation, &assets);
    const BoardPainter painter(assets, formation, {});
    struct Areas {
        QList<QRectF> list;
        Areas& operator|=(const QRectF& area) {
            if (!area.isEmpty()) list.append(area);
            return *this;
        }
    } damage;
    if (before.hoverPieceId != after.hoverPieceId) {
        for (const std::optional<QString>& id : {before.hoverPieceId, after.hoverPieceId}) {
            if (id) damage |= pieceArea(painter, geometry, formation, *id);
        }
    }
    if (before.shovelTargetIds != after.shovelTargetIds) {
        for (const QStringList* ids : {&before.shovelTargetIds, &after.shovelTargetIds}) {
            for (const QString& id : *ids) {
                const QStringList& other =
                    ids == &before.shovelTargetIds ? after.shovelTargetIds : before.shovelTargetIds;
                if (!other.contains(id)) damage |= pieceArea(painter, geometry, formation, id);
            }
        }
    }
    const bool previewMoved =
        before.plantingPosition != after.plantingPosition ||
        before.plantingPreview.has_value() != after.plantingPreview.has_value() ||
        (before.plantingPreview && !(*before.plantingPreview == *after.plantingPreview)) ||
        !(before.plantingSupportPreviews == after.plantingSupportPreviews);
    if (previewMoved) {
        for (const BoardDamageState* state : {&before, &after}) {
            const BoardPainter preview(assets, formation,
                                       {.plantingPosition = state->plantingPosition,
                                        .plantingPreview = state->plantingPreview,
                                        .plantingSupportPreviews = state->plantingSupportPreviews});
            damage |= preview.previewBounds(geometry);
        }
    }
    if (before.shovelCursor != after.shovelCursor) {
        for (const std::optional<QPointF>& cursor : {before.shovelCursor, after.shovelCursor}) {
            if (cursor)
                damage |=
                    QRectF(*cursor, QSizeF(kShovelCursorSide, kShovelCursorSide)).adjusted(-1, -1, 1, 1);
        }
    }
    return damage.list;
}

}  // namespace nuv
