// The piece half of the painter: the draw list (mowers, pieces, companions), sprites with their
// effects, and the tokens that stand in for pieces whose artwork is missing or still loading.
#include <QPaintDevice>
#include <QPainterPath>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/website_codec.h"
#include "editor/board_draw_index.h"
#include "editor/board_painter.h"
#include "editor/device_picture.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"
#include "editor/sprite_picture.h"
#include "editor/sprite_presentation.h"

namespace nuv {
namespace {

// paintPieces() also puts the state of this switch into the index's source, so a kept draw list is
// tied to the same switch that decides whether mowers() returns anything.
constexpr char16_t kSwitchMowers[] = u"小推车";

constexpr QRgb kMixGrey = 0xFF9E9E9E;
constexpr QRgb kMixLightBlue = 0xFF40C4FF;
constexpr QRgb kMixPurple = 0xFFE040FB;
constexpr QRgb kAsh = 0xFF494846;
constexpr QRgb kHalo = 0xB3FFEB3B;   // alpha 179
constexpr QRgb kShade = 0x61000000;  // alpha 97: drop shadow and outline
constexpr QRgb kTokenLabel = 0xFF182619;

constexpr double kHoverDimming = 0.55;
// Competes with the layers of the pieces in the same row, since the drawing order compares layers
// directly after rows.
constexpr int kMowerLayer = 45;
constexpr double kRoofMowerDrop = 20;

// Straight interpolation of each channel, alpha included; `t` is expected within 0..1. A red of 0
// mixed 0.8 of the way towards 158 ends at about 126.
QColor mixed(QColor from, QColor to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Works on its own copy of the list, so the piece's effects stay as they are; repeated names are
// removed at each occurrence and the others keep their order.
QStringList withoutEffects(QStringList effects, std::initializer_list<const char16_t*> removed) {
    for (const char16_t* name : removed) effects.removeAll(QString::fromUtf16(name));
    return effects;
}

}  // namespace

// The factors build on one another, so the order of the steps matters. A frozen and charmed piece
// gets red 0.5, green 0.5 * 0.5 = 0.25 and blue 2 * 1.5 = 3; a highlight on top makes that 0.75,
// 0.375 and 4.5.
SpriteTint BoardPainter::tintOf(const Piece& piece) {
    SpriteTint tint;
    tint.translucent = piece.opacity() < 1;
    tint.shadow = piece.hasEffect(kEffectShadow) || piece.hasEffect(kEffectIAmZombie);
    tint.ash = piece.hasEffect(kEffectAsh);
    const bool frozen = piece.hasEffect(kEffectFrozen);
    const bool charmed = piece.hasEffect(kEffectCharmed);
    const bool highlight = piece.hasEffect(kEffectHighlight);
    // Ash and shadow count as tinted even where the colour factors alone would not tell, because
    // both need the composed picture rather than the plain frames.
    tint.tinted = tint.ash || frozen || charmed || highlight || tint.shadow;
    // Frozen assigns its factors while the effects after it multiply, so it has to stay first;
    // placed later it would wipe out what charmed or highlight had set.
    if (frozen) tint.red = 0.5, tint.green = 0.5, tint.blue = 2;
    if (charmed) tint.green *= 0.5, tint.blue *= 1.5;
    if (highlight) tint.red *= 1.5, tint.green *= 1.5, tint.blue *= 1.5;
    if (tint.shadow) tint.red *= 0.95, tint.green *= 0.75, tint.blue *= 0.6;
    return tint;
}

QColor BoardPainter::tokenColor(const Piece& piece) {
    QColor colour = QColor::fromRgba(piece.spec().color);
    if (piece.hasEffect(kEffectImitater)) colour = mixed(colour, QColor::fromRgba(kMixGrey), 0.8);
    if (piece.hasEffect(kEffectFrozen)) colour = mixed(colour, QColor::fromRgba(kMixLightBlue), 0.65);
    if (piece.hasEffect(kEffectCharmed)) colour = mixed(colour, QColor::fromRgba(kMixPurple), 0.65);
    if (piece.hasEffect(kEffectAsh)) colour = QColor::fromRgba(kAsh);
    if (piece.opacity() < 1) colour.setAlpha(std::clamp(int(std::lround(piece.opacity() * 255)), 0, 255));
    return colour;
}

// The companion's id is the piece's id, a colon and the companion's type, so piece `p1` yields
// `p1:Pumpkin_back`. Position, scale, flips, opacity and website fields are taken over, which
// keeps both parts together; without a `frameRow` the piece's own row is used.
Piece BoardPainter::addon(const Piece& piece, const QString& type, int layer, std::optional<int> frameRow,
                          bool noDiscoloration) {
    QStringList effects = piece.effects();
    if (noDiscoloration)
        effects = withoutEffects(effects, {kEffectImitater, kEffectAsh, kEffectFrozen, kEffectCharmed});
    // Both the effect list and its website encoding come from the same filtered `effects`, so a
    // dropped colouring effect cannot return through the encoded form.
    return Piece(PieceArgs{.id = piece.id() + QChar(u':') + type,
                           .type = type,
                           .row = piece.row(),
                           .col = piece.col(),
                           .layer = layer,
                           .scale = piece.scale(),
                           .opacity = piece.opacity(),
                           .frameRow = frameRow.value_or(piece.frameRow()),
                           .frameCol = piece.frameCol(),
                           .websiteEffects = Piece::encodeWebsiteEffects(Piece::normalizeEffects(effects)),
                           .websiteFields = piece.websiteFields(),
                           .flipped = piece.flipped(),
                           .flippedVertical = piece.flippedVertical(),
                           .effects = effects});
}

// Builds the mowers afresh as ordinary pieces, one per row from the top, so they share the sorting
// and drawing of the formation's pieces. The list is empty while the display switch is off.
QList<Piece> BoardPainter::mowers(const BoardGeometry& geometry) const {
    QList<Piece> mowers;
    if (!formation_.display().isOn(QString::fromUtf16(kSwitchMowers))) return mowers;
    const BoardMap& map = geometry.map();
    for (int row = 0; row < geometry.rows(); ++row) {
        // The roof is tested first, so on a roof map the water test is not even made.
        const QString type = map.isRoof            ? QStringLiteral("Roofcleaner")
                             : map.isWaterRow(row) ? QStringLiteral("Poolcleaner")
                                                   : QStringLiteral("Lawnmower");
        const SpriteEntry* entry = artwork_->manifests().sprite(type);
        // A mower has no token to fall back on, so a row whose sprite is not in the manifest
        // simply goes without one.
        if (entry == nullptr) continue;
        // Through the web designer position rule this anchors the mower at x 15 on the row's centre.
        const double y = geometry.cellCenter(row, 0).y() + BoardGeometry::kSpriteOriginDrop +
                         (map.isRoof ? kRoofMowerDrop : 0) - entry->checked().py;
        // Field 1 is the row counted from one ("1" for row 0), field 8 the x of 15 and field 9 the
        // y worked out above. The position in the list is what gives a value its meaning, so
        // entries must not be inserted or dropped.
        const QStringList fields{QStringLiteral("0"), QString::number(row + 1), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("0"),      QStringLiteral("0"),
                                 QStringLiteral("1"), QStringLiteral("0"),      QStringLiteral("15"),
                                 formatWebsiteReal(y)};
        // The row makes the id unique among the mowers. drawEntries() still lists them with an
        // empty owner, which is what keeps hover and shovel away from them.
        mowers.append(Piece(PieceArgs{.id = QStringLiteral("decoration:mower:%1").arg(row),
                                      .type = type,
                                      .row = row,
                                      .col = 0,
                                      .layer = kMowerLayer,
                                      .websiteFields = fields}));
    }
    return mowers;
}

// Companions are chosen by sprite name, so types that share a name share companions. The layer
// offsets do the real work after sorting: a pumpkin at layer 30 has its back at 19, so pieces of
// that cell on layers 20 to 29 are drawn between the two halves. The order returned here only
// settles ties.
QList<Piece> BoardPainter::withCompanions(const Piece& piece) {
    const QString name = spriteNameOf(piece.type());
    // The back halves are pinned to frame row 0, whatever row the front shows, while the frame
    // column still follows the piece.
    if (name == QLatin1String("Pumpkin"))
        return {addon(piece, QStringLiteral("Pumpkin_back"), piece.layer() - 11, 0), piece};
    if (name == QLatin1String("ScaryPot"))
        return {addon(piece, QStringLiteral("ScaryPot_back"), piece.layer() - 1, 0), piece};
    // The puff lies 40 layers above its plant and leaves out the colouring effects, so a frozen or
    // ash plant keeps a puff in its usual colours.
    if (name == QLatin1String("Gloomshroom"))
        return {piece, addon(piece, QStringLiteral("GloomPuff"), piece.layer() + 40, std::nullopt, true)};
    return {piece};
}

// Decides whether a kept draw list may be patched: patching sets anchors for the added entries
// alone, so an edit that shifts other pieces needs a rebuild. Indices in `removed` count in
// `before`, those in `added` count in `after`; swapping the lists would test the wrong pieces or
// run past the end.
bool BoardPainter::movesOthers(const QList<Piece>& before, const QList<Piece>& after, const PieceEdit& edit) {
    // A pot lifts the plants in its cell.
    auto pot = [](const Piece& piece) { return piece.type() == QLatin1String("pot"); };
    return std::any_of(edit.removed.begin(), edit.removed.end(), [&](int i) { return pot(before[i]); }) ||
           std::any_of(edit.added.begin(), edit.added.end(), [&](int i) { return pot(after[i]); });
}

// Follows the choices of paintEntry(): sprite if at least one frame is held, otherwise token and
// label. A clipped repaint skips what this area does not reach, so an area that is too small
// leaves stale or missing pixels; whatever is drawn further out must be added here too.
QRectF BoardPainter::paintedBounds(const Piece& entry, const BoardGeometry& geometry) const {
    const QPointF anchor = geometry.pieceCenter(entry);
    // A flip is a negative scale about the anchor. mapRect() returns an upright rectangle for it
    // as well, so the area needs no special case.
    const double sx = entry.flipped() ? -entry.scale() : entry.scale();
    const double sy = entry.flippedVertical() ? -entry.scale() : entry.scale();
    const QTransform local = QTransform::fromTranslate(anchor.x(), anchor.y()).scale(sx, sy);
    QRectF area;
    OriginalAssets& manifests = artwork_->manifests();
    const SpriteEntry* found = manifests.sprite(spriteNameOf(entry.type()));
    bool sprite = false;
    if (found != nullptr && found->malformed.isEmpty() && !found->images.isEmpty()) {
        QRectF extent;
        // The loop does not stop at the first held frame, because `extent` has to take in the
        // parts still loading as well.
        for (const SpritePart& part : found->images) {
            extent |= partRect(*found, part);
            const QString path = manifests.spriteFramePath(part, entry.frameRow(), entry.frameCol());
            sprite = sprite || artwork_->holdsImage(OriginalAssets::imageKey(path, options_.resourceScale));
        }
        // The margin is added before the piece's scale is applied, so it grows with the piece, and
        // it is equal on each side, so it also holds for flipped pieces.
        extent = extent.adjusted(-kSpriteShadowMargin, -kSpriteShadowMargin, kSpriteShadowMargin,
                                 kSpriteShadowMargin);
        area = local.mapRect(extent.translated(0, BoardGeometry::kSpriteOriginDrop));
    }
    if (!sprite && ObjectSpec::contains(entry.type())) {
        // Token (halo 8 around, drop shadow 6 right and 8 down) and its label, at most 240 wide.
        const ObjectSpec& spec = ObjectSpec::byId(entry.type());
        // The same measures as in paintToken(); change them together. With a cell height of 100, a
        // raised token is 68 high and centred on the anchor, while one at layer 0 or below is 24
        // high and centred 25 lower, covering 13 to 37.
        const bool raised = entry.layer() > 0;
        const double w = spec.width * BoardGeometry::kTokenWidthPerUnit;
        const double h = geometry.cellHeight() * (raised ? 0.68 : 0.24);
        const double d = raised ? 0 : geometry.cellHeight() * 0.25;
        // On the right and below, the halo's 8 and the shadow's offset of 6 and 8 are added up,
        // giving 14 and 16.
        area |= local.mapRect(QRectF(-w / 2, d - h / 2, w, h).adjusted(-8, -8, 14, 16));
        // The label area bypasses `local`, since paintEntry() draws the label after undoing the
        // piece's scale and flips.
        area |= QRectF(anchor.x() - 120, anchor.y() + d - 40, 240, 80);
    }
    return area.adjusted(-2, -2, 2, 2);  // antialiased edges
}

// Empty unless helpers are on and both a preview and a pointer position are given. Otherwise it
// joins the target cell, the supports at their own anchors and the preview with its companions at
// the pointer.
QRectF BoardPainter::previewBounds(const BoardGeometry& geometry) const {
    if (!options_.helpers || !options_.plantingPreview || !options_.plantingPosition) return {};
    const Piece& preview = *options_.plantingPreview;
    QRectF area = geometry.cellPath(preview.row(), preview.col()).boundingRect();
    for (const Piece& support : options_.plantingSupportPreviews) area |= paintedBounds(support, geometry);
    // The preview itself hangs at the pointer rather than at its cell's anchor.
    const QPointF shift = *options_.plantingPosition - geometry.pieceCenter(preview);
    for (const Piece& part : withCompanions(preview)) {
        // Taking `own` off again puts a companion's anchor on the pointer too, even if its own
        // anchor differs. With the pointer at x 300, the preview's anchor at 100 and the
        // companion's at 110, the shift is 200 - 10 = 190 and 110 + 190 = 300.
        const QPointF own = geometry.pieceCenter(part) - geometry.pieceCenter(preview);
        area |= paintedBounds(part, geometry).translated(shift - own);
    }
    return area.adjusted(-2, -2, 2, 2);
}

// A piece the presentation resolves to nothing adds no entry. Entries carry the id of the
// formation's piece, not of the resolved one, so shovel and hover ids match for its companions as
// well. The caller must set the anchors before the entries are drawn.
void BoardPainter::appendEntries(QList<DrawEntry>& list, const Piece& piece, int order,
                                 SpritePresentation::Readiness& readiness) const {
    std::optional<Piece> resolved = options_.spritePresentation != nullptr
                                        ? options_.spritePresentation->resolve(piece, readiness)
                                        : piece;
    if (!resolved) return;
    int part = 0;
    for (Piece& drawn : withCompanions(*resolved))
        list.append(DrawEntry{std::move(drawn), piece.id(), {}, {}, order, part++});
}

// Lists the mowers first with order -1, then the pieces in formation order, and sorts the lot. One
// `readiness` is shared by the whole pass.
QList<DrawEntry> BoardPainter::drawEntries(const BoardGeometry& geometry) const {
    QList<DrawEntry> unsorted;
    unsorted.reserve(formation_.objects().size() + 8);
    int row = 0;
    for (Piece& mower : mowers(geometry))
        unsorted.append(DrawEntry{std::move(mower), QString(), {}, {}, -1, row++});
    SpritePresentation::Readiness readiness;
    const QList<Piece>& objects = formation_.objects();
    for (int i = 0; i < objects.size(); ++i) appendEntries(unsorted, objects[i], i, readiness);
    // The order is found on small keys, then the entries are moved once.
    struct Order {
        int row, layer, col, at;
    };
    std::vector<Order> order;
    order.reserve(std::size_t(unsorted.size()));
    for (int i = 0; i < unsorted.size(); ++i) {
        const Piece& p = unsorted[i].piece;
        order.push_back(Order{p.row(), p.layer(), p.col(), i});
    }
    // The same order as `drawsBefore`: the entries were listed by their owner's order and part.
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        if (a.row != b.row) return a.row < b.row;
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.col != b.col) return a.col > b.col;
        return a.at < b.at;
    });
    QList<DrawEntry> list;
    list.reserve(unsorted.size());
    for (const Order& o : order) {
        // Each index occurs once in `order`, so no entry is moved from twice. The anchor is read
        // from the entry in its new place, as the old one has been emptied by the move.
        list.append(std::move(unsorted[o.at]));
        list.back().anchor = geometry.pieceCenter(list.back().piece);
    }
    return list;
}

