/*
 * Converts between rows and columns and board units, and works out which cells the fog covers.
 * Corners, centres and hit tests all build on the same three measures taken from the map (row
 * height, top edge and slope offset), so what is drawn and what is hit agree. The map is looked up
 * again by the formation's id on each use. For the fog, the cells lit by torches and planterns are
 * collected first, and a tile is then made for each fog cell left over.
 */
#include "editor/board_geometry.h"

#include <algorithm>

namespace nuv {

BoardGeometry::BoardGeometry(Formation formation, OriginalAssets* assets)
    : document_(std::move(formation)), assets_(assets) {}

const BoardMap& BoardGeometry::map() const { return BoardMap::byId(document_.mapId()); }

double BoardGeometry::cellHeight() const {
    const BoardMap& board = map();
    return board.isRoof || board.rows == 6 ? 85.0 : 100.0;
}

double BoardGeometry::boardTop() const {
    const BoardMap& board = map();
    if (board.rows == 6) return board.isRoof ? 10.0 : 80.0;
    return board.isRoof ? 70.0 : 72.5;
}

double BoardGeometry::slope(double x) const {
    const BoardMap& board = map();
    // The right edge of column 3 is x = 4 and so already raised by 20 while its left edge is not:
    // that column's cells are slanted, yet their centres, at x = 3.5, stay level.
    if (board.id == QLatin1String("highland")) return x >= 4 ? -20.0 : 0.0;
    // The drop shrinks by 20 per column and ends inside column 5: 110 at x = 0, 10 at x = 5, 0
    // from 5.5 on.
    if (board.isRoof) return x < 5.5 ? (5.5 - x) * 20.0 : 0.0;
    return 0.0;
}

QPolygonF BoardGeometry::cellPolygon(int row, int col) const {
    const double t = boardTop();
    const double h = cellHeight();
    const double left = kLeft + kCellWidth * col;
    const double right = kLeft + kCellWidth * (col + 1);
    const double sl = slope(col);
    const double sr = slope(col + 1);
    return QPolygonF({QPointF(left, t + h * row + sl), QPointF(right, t + h * row + sr),
                      QPointF(right, t + h * (row + 1) + sr), QPointF(left, t + h * (row + 1) + sl)});
}

QPainterPath BoardGeometry::cellPath(int row, int col) const {
    QPainterPath path;
    path.addPolygon(cellPolygon(row, col));
    path.closeSubpath();
    return path;
}

QPointF BoardGeometry::cellCenter(int row, int col) const {
    return QPointF(kCellWidth * (col + 0.5) + kLeft, boardTop() + (row + 0.5) * cellHeight() + slope(col + 0.5));
}

std::optional<BoardCell> BoardGeometry::hit(QPointF point) const {
    const int rowCount = rows();
    // Cells can be slanted, so the row can't be had by dividing y; each outline is tested and the
    // first match wins.
    for (int row = 0; row < rowCount; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            if (cellPolygon(row, col).containsPoint(point, Qt::OddEvenFill)) return BoardCell{row, col};
        }
    }
    return std::nullopt;
}

const QSet<BoardCell>& BoardGeometry::potCells() const {
    // Collected on the first call only; the formation held here is not changed afterwards.
    if (!potCells_) {
        QSet<BoardCell> cells;
        for (const Piece& piece : document_.objects()) {
            if (piece.type() == QLatin1String("pot")) cells.insert(BoardCell{piece.row(), piece.col()});
        }
        potCells_ = std::move(cells);
    }
    return *potCells_;
}

QSet<BoardCell> FogGeometry::cleared() const {
    QSet<BoardCell> cells;
    const int fog = document_.fogColumns();
    for (const Piece& piece : document_.objects()) {
        int reach = 0;
        int radius = 0;
        if (piece.type() == QLatin1String("torch")) {
            radius = 1;
            reach = 1;
        } else if (piece.type() == QLatin1String("plantern")) {
            radius = 2;
            reach = 3;
        } else {
            continue;
        }
        const int first = std::max(0, piece.row() - radius);
        const int last = std::min(9, piece.row() + radius);
        for (int row = first; row <= last; ++row) {
            // The outermost rows of a light reach one column less, but only where the board's top
            // or bottom did not cut them off. A plantern at row 2, column 4 clears columns 2..6 in
            // row 0 and 1..7 in row 1; at row 1, row 0 is no outermost row and gets the full
            // reach.
            const bool edge =
                (row == first && piece.row() - radius >= 0) || (row == last && piece.row() + radius < 10);
            const int spread = edge ? reach - 1 : reach;
            const int from = std::max({piece.col() - spread, 0, 9 - fog});
            const int to = std::min(piece.col() + spread, 9);
            for (int col = from; col <= to; ++col) {
                cells.insert(BoardCell{row, col});
                if (col == 8) cells.insert(BoardCell{row, 9});
            }
        }
    }
    return cells;
}

QList<FogTile> FogGeometry::tiles() const {
    QList<FogTile> tiles;
    if (document_.fogColumns() < 1) return tiles;
    const int n = std::clamp(document_.fogColumns(), 0, 10);
    const QSet<BoardCell> clear = cleared();
    // Column 9 is counted in, so 4 fog columns give columns 5..9. With 10 the range starts at -1,
    // a column cleared() never contains.
    for (int col = 9 - n; col <= 9; ++col) {
        for (int row = 0; row < 7; ++row) {
            if (clear.contains(BoardCell{row, col})) continue;
            // The C++ remainder of a negative column is negative; the frames must stay in 0..7.
            const int mask = ((31 * row + 17 * col) % 8 + 8) % 8;
            const int image = ((13 * row + 7 * col + 3) % 8 + 8) % 8;
            tiles.append(FogTile{row, col, mask, image, col == 9 - n ? kEdgeAlpha : 1.0});
        }
    }
    return tiles;
}

}  // namespace nuv
