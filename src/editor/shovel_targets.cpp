#include "editor/shovel_targets.h"

#include "domain/object_filter.h"
#include "editor/board_geometry.h"

namespace nuv {
namespace {

bool coversColumn(const Piece& piece, int col) {
    return piece.col() <= col && col <= piece.col() + piece.width() - 1;
}

constexpr const char* kNotInside[] = {"pumpkin", "lily", "pot", "coffee"};

// A plant that a click through a pumpkin's opening may reach: not a shell, base or coffee bean.
bool reachableInside(const Piece& piece) {
    for (const char* type : kNotInside) {
        if (piece.type() == QLatin1String(type)) return false;
    }
    return piece.spec().isPlant();
}

std::optional<QString> smartTarget(const BoardGeometry& geometry, QPointF point) {
    const QList<Piece> hits = geometry.hitPieces(point);
    for (const Piece& piece : hits) {
        if (piece.type() == QLatin1String("pumpkin")) {
            const QRectF bounds = geometry.pieceBounds(piece);
            const double w = bounds.width();
            const double h = bounds.height();
            const double dx = (point.x() - (bounds.left() + w / 2)) / (0.33 * w);
            const double dy = (point.y() - (bounds.top() + 0.12 * h)) / (0.5 * h);
            if (dx * dx + dy * dy < 1) {
                for (const Piece& inner : hits) {
                    if (inner.row() == piece.row() && coversColumn(inner, piece.col()) &&
                        reachableInside(inner)) {
                        return inner.id();
                    }
                }
            }
        }
        if (geometry.spriteContains(piece, point)) return piece.id();
    }
    return std::nullopt;
}

}  // namespace

QStringList ShovelTargets::at(const Formation& formation, QPointF point, const QString& label,
                              OriginalAssets* assets) {
    const BoardGeometry geometry(formation, assets);
    QStringList result;
    if (label == QStringView(kSmart)) {
        if (const std::optional<QString> target = smartTarget(geometry, point)) result.append(*target);
    } else {
        const std::optional<BoardCell> cell = geometry.hit(point);
        if (!cell) return {};
        for (const Piece& piece : formation.objects()) {
            if (piece.row() == cell->row && coversColumn(piece, cell->col) &&
                ObjectFilter::matches(piece, label) && !result.contains(piece.id())) {
                result.append(piece.id());
            }
        }
    }
    const QList<Piece>& pieces = formation.objects();
    for (const Piece& pumpkin : pieces) {
        if (pumpkin.type() != QLatin1String("pumpkin") || !result.contains(pumpkin.id())) continue;
        for (const Piece& ladder : pieces) {
            if (ladder.type() == QLatin1String("ladder") && ladder.row() == pumpkin.row() &&
                ladder.col() == pumpkin.col() && !result.contains(ladder.id())) {
                result.append(ladder.id());
            }
        }
    }
    return result;
}

}  // namespace nuv