// Mowers have an empty owner and pass through unchanged. Shovel and hover can both apply to one
// piece, and since the owner's id is compared, its companions change along with it.
Piece BoardPainter::withPointerChanges(const DrawEntry& entry) const {
    if (!options_.helpers || entry.ownerId.isEmpty()) return entry.piece;
    Piece shown = entry.piece;
    if (!options_.shovelTargetIds.isEmpty() && options_.shovelTargetIds.contains(entry.ownerId)) {
        shown = shown.copy({.effects = shown.effects() + QStringList{QString::fromUtf16(kEffectHighlight)},
                            .opacity = shown.opacity()});
    }
    // An unset hover id compares unequal to any string, so no separate test is needed.
    if (options_.stateHoverId == entry.ownerId)
        shown = shown.copy({.opacity = shown.opacity() * kHoverDimming});
    return shown;
}

// The pointer changes come after sorting, so highlighting or dimming a piece cannot alter the
// drawing order.
QList<Piece> BoardPainter::drawList(const BoardGeometry& geometry) const {
    QList<Piece> list;
    for (const DrawEntry& entry : drawEntries(geometry)) list.append(withPointerChanges(entry));
    return list;
}

// What one paint of the pieces keeps: the sprite pictures it has looked up (so that the many pieces
// sharing an appearance and a place within the pixel grid look theirs up once), where they sit
// relative to their piece's whole device pixel, and the canvas state for drawing them 1:1.
struct BoardPainter::PictureMemo {
    // The picture (none: drawn directly) and its offset from the origin's whole device pixel.
    using Found = std::pair<std::optional<QImage>, QPoint>;
    // Failures are remembered too: an entry without a picture sends later pieces with the same key
    // straight to direct drawing, without another search in this paint.
    std::unordered_map<SpritePictureKey, Found, SpritePictureKeyHash> pictures;
    // The cache keys kept by the board view between paints, when it keeps a draw index.
    std::unordered_map<SpritePictureKey, QString, SpritePictureKeyHash>* names = nullptr;
    // The canvas's transform as paintPieces() found it, put back by toBoard().
    QTransform boardWorld;
    QTransform boardDevice;  // board units to device pixels, whatever the canvas is set to meanwhile
    // Undoes the device pixel ratio, so that whole coordinates fall on whole device pixels.
    QTransform pixelWorld;
    // The canvas's opacity when the paint began. `currentOpacity` is the factor now applied on top
    // of it, so their product is what the canvas holds.
    double opacity = 1;
    bool inPixels = false;
    double currentOpacity = 1;

