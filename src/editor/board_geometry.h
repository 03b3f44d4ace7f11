#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSet>
#include <optional>

#include "domain/formation.h"
#include "domain/original_catalog.h"

namespace nuv {

class OriginalAssets;

// A cell of the board, (row, column) from 0 at the top left.
struct BoardCell {
    int row = 0;
    int col = 0;
    bool operator==(const BoardCell&) const = default;
};
inline size_t qHash(const BoardCell& cell, size_t seed = 0) { return qHashMulti(seed, cell.row, cell.col); }

// Maps the cells and pieces of one formation onto the 800 x 600 board units and back. Cheap to make;
// made anew for each paint or hit test. The cell measures need no artwork; the piece operations read
// the sprite manifest, kinds and hit masks of `assets` (without assets every piece is a token).
class BoardGeometry {
public:
    static constexpr double kBoardWidth = 800;
    static constexpr double kBoardHeight = 600;
    static constexpr int kColumns = 9;
    static constexpr double kCellWidth = 80;
    static constexpr double kLeft = 40;
    static constexpr double kTokenWidthPerUnit = 57.6;
    static constexpr double kSpriteOriginDrop = 37.5;

    explicit BoardGeometry(Formation formation, OriginalAssets* assets = nullptr);

    const Formation& document() const { return document_; }
    OriginalAssets* assets() const { return assets_; }
    // FormatError "未知地图：…" for an unknown map.
    const BoardMap& map() const;
    int rows() const { return map().rows; }
    double cellHeight() const;
    double boardTop() const;
    // Vertical offset at the horizontal cell position x (a column number, fractional for centres).
    double slope(double x) const;
    QPolygonF cellPolygon(int row, int col) const;
    QPainterPath cellPath(int row, int col) const;
    QPointF cellCenter(int row, int col) const;

    QPointF pieceCenter(const Piece& piece) const;
    QRectF pieceBounds(const Piece& piece) const;
    std::optional<BoardCell> hit(QPointF point) const;
    // The formation's pieces whose bounds contain the point, top-most first.
    QList<Piece> hitPieces(QPointF point) const;
    // Whether the point falls on an opaque pixel of the piece's sprite (a mask not loaded yet misses).
    bool spriteContains(const Piece& piece, QPointF point) const;

private:
    const QSet<BoardCell>& potCells() const;

    Formation document_;
    OriginalAssets* assets_;
    mutable std::optional<QSet<BoardCell>> potCells_;
};

// One fog tile to draw: rows 0..6, columns from 9 - fog columns to 9 (9 lies right of the board).
struct FogTile {
    int row = 0;
    int col = 0;
    int maskFrame = 0;   // frame 0..7 of the alpha mask strip
    int imageFrame = 0;  // frame 0..7 of the fog picture strip
    double alpha = 1.0;  // 0.6084 for the leftmost fog column
    bool operator==(const FogTile&) const = default;
};

class FogGeometry {
public:
    static constexpr double kEdgeAlpha = 0.6084;
    explicit FogGeometry(Formation formation) : document_(std::move(formation)) {}
    QList<FogTile> tiles() const;
    // Fog cells cleared by torches and planterns.
    QSet<BoardCell> cleared() const;

private:
    Formation document_;
};

}  // namespace nuv
