#pragma once

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "domain/formation.h"
#include "editor/board_artwork.h"
#include "editor/board_draw_index.h"
#include "editor/board_geometry.h"
#include "editor/sprite_presentation.h"

namespace nuv {

class OriginalAssets;

// One planting animation in progress: `frame` 0..5 of the growth strip, `onWater` when the planted
// cell is water (the strip's lower row).
struct GrowthEffect {
    int row = 0;
    int col = 0;
    int frame = 0;
    bool onWater = false;
    bool operator==(const GrowthEffect&) const = default;
};

// The named parameters of a painter, fixed for its life. Use designated initialisers:
// `BoardPainter(assets, formation, {.helpers = false})`.
struct BoardPainterOptions {
    bool background = true;                        // scene fill, map layers, fallback cell colours
    QList<GrowthEffect> growthEffects = {};        // planting animations in progress
    bool helpers = true;                           // grid, labels, selection, shovel, hover, preview
    bool paintSunValue = true;                     // the editor's board shows the sun elsewhere
    std::optional<QPointF> plantingPosition = {};  // board units
    std::optional<Piece> plantingPreview = {};
    QList<Piece> plantingSupportPreviews = {};
    double resourceScale = 1.0;  // decode scale asked of the store for map layers and sprite frames
    QSet<BoardCell> selectedCells = {};
    QStringList shovelTargetIds = {};
    SpritePresentation* spritePresentation = nullptr;  // not owned; must outlive the paint
    std::optional<QString> stateHoverId = {};
    // Kept by a board view between its paints (not owned; must outlive the paint): the draw list and
    // its spatial index, so a clipped repaint draws only what reaches its clip.
    BoardDrawIndex* drawIndex = nullptr;
};

// Draws one formation as a picture of the lawn in the 800 x 600 board units, scaled to the target
// size. Immutable and cheap: made anew for every build of a board, it holds no caches of its own.
// Painting never waits: images that are not decoded yet are requested from the artwork store and
// left out of the frame; the store's revision signal (see `connectRepaint`) asks for the next paint.
// Sprites and map layers are drawn from pictures kept at the device pixels they cover (in the
// artwork's derived pictures), so a paint that repeats copies them 1:1 and scales nothing.
class BoardPainter {
  public:
    static constexpr int kSeedSlots = 10;

    // `artwork` (the engine's artwork store, or a snapshot of it off the GUI thread) must outlive
    // the painter.
    BoardPainter(BoardArtwork& artwork, Formation formation, BoardPainterOptions options = {});

    const Formation& formation() const { return formation_; }
    const BoardPainterOptions& options() const { return options_; }
    OriginalAssets& assets() const { return artwork_->manifests(); }
    BoardArtwork& artwork() const { return *artwork_; }

    // Draws the board scaled from 800 x 600 to `size`, starting at the canvas's current origin.
    void paint(QPainter& canvas, QSizeF size) const;
    // A new painter always repaints.
    bool shouldRepaint(const BoardPainter& old) const;
    // Calls `repaint` (in `context`'s thread, until `context` goes) whenever artwork arrives; the
    // connection is the caller's to keep or break.
    QMetaObject::Connection connectRepaint(const QObject* context, std::function<void()> repaint) const;

    // The seed slot rectangle of index 0..9 (ArgumentError naming "index" otherwise).
    static QRectF seedSlotBounds(int index);
    // A one-paragraph label, weight 600, at most 240 wide, centred on `centre`.
    static void label(QPainter& canvas, const QString& text, QPointF centre, double fontSize,
                      QColor colour = Qt::white);

    // --- pieces
    // Mowers, the formation's pieces and their companions in drawing order (reads the presentation).
    QList<Piece> drawList(const BoardGeometry& geometry) const;
    // The same before hover dimming and the shovel highlight, with each entry's owner and anchor.
    QList<DrawEntry> drawEntries(const BoardGeometry& geometry) const;
    // A kept draw list is patched rather than made anew when an edit changes at most this many
    // pieces.
    static constexpr int kMostPatchedPieces = 256;
    // Whether `edit` of the pieces moves pieces it does not name (their anchors depend on it).
    static bool movesOthers(const QList<Piece>& before, const QList<Piece>& after, const PieceEdit& edit);
    // Draws the piece's sprite with the origin at its anchor (scale and flips applied by the caller);
    // false when it has no sprite or none of its frames is decoded yet.
    bool sprite(QPainter& canvas, const Piece& piece) const;
    // The companion `type` of `piece` at `layer`; `noDiscoloration` drops the four colouring effects.
    static Piece addon(const Piece& piece, const QString& type, int layer, std::optional<int> frameRow = {},
                       bool noDiscoloration = false);
    static SpriteTint tintOf(const Piece& piece);
    // The piece with the companions drawn with it, in drawing-list order (before, piece, after).
    static QList<Piece> withCompanions(const Piece& piece);
    // The board area that drawing one draw-list entry (sprite with its drop shadow and shadow-style
    // copies, or token with halo, drop shadow and label) can touch.
    QRectF paintedBounds(const Piece& entry, const BoardGeometry& geometry) const;
    // Where a planting animation draws.
    static QRectF growthBounds(const GrowthEffect& effect, const BoardGeometry& geometry);
    // The same for the planting preview and its support previews at the pointer, with its cell.
    QRectF previewBounds(const BoardGeometry& geometry) const;
    // The placeholder colour of a piece without artwork.
    static QColor tokenColor(const Piece& piece);

  private:
    void paintScene(QPainter& canvas, const BoardGeometry& geometry) const;
    void paintSeedBank(QPainter& canvas) const;
    void paintTopBar(QPainter& canvas) const;
    void paintBrains(QPainter& canvas, const BoardGeometry& geometry) const;
    void paintPieces(QPainter& canvas, const BoardGeometry& geometry) const;
    void paintGrowth(QPainter& canvas, const BoardGeometry& geometry) const;
    void paintFog(QPainter& canvas) const;
    void paintBanner(QPainter& canvas) const;
    void paintPlantingPreview(QPainter& canvas, const BoardGeometry& geometry) const;
    void paintToken(QPainter& canvas, const Piece& piece, const BoardGeometry& geometry) const;
    struct PictureMemo;
    void paintEntry(QPainter& canvas, const Piece& piece, QPointF anchor, const BoardGeometry& geometry,
                    PictureMemo& memo) const;
    // Draws the piece's sprite from its picture at the device pixels it covers (made and kept when
    // missing); false when that cannot be done (frames missing, a rotated canvas), so the caller
    // draws it directly.
    bool spritePicture(QPainter& canvas, const Piece& piece, const QTransform& local,
                       PictureMemo& memo) const;
    Piece withPointerChanges(const DrawEntry& entry) const;
    // The entries of one of the formation's pieces (resolved by the presentation, with companions),
    // their anchors not yet set.
    void appendEntries(QList<DrawEntry>& list, const Piece& piece, int order,
                       SpritePresentation::Readiness& readiness) const;
    // The kept picture of a sprite at device pixels (made when missing) and its offset from the
    // origin's whole pixel; none while frames are missing.
    std::pair<std::optional<QImage>, QPoint> findPicture(const SpritePictureKey& key,
                                                         const QTransform& device, QPoint whole,
                                                         PictureMemo& memo) const;
    QList<Piece> mowers(const BoardGeometry& geometry) const;
    bool switchOn(const char16_t* key) const;

    BoardArtwork* artwork_;
    Formation formation_;
    BoardPainterOptions options_;
};

}  // namespace nuv