    // Touches the canvas only where its state differs, so a run of plain sprites changes nothing
    // between images. The opacity is computed from the starting value each time: from 0.5, a piece
    // at 0.55 is drawn at 0.275 and the next opaque one at 0.5 again.
    void toPixels(QPainter& canvas, double alpha) {
        if (!inPixels) {
            canvas.setWorldTransform(pixelWorld);
            inPixels = true;
        }
        if (alpha != currentOpacity) {
            canvas.setOpacity(opacity * alpha);
            currentOpacity = alpha;
        }
    }
    // Has to run before anything is drawn in board units; calling it again does nothing.
    void toBoard(QPainter& canvas) {
        if (inPixels) {
            canvas.setWorldTransform(boardWorld);
            inPixels = false;
        }
        if (currentOpacity != 1) {
            canvas.setOpacity(opacity);
            currentOpacity = 1;
        }
    }
};

// Brings the kept draw list up to date when there is an index, then draws it whole or just the
// part within the clip. Without an index the list is made anew for this paint.
void BoardPainter::paintPieces(QPainter& canvas, const BoardGeometry& geometry) const {
    // A repaint of part of the board (a pointer move) draws only what reaches into it. A view that
    // repaints several spots paints each under a clip of its own, since a clip of several areas
    // makes every image slower to draw than the few pieces it spares.
    const QRectF clip = canvas.hasClipping() ? canvas.clipBoundingRect() : QRectF();
    // An unclipped canvas leaves `clip` empty and counts as a full paint, as does a clip that
    // covers the whole board.
    const bool partial = !clip.isEmpty() && !clip.contains(QRectF(0, 0, BoardGeometry::kBoardWidth,
                                                                  BoardGeometry::kBoardHeight));
    BoardDrawIndex* index = options_.drawIndex;
    if (index != nullptr) {
        BoardDrawIndex::Source source{.objects = formation_.objects(),
                                      .mapId = formation_.mapId(),
                                      .mowers = formation_.display().isOn(QString::fromUtf16(kSwitchMowers)),
                                      .revision = artwork_->manifests().revision(),
                                      .resourceScale = options_.resourceScale,
                                      .presentation = options_.spritePresentation};
        const auto boundsOf = [&](const DrawEntry& entry) { return paintedBounds(entry.piece, geometry); };
        // Three outcomes from cheap to costly: the kept list still holds, a small edit of the
        // pieces is patched in, or the list is rebuilt. Patching requires that nothing but the
        // pieces differs and that no unnamed piece moves.
        if (!index->holds(source)) {
            std::optional<PieceEdit> edit;
            if (index->sameBesidesPieces(source))
                edit = pieceEdit(index->pieces(), source.objects, kMostPatchedPieces);
            if (edit && !movesOthers(index->pieces(), source.objects, *edit)) {
                QList<DrawEntry> added;
                SpritePresentation::Readiness readiness;
                // std::as_const picks the reading operator[]; the other one could detach the
                // shared list and copy it for a mere look.
                for (const int i : edit->added)
                    appendEntries(added, std::as_const(source.objects)[i], i, readiness);
                // appendEntries() leaves the anchors unset; on the rebuild path drawEntries() has
                // already filled them in.
                for (DrawEntry& entry : added) entry.anchor = geometry.pieceCenter(entry.piece);
                index->patch(std::move(source), *edit, std::move(added), boundsOf);
            } else {
                index->rebuild(std::move(source), drawEntries(geometry));
            }
        }
        // The spatial index is built when a partial paint first needs it, so full paints do not
        // pay for the bounds.
        if (partial && !index->indexed()) index->index(boundsOf);
    }
    PictureMemo memo;
    memo.names = index != nullptr ? &index->pictureNames() : nullptr;
    // The transforms are taken before the first sprite is drawn, because toPixels() replaces the
    // canvas's transform from then on.
    memo.boardWorld = canvas.worldTransform();
    memo.boardDevice = toDevicePixels(canvas);
    const double ratio = canvas.device() != nullptr ? canvas.device()->devicePixelRatioF() : 1.0;
    // At a ratio of 2 the scale is 0.5: a picture 40 pixels wide covers 20 logical units, which
    // are again 40 device pixels.
    memo.pixelWorld = QTransform::fromScale(1 / ratio, 1 / ratio);
    memo.opacity = canvas.opacity();
    const bool shovel = options_.helpers && !options_.shovelTargetIds.isEmpty();
    const QString* hovered = options_.helpers && options_.stateHoverId ? &*options_.stateHoverId : nullptr;
    auto draw = [&](const DrawEntry& entry) {
        // Only the entries the pointer changes are copied.
        const bool changed =
            !entry.ownerId.isEmpty() && ((hovered != nullptr && *hovered == entry.ownerId) ||
                                         (shovel && options_.shovelTargetIds.contains(entry.ownerId)));
        if (changed) {
            paintEntry(canvas, withPointerChanges(entry), entry.anchor, geometry, memo);
        } else {
            paintEntry(canvas, entry.piece, entry.anchor, geometry, memo);
        }
    };
    if (index != nullptr) {
        const QList<DrawEntry>& entries = index->entries();
        if (partial) {
            for (const int i : index->reaching(clip)) draw(entries[i]);
        } else {
            for (const DrawEntry& entry : entries) draw(entry);
        }
    } else {
        for (const DrawEntry& entry : drawEntries(geometry)) {
            // With no index to ask, the bounds are worked out for each entry, which still costs
            // less than drawing those outside the clip.
            if (partial && !paintedBounds(entry.piece, geometry).intersects(clip)) continue;
            draw(entry);
        }
    }
    // The last sprite may have left the canvas in device pixels or dimmed, which would misplace
    // whatever is painted next.
    memo.toBoard(canvas);
}

