#include "editor/shovel_targets.h"

#include "domain/object_filter.h"
#include "editor/board_geometry.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"

#include <algorithm>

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

// The back half of a shell that is drawn as its own sprite behind what the shell holds (a pumpkin's
// inner back, a scary pot's back), as the painter draws it; none when the artwork has no back.
std::optional<Piece> backOf(const BoardGeometry& geometry, const Piece& piece) {
    const QString name = spriteNameOf(piece.type());
    QString back;
    int layer = 0;
    if (name == QLatin1String("Pumpkin")) {
        back = QStringLiteral("Pumpkin_back"), layer = piece.layer() - 11;
    } else if (name == QLatin1String("ScaryPot")) {
        back = QStringLiteral("ScaryPot_back"), layer = piece.layer() - 1;
    } else {
        return std::nullopt;
    }
    if (geometry.assets() == nullptr || geometry.assets()->sprite(back) == nullptr) return std::nullopt;
    return BoardPainter::addon(piece, back, layer, 0);
}

// Whether `a` is drawn over `b` (the painter's order: row, then layer, then the column further left).
bool drawnOver(const Piece& a, const Piece& b) {
    if (a.row() != b.row()) return a.row() > b.row();
    if (a.layer() != b.layer()) return a.layer() > b.layer();
    return a.col() < b.col();
}

std::optional<QString> smartTarget(const BoardGeometry& geometry, QPointF point) {
    const QList<Piece> hits = geometry.hitPieces(point);
    // A shell's front is open at the top: where the front misses, its back (drawn behind the shell's
    // contents) may still be what the user sees at the point, unless a piece drawn over that back
    // is hit first. Backs wait here, top-most first, for their turn in the drawing order.
    struct Back {
        Piece sprite;
        QString owner;
    };
    QList<Back> backs;
    auto backHit = [&](const Piece* before) -> std::optional<QString> {
        while (!backs.isEmpty() && (before == nullptr || drawnOver(backs.first().sprite, *before))) {
            const Back back = backs.takeFirst();
            if (geometry.spriteContains(back.sprite, point)) return back.owner;
        }
        return std::nullopt;
    };
    for (const Piece& piece : hits) {
        if (const std::optional<QString> owner = backHit(&piece)) return owner;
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
        if (std::optional<Piece> back = backOf(geometry, piece)) {
            const auto at = std::find_if(backs.begin(), backs.end(),
                                         [&](const Back& other) { return drawnOver(*back, other.sprite); });
            backs.insert(at, Back{*back, piece.id()});
        }
    }
    return backHit(nullptr);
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
