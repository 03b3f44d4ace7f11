/*
 * Works out which rectangles of the board, in board units, need painting again after a change of
 * pointer state, a small edit of the pieces or a step of the planting animations. BoardPainter
 * supplies the extents, except for the fixed square of the shovel cursor. A change counts at its
 * old place, to be erased, and at its new one, to be drawn. An edit that reaches beyond its own
 * pieces yields nullopt, unlike an empty list, which means nothing to repaint.
 */
#include "editor/board_damage.h"

#include <algorithm>

#include "editor/board_painter.h"
#include "editor/original_assets.h"

namespace nuv {
namespace {

constexpr double kShovelCursorSide = 64;

// An id that matches no piece gives a null rectangle, which Areas in boardDamageAreas drops, so a
// hovered piece that has left the formation adds nothing.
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

// Everything but the pieces is the same.
bool samePicturedBesidesPieces(const Formation& a, const Formation& b) {
    return a.mapId() == b.mapId() && a.sunValue() == b.sunValue() && a.fogColumns() == b.fogColumns() &&
           a.seedSlots() == b.seedSlots() && a.imitaterSeedSlots() == b.imitaterSeedSlots() &&
           a.display() == b.display();
}

}  // namespace

std::optional<QList<QRectF>> boardEditAreas(OriginalAssets& assets, const Formation& before,
                                            const Formation& after) {
    if (!samePicturedBesidesPieces(before, after)) return std::nullopt;
    const QList<Piece>& was = before.objects();
    const QList<Piece>& is = after.objects();
    // Gives up once more than kMostPatchedPieces pieces were removed or added. The removed indices
    // point into `was`, the added ones into `is`.
    const std::optional<PieceEdit> edit = pieceEdit(was, is, BoardPainter::kMostPatchedPieces);
    if (!edit || BoardPainter::movesOthers(was, is, *edit)) return std::nullopt;
    // Torches and planterns clear the fog around them.
    auto lights = [](const Piece& piece) {
        return piece.type() == QLatin1String("torch") || piece.type() == QLatin1String("plantern");
    };
    // A piece that merely changed is in both lists, so altering a torch under fog counts just like
    // adding or removing one.
    if (after.fogColumns() > 0 &&
        (std::any_of(edit->removed.begin(), edit->removed.end(), [&](int i) { return lights(was[i]); }) ||
         std::any_of(edit->added.begin(), edit->added.end(), [&](int i) { return lights(is[i]); })))
        return std::nullopt;
    QList<QRectF> areas;
    auto add = [&](const Formation& formation, const std::vector<int>& indices) {
        if (indices.empty()) return;
        const BoardGeometry geometry(formation, &assets);
        const BoardPainter painter(assets, formation, {});
        // A piece whose new frame is still loading shows its old one (or nothing): the sprite's
        // extent is the same for every frame, and the frame's arrival repaints the whole board.
        for (const int i : indices) {
            QRectF area;
            for (const Piece& drawn : BoardPainter::withCompanions(formation.objects()[i]))
                area |= painter.paintedBounds(drawn, geometry);
            if (!area.isEmpty()) areas.append(area);
        }
    };
    // Each index list goes with the document it was numbered in; with the other one it would
    // measure different pieces or run past the end.
    add(before, edit->removed);
    add(after, edit->added);
    return areas;
}

// An effect found in only one list yields its bounds, widened by one unit on each side. The same
// effects in another order get past the equality test but still yield nothing, because membership
// decides.
QList<QRectF> growthDamageAreas(const Formation& formation, const QList<GrowthEffect>& before,
                                const QList<GrowthEffect>& after) {
    QList<QRectF> areas;
    if (before == after) return areas;
    const BoardGeometry geometry(formation);
    for (const QList<GrowthEffect>* list : {&before, &after}) {
        const QList<GrowthEffect>& other = list == &before ? after : before;
        for (const GrowthEffect& effect : *list) {
            if (!other.contains(effect))
                areas.append(BoardPainter::growthBounds(effect, geometry).adjusted(-1, -1, 1, 1));
        }
    }
    return areas;
}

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
                // Only targets gained or lost count: going from {a, b} to {b, c} adds the areas of
                // a and c, while b stays as it is.
                const QStringList& other =
                    ids == &before.shovelTargetIds ? after.shovelTargetIds : before.shovelTargetIds;
                if (!other.contains(id)) damage |= pieceArea(painter, geometry, formation, id);
            }
        }
    }
    // The previews are dereferenced only when the earlier state has one; the has_value test before
    // it has then shown that the later state has one too.
    const bool previewMoved =
        before.plantingPosition != after.plantingPosition ||
        before.plantingPreview.has_value() != after.plantingPreview.has_value() ||
        (before.plantingPreview && !(*before.plantingPreview == *after.plantingPreview)) ||
        !(before.plantingSupportPreviews == after.plantingSupportPreviews);
    if (previewMoved) {
        for (const BoardDamageState* state : {&before, &after}) {
            // Each state gets a painter of its own, because the shared painter above was built
            // without a preview to measure.
            const BoardPainter preview(assets, formation,
                                       {.plantingPosition = state->plantingPosition,
                                        .plantingPreview = state->plantingPreview,
                                        .plantingSupportPreviews = state->plantingSupportPreviews});
            damage |= preview.previewBounds(geometry);
        }
    }
    if (before.shovelCursor != after.shovelCursor) {
        for (const std::optional<QPointF>& cursor : {before.shovelCursor, after.shovelCursor}) {
            // The cursor point is the top left corner: at (100, 50) the area runs from (99, 49) to
            // (165, 115).
            if (cursor)
                damage |=
                    QRectF(*cursor, QSizeF(kShovelCursorSide, kShovelCursorSide)).adjusted(-1, -1, 1, 1);
        }
    }
    return damage.list;
}

}  // namespace nuv