// Tries three ways in turn: the kept picture at device pixels, the sprite drawn through the
// canvas's transform, and last the token with its label.
void BoardPainter::paintEntry(QPainter& canvas, const Piece& piece, QPointF anchor,
                              const BoardGeometry& geometry, PictureMemo& memo) const {
    const bool catalogued = ObjectSpec::contains(piece.type());
    // Companions and mowers exist only as artwork: without their manifest entry there is neither
    // an anchor nor a token for them.
    if (!catalogued && artwork_->manifests().sprite(spriteNameOf(piece.type())) == nullptr) return;
    const double sx = piece.flipped() ? -piece.scale() : piece.scale();
    const double sy = piece.flippedVertical() ? -piece.scale() : piece.scale();
    if (spritePicture(canvas, piece, QTransform(sx, 0, 0, sy, anchor.x(), anchor.y()), memo)) return;
    // Must precede save(): the state saved has to be the board's, as the translation, the scale
    // and the label after restore() are all in board units.
    memo.toBoard(canvas);
    canvas.save();
    canvas.translate(anchor);
    canvas.scale(sx, sy);
    const bool drawn = sprite(canvas, piece);
    if (!drawn && catalogued) paintToken(canvas, piece, geometry);
    canvas.restore();
    // Drawn after restore(), so the text is neither mirrored nor scaled with the piece.
    if (!drawn && catalogued) {
        const double drop = piece.layer() > 0 ? 0 : geometry.cellHeight() * 0.25;
        label(canvas, piece.spec().name, anchor + QPointF(0, drop), 11, QColor::fromRgba(kTokenLabel));
    }
}

