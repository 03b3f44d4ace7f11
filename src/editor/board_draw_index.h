#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "domain/formation.h"
#include "editor/sprite_picture.h"

namespace nuv {

class SpritePresentation;

// One entry of a board's draw list: a piece, a companion or a mower, as the painter draws it before
// the pointer's changes (hover dimming, shovel highlight) are applied.
struct DrawEntry {
    Piece piece;
    QString ownerId;  // the formation's piece it belongs to; empty for mowers
    QPointF anchor;   // board units
    QRectF bounds;    // what drawing it can touch, board units; empty until indexed
    int order = -1;   // its owner's index among the formation's pieces; -1 for mowers
    int part = 0;     // its place among its owner's companions; a mower's row
};

// Drawing order: by row, then layer; among pieces of one row and layer, those further right go
// first so that a piece further left covers them; then in the formation's order.
bool drawsBefore(const DrawEntry& a, const DrawEntry& b);

// The pieces that differ between two lists of a formation's pieces, where the pieces kept are in
// the same order in both (an edit changes, adds or removes a few pieces): indices ascending.
struct PieceEdit {
    std::vector<int> removed;  // into the list before: pieces gone or changed
    std::vector<int> added;    // into the list after: pieces new or changed
    // For each piece of the list before, its index in the list after (-1: gone); empty when the
    // lists are the same.
    std::vector<int> moved;
};
// Found from both ends and then by one walk over the rest, so pieces taken out anywhere and pieces
// put in at one place are found as such. None when more than `most` pieces of either list differ.
std::optional<PieceEdit> pieceEdit(const QList<Piece>& before, const QList<Piece>& after, int most);

// A board's draw list in drawing order with a grid over the board, so that a clipped repaint finds
// the entries reaching its clip without testing every one. Kept by a board view between its paints
// (pass it as the painter's `drawIndex`); the painter rebuilds it when what the list is made of
// changes: its map or mowers, the artwork (its revision), the decode scale, the sprite presentation
// or many of the formation's pieces. An edit of a few pieces (a drag) patches it in place.
class BoardDrawIndex {
  public:
    static constexpr double kCell = 50;  // board units

    const QList<DrawEntry>& entries() const { return entries_; }
    // Indices of the entries whose bounds reach `area`, ascending (drawing order). Only once the
    // bounds are indexed.
    std::vector<int> reaching(const QRectF& area) const;
    bool indexed() const { return indexed_; }
    // Works out every entry's bounds and the grid over them; a board that only ever repaints whole
    // (while a piece is dragged, say) never needs them.
    void index(const std::function<QRectF(const DrawEntry&)>& boundsOf);

    // --- for the painter
    struct Source {
        QList<Piece> objects;  // held, so that the same list object is never taken for another
        QString mapId;
        bool mowers = false;
        int revision = 0;
        double resourceScale = 1;
        const SpritePresentation* presentation = nullptr;
        bool sameAs(const Source& other) const;
    };
    bool holds(const Source& source) const { return built_ && source_.sameAs(source); }
    // Whether `source` differs from the one the list was made of in its pieces only.
    bool sameBesidesPieces(const Source& source) const;
    const QList<Piece>& pieces() const { return source_.objects; }
    void rebuild(Source source, QList<DrawEntry> entries);
    // Brings the list to `source` after `edit` of its pieces: the entries of the pieces removed go,
    // `added` (the entries of the edit's added pieces, their order set) come in at their place in
    // drawing order, and the grid follows. Only when `sameBesidesPieces(source)`.
    void patch(Source source, const PieceEdit& edit, QList<DrawEntry> added,
               const std::function<QRectF(const DrawEntry&)>& boundsOf);
    int builds() const { return builds_; }
    int patches() const { return patches_; }
    // The cache keys of the sprite pictures this board has drawn (forgotten with every rebuild, when
    // frames or greys may have come or gone).
    std::unordered_map<SpritePictureKey, QString, SpritePictureKeyHash>& pictureNames() {
        return pictureNames_;
    }

  private:
    int cellIndex(int column, int row) const { return row * columns_ + column; }
    // Lays the grid over the entries' bounds.
    void grid();

    Source source_;
    bool built_ = false;
    bool indexed_ = false;
    int builds_ = 0;
    int patches_ = 0;
    QList<DrawEntry> entries_;
    int columns_ = 0, rows_ = 0;
    QRectF area_;                          // the grid's extent: the board and what hangs over it
    std::vector<std::vector<int>> cells_;  // entry indices by grid cell, ascending
    std::unordered_map<SpritePictureKey, QString, SpritePictureKeyHash> pictureNames_;
};

}  // namespace nuv
