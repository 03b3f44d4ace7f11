// The piece side of BoardGeometry: anchors, bounds and sprite hits read the artwork store.
#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/board_geometry.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"

namespace nuv {
namespace {

// Null both without a store and for a name the store does not list, so callers need one test to
// fall back to the token.
const SpriteEntry* spriteEntryOf(const OriginalAssets* assets, const QString& spriteName) {
    if (assets == nullptr) return nullptr;
    const SpriteEntry* entry = assets->sprite(spriteName);
    return entry ? &entry->checked() : nullptr;
}

}  // namespace

// The anchor is the point a piece is scaled and mirrored about. Bounds and sprite hits both start
// from it, so a change here moves them together.
QPointF BoardGeometry::pieceCenter(const Piece& piece) const {
    const QString name = spriteNameOf(piece.type());
    const SpriteEntry* entry = spriteEntryOf(assets_, name);
    // Without assets the kind is empty, so neither the pot lift nor the zombie lift applies to
    // tokens drawn for want of a store.
    const QString kind = assets_ ? assets_->kind(name) : QString();
    QPointF lift(0, 0);
    if ((kind == QLatin1String("Plant") || kind == QLatin1String("Shell")) &&
        potCells().contains(BoardCell{piece.row(), piece.col()})) {
        lift = QPointF(0, -5);
    }
    // A token is centred over all the cells it spans: with width 2 at column 3 its x is halfway
    // between 320 and 400, that is 360. Averaging the two centres also averages their slope.
    if (entry == nullptr) {
        const int width = ObjectSpec::byId(piece.type()).width;
        const QPointF a = cellCenter(piece.row(), piece.col());
        const QPointF b = cellCenter(piece.row(), piece.col() + width - 1);
        return (a + b) / 2 + lift;
    }
    double zombieLift = 0;
    // Zombies stand higher on the sloping columns 0..4 of a roof than anywhere else.
    if (kind == QLatin1String("Zombies")) zombieLift = map().isRoof && piece.col() < 5 ? 40 : 30;
    const QPointF base = cellCenter(piece.row(), piece.col()) - QPointF(0, zombieLift);
    if (const std::optional<double> pixelX = piece.websitePixelX()) {
        const std::optional<double> pixelY = piece.websitePixelY();
        // The stored y is turned into an anchor such that, upright and at scale 1, the origin
        // terms in pieceBounds cancel and a part lands at pixelY plus its own y. With pixelY 200
        // and py 40 the anchor is 202.5. When only x is stored, y stays that of the cell.
        const double y = pixelY ? *pixelY + entry->py - kSpriteOriginDrop : base.y();
        return QPointF(*pixelX, y) + lift;
    }
    return base + lift;
}

QRectF BoardGeometry::pieceBounds(const Piece& piece) const {
    const QPointF anchor = pieceCenter(piece);
    const SpriteEntry* entry = spriteEntryOf(assets_, spriteNameOf(piece.type()));
    const double scale = piece.scale();
    if (entry != nullptr) {
        bool any = false;
        double left = 0, top = 0, right = 0, bottom = 0;
        for (const SpritePart& part : entry->images) {
            // Shadows count neither for the bounds nor for sprite hits.
            if (part.isShadow()) continue;
            const double x0 = part.x - entry->px;
            const double y0 = part.y - entry->py + kSpriteOriginDrop;
            // Mirroring about the anchor swaps and negates the edges: a part from -20 to 30 comes
            // to lie from -30 to 20.
            double l = piece.flipped() ? -x0 - part.w : x0;
            double r = piece.flipped() ? -x0 : x0 + part.w;
            double t = piece.flippedVertical() ? -y0 - part.h : y0;
            double b = piece.flippedVertical() ? -y0 : y0 + part.h;
            l *= scale;
            r *= scale;
            t *= scale;
            b *= scale;
            if (!any) {
                left = std::min(l, r), right = std::max(l, r), top = std::min(t, b), bottom = std::max(t, b);
                any = true;
            } else {
                left = std::min({left, l, r});
                right = std::max({right, l, r});
                top = std::min({top, t, b});
                bottom = std::max({bottom, t, b});
            }
        }
        // An entry with nothing but shadows has no extent of its own and falls through to the
        // token's bounds.
        if (any) return QRectF(QPointF(left, top), QPointF(right, bottom)).translated(anchor);
    }
    const double h = cellHeight();
    const bool raised = piece.layer() > 0;
    // Pieces on layer 0 or below get a flat strip under the anchor, the others a taller box
    // centred on it. With a cell height of 100 at scale 1 the strip runs from 13 to 37 below the
    // anchor.
    double drop = raised ? 0.0 : h * 0.25 * scale;
    if (piece.flippedVertical()) drop = -drop;
    const double width = ObjectSpec::byId(piece.type()).width * kTokenWidthPerUnit * scale;
    const double height = h * (raised ? 0.68 : 0.24) * scale;
    const QPointF centre = anchor + QPointF(0, drop);
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

bool BoardGeometry::spriteContains(const Piece& piece, QPointF point) const {
    if (piece.opacity() <= 0) return false;
    const SpriteEntry* entry = spriteEntryOf(assets_, spriteNameOf(piece.type()));
    if (entry == nullptr) return pieceBounds(piece).contains(point);
    const QPointF anchor = pieceCenter(piece);
    const double sx = piece.flipped() ? -piece.scale() : piece.scale();
    const double sy = piece.flippedVertical() ? -piece.scale() : piece.scale();
    // The point is divided by both factors next, so a piece scaled to nothing has to leave here.
    if (sx == 0 || sy == 0) return false;
    // Undoes the placement instead of transforming each part: the point is brought into the
    // sprite's own unscaled coordinates, where a negative factor takes back the mirroring.
    const double lx = (point.x() - anchor.x()) / sx;
    const double ly = (point.y() - anchor.y()) / sy - kSpriteOriginDrop;
    for (const SpritePart& part : entry->images) {
        if (part.isShadow()) continue;
        const double x0 = part.x - entry->px;
        const double y0 = part.y - entry->py;
        // The right and bottom edges are excluded, which keeps the mask pixel below rw and rh and
        // also keeps a part of zero width or height from reaching the divisions.
        if (lx >= x0 && lx < x0 + part.w && ly >= y0 && ly < y0 + part.h) {
            // Part units are converted to mask pixels: with w = 50 and rw = 100, an offset of 12.3
            // gives pixel 24.
            const int mx = static_cast<int>(std::floor((lx - x0) * part.rw / part.w));
            const int my = static_cast<int>(std::floor((ly - y0) * part.rh / part.h));
            if (assets_->frameOpaqueAt(part, piece.frameRow(), piece.frameCol(), mx, my)) return true;
        }
    }
    return false;
}

QList<Piece> BoardGeometry::hitPieces(QPointF point) const {
    struct Hit {
        qsizetype index;
        const Piece* piece;
    };
    std::vector<Hit> hits;
    const QList<Piece>& pieces = document_.objects();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QRectF bounds = pieceBounds(pieces[i]);
        if (point.x() >= bounds.left() && point.x() < bounds.right() && point.y() >= bounds.top() &&
            point.y() < bounds.bottom()) {
            hits.push_back({i, &pieces[i]});
        }
    }
    // The reverse of the drawing order: lower rows, higher layers, columns further left, then
    // later pieces come first. The index settles ties, since std::sort does not keep equal
    // elements in order.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.piece->row() != b.piece->row()) return a.piece->row() > b.piece->row();
        if (a.piece->layer() != b.piece->layer()) return a.piece->layer() > b.piece->layer();
        if (a.piece->col() != b.piece->col()) return a.piece->col() < b.piece->col();
        return a.index > b.index;
    });
    QList<Piece> result;
    result.reserve(static_cast<qsizetype>(hits.size()));
    for (const Hit& hit : hits) result.append(*hit.piece);
    return result;
}

}  // namespace nuv