// Expects the origin at the piece's anchor, with scale and flips applied. It paints from back to
// front: halo, drop shadow, body, edge and the white dot. A change of size or offset here must be
// matched in paintedBounds().
void BoardPainter::paintToken(QPainter& canvas, const Piece& piece, const BoardGeometry& geometry) const {
    const ObjectSpec& spec = ObjectSpec::byId(piece.type());
    const bool raised = piece.layer() > 0;
    const double w = spec.width * BoardGeometry::kTokenWidthPerUnit;
    const double h = geometry.cellHeight() * (raised ? 0.68 : 0.24);
    const double d = raised ? 0 : geometry.cellHeight() * 0.25;
    const QRectF rect(-w / 2, d - h / 2, w, h);
    const double radius = spec.isZombie() ? 8 : 24;
    QPainterPath body;
    body.addRoundedRect(rect, radius, radius);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(Qt::NoPen);
    if (piece.hasEffect(kEffectHighlight)) {
        canvas.setBrush(QColor::fromRgba(kHalo));
        canvas.drawEllipse(rect.adjusted(-8, -8, 8, 8));
    }
    if (piece.hasEffect(kEffectIAmZombie)) canvas.fillPath(body.translated(6, 8), QColor::fromRgba(kShade));
    const QColor colour = tokenColor(piece);
    // An outlined piece gets a stroke in its colour instead of a fill, so what lies behind stays
    // visible through it.
    if (piece.appearance() == QStringView(kAppearanceOutline)) {
        canvas.strokePath(body, QPen(colour, 4));
    } else {
        canvas.fillPath(body, colour);
    }
    canvas.strokePath(body, QPen(QColor::fromRgba(kShade), 2));
    canvas.setBrush(Qt::white);
    // The pen is still off, so the dot has no edge. Its centre lies 10 in from the right side and
    // 7 above the middle.
    canvas.drawEllipse(QPointF(w / 2 - 10, d - 7), 4, 4);
    canvas.restore();
}

bool BoardPainter::sprite(QPainter& canvas, const Piece& piece) const {
    const QString name = spriteNameOf(piece.type());
    OriginalAssets& manifests = artwork_->manifests();
    const SpriteEntry* found = manifests.sprite(name);
    if (found == nullptr) return false;
    const SpriteEntry& entry = found->checked();
    const bool imitater = piece.hasEffect(kEffectImitater);
    const double scale = options_.resourceScale;
    // Each part's image and the cache key it came from: the grey once it is ready, else the colour.
    SpriteLayers parts;
    // Frames not decoded yet are skipped, so a sprite can appear in parts while loading. An
    // imitater is shown in colour until its grey frame is there.
    for (const SpritePart& part : entry.images) {
        const QString path = manifests.spriteFramePath(part, piece.frameRow(), piece.frameCol());
        std::optional<QImage> image = artwork_->image(path, scale);
        if (!image) continue;
        bool grey = false;
        if (imitater) {
            if (std::optional<QImage> gray = artwork_->grayImage(name, path, scale)) {
                image = std::move(gray);
                grey = true;
            }
        }
        parts.append(SpriteLayer{&part, *std::move(image), path, grey});
    }
    if (parts.isEmpty()) return false;

    const SpriteTint tint = tintOf(piece);
    canvas.save();
    canvas.translate(0, BoardGeometry::kSpriteOriginDrop);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!tint.translucent && !tint.tinted) {
        // Nothing to blend as a group: the frames go straight onto the canvas.
        for (const SpriteLayer& layer : parts) canvas.drawImage(partRect(entry, *layer.part), layer.image);
    } else if (parts.size() == entry.images.size()) {
        // Every frame is decoded: the tinted, shadowed picture is made once and kept in the colour
        // cache under its frames and effects, so later paints only draw it.
        const QRectF extent = pictureExtent(entry, tint);
        const QString key = pictureKey(name, parts, scale, tint);
        std::optional<QImage> picture = artwork_->derived(key);
        if (!picture) {
            picture = composePicture(entry, parts, tint, extent);
            artwork_->keepDerived(key, *picture);
        }
        // Multiplied into the canvas's opacity, so a canvas that is already dimmed stays so;
        // restore() below takes it back.
        if (tint.translucent) canvas.setOpacity(canvas.opacity() * std::clamp(piece.opacity(), 0.0, 1.0));
        canvas.drawImage(extent, *picture);
    } else {
        // Some frames are still loading: draw what there is, without keeping it.
        const QRectF extent = pictureExtent(entry, tint);
        const QImage picture = composePicture(entry, parts, tint, extent);
        if (tint.translucent) canvas.setOpacity(canvas.opacity() * std::clamp(piece.opacity(), 0.0, 1.0));
        canvas.drawImage(extent, picture);
    }
    canvas.restore();
    return true;
}

}  // namespace nuv

namespace nuv {

// Returns false before touching the canvas, so the caller can draw the piece another way. On
// success the canvas is left in device pixels for the next sprite.
bool BoardPainter::spritePicture(QPainter& canvas, const Piece& piece, const QTransform& local,
                                 PictureMemo& memo) const {
    // Qt applies the leftmost transform first: the origin drop, then the piece's scale and anchor,
    // then board to device. The drop is therefore scaled and flipped with the piece, just as in
    // sprite().
    const QTransform device =
        QTransform::fromTranslate(0, BoardGeometry::kSpriteOriginDrop) * local * memo.boardDevice;
    // Flips are negative scales and pass; rotation, shear and perspective do not.
    if (device.type() > QTransform::TxScale) return false;
    // The whole device pixel of the origin and the eighths beyond it, as a fit takes them apart.
    auto split = [](double offset, int& whole, int& phase) {
        const double floor = std::floor(offset);
        whole = int(floor);
        phase = int(std::lround((offset - floor) * kPhaseSteps));
        if (phase == kPhaseSteps) ++whole, phase = 0;
    };
    // Converting a double that is not finite or does not fit an int is undefined, so such offsets
    // are turned away before split() casts them.
    if (!std::isfinite(device.dx()) || !std::isfinite(device.dy()) || std::abs(device.dx()) > 1e6 ||
        std::abs(device.dy()) > 1e6)
        return false;
    const SpriteTint tint = tintOf(piece);
    // Holds what shapes the pixels but not the place on the board, so like pieces in different
    // cells can share a picture. The scales keep their sign, which gives flipped pieces pictures
    // of their own.
    SpritePictureKey key{.type = piece.type(),
                         .frameRow = piece.frameRow(),
                         .frameCol = piece.frameCol(),
                         .imitater = piece.hasEffect(kEffectImitater),
                         .tint = tint,
                         .scaleX = device.m11(),
                         .scaleY = device.m22()};
    // Opacity is applied while drawing, so a dimmed or translucent piece uses the same picture as
    // an opaque one.
    key.tint.translucent = false;
    QPoint whole;
    split(device.dx(), whole.rx(), key.phaseX);
    split(device.dy(), whole.ry(), key.phaseY);
    auto remembered = memo.pictures.find(key);
    // The picture is made with the first piece's transform, yet it serves later ones, because its
    // offset is stored relative to `whole` and not as a place on the canvas.
    if (remembered == memo.pictures.end())
        remembered = memo.pictures.emplace(key, findPicture(key, device, whole, memo)).first;
    const PictureMemo::Found& found = remembered->second;
    if (!found.first) return false;
    memo.toPixels(canvas, tint.translucent ? std::clamp(piece.opacity(), 0.0, 1.0) : 1.0);
    canvas.drawImage(whole + found.second, *found.first);
    return true;
}

// Looks in three places before drawing anything: the name remembered by the board view, the kept
// device picture, and for tinted sprites the kept picture at frame density. An empty result means
// the caller draws directly.
std::pair<std::optional<QImage>, QPoint> BoardPainter::findPicture(const SpritePictureKey& key,
                                                                   const QTransform& device, QPoint whole,
                                                                   PictureMemo& memo) const {
    const std::pair<std::optional<QImage>, QPoint> none{std::nullopt, QPoint()};
    const QString name = spriteNameOf(key.type);
    OriginalAssets& manifests = artwork_->manifests();
    const SpriteEntry* found = manifests.sprite(name);
    if (found == nullptr || !found->malformed.isEmpty() || found->images.isEmpty()) return none;
    const SpriteEntry& entry = *found;
    const QRectF extent = pictureExtent(entry, key.tint);
    const std::optional<DeviceFit> fit = fitToDevice(device, extent);
    if (!fit) return none;
    // With the fit at (118, 90) and the origin's pixel at (120, 100) the offset is (-2, -10); a
    // like piece whose pixel is (320, 100) then draws at (318, 90).
    const QPoint offset = fit->at - whole;
    // Nothing but the kept picture is needed when the board has drawn it before.
    if (memo.names != nullptr) {
        // A remembered name does not ensure that the picture is still kept; if it is gone, the
        // search goes on below and makes it again.
        if (const auto known = memo.names->find(key); known != memo.names->end()) {
            if (std::optional<QImage> picture = artwork_->derived(known->second))
                return {std::move(picture), offset};
        }
    }
    const double scale = options_.resourceScale;
    SpriteLayers parts;
    for (const SpritePart& part : entry.images) {
        const QString path = manifests.spriteFramePath(part, key.frameRow, key.frameCol);
        std::optional<QImage> image = artwork_->image(path, scale);
        // Frames still loading: drawn directly, without keeping anything.
        if (!image) return none;
        bool grey = false;
        if (key.imitater) {
            if (std::optional<QImage> gray = artwork_->grayImage(name, path, scale)) {
                image = std::move(gray);
                grey = true;
            }
        }
        parts.append(SpriteLayer{&part, *std::move(image), path, grey});
    }
    const QString densityName = pictureKey(name, parts, scale, key.tint);
    // The prefix and the fit's suffix keep this picture apart from the one at frame density, which
    // is stored under `densityName` in the same place.
    const QString pictureName = QStringLiteral("device/") + densityName + fit->keySuffix();
    std::optional<QImage> picture = artwork_->derived(pictureName);
    if (!picture) {
        // Plain frames are scaled straight to the device, once, with no picture in between.
        if (!key.tint.tinted) {
            picture = renderFitted(*fit, [&](QPainter& p) {
                for (const SpriteLayer& layer : parts) p.drawImage(partRect(entry, *layer.part), layer.image);
            });
        } else {
            // The coloured picture at the frames' density (kept, so another scale or place within
            // the pixel grid only scales it again), then fitted to the device.
            std::optional<QImage> dense = artwork_->derived(densityName);
            if (!dense) {
                dense = composePicture(entry, parts, key.tint, extent);
                artwork_->keepDerived(densityName, *dense);
            }
            picture = renderFitted(*fit, [&](QPainter& p) { p.drawImage(extent, *dense); });
        }
        artwork_->keepDerived(pictureName, *picture);
    }
    // Overwrites an earlier name for this key, since that one may have led to a picture no longer
    // kept.
    if (memo.names != nullptr) memo.names->insert_or_assign(key, pictureName);
    return {std::move(picture), offset};
}

}  // namespace nuv
