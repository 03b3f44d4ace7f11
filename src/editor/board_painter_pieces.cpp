// The piece half of the painter: the draw list (mowers, pieces, companions), sprites with their
// effects, and the tokens that stand in for pieces whose artwork is missing or still loading.
#include <QPainterPath>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "domain/website_codec.h"
#include "editor/board_layer.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"
#include "editor/sprite_presentation.h"

namespace nuv {
namespace {

constexpr char16_t kSwitchMowers[] = u"小推车";

constexpr QRgb kMixGrey = 0xFF9E9E9E;
constexpr QRgb kMixLightBlue = 0xFF40C4FF;
constexpr QRgb kMixPurple = 0xFFE040FB;
constexpr QRgb kAsh = 0xFF494846;
constexpr QRgb kHalo = 0xB3FFEB3B;   // alpha 179
constexpr QRgb kShade = 0x61000000;  // alpha 97: drop shadow and outline
constexpr QRgb kTokenLabel = 0xFF182619;
constexpr std::array<QRgb, 3> kShadowCopyColours = {0xFFA18E73, 0xFFB08D75, 0xFF805B3B};
constexpr std::array<QPointF, 3> kShadowCopyOffsets = {QPointF(-3, -1), QPointF(3, 1), QPointF(4, 2)};

constexpr double kHoverDimming = 0.55;
constexpr int kMowerLayer = 45;
constexpr double kRoofMowerDrop = 20;
// Room around a sprite's parts for the shadow-style copies: the largest offset plus three sigmas.
constexpr double kShadowMargin = 12;

QColor mixed(QColor from, QColor to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QStringList withoutEffects(QStringList effects, std::initializer_list<const char16_t*> removed) {
    for (const char16_t* name : removed) effects.removeAll(QString::fromUtf16(name));
    return effects;
}

// A shadow part declared 100 wide or high is drawn at the shadow picture's own 86 x 36.
QSizeF drawnSize(const SpritePart& part) {
    if (!part.isShadow()) return QSizeF(part.w, part.h);
    return QSizeF(part.w == 100 ? 86 : part.w, part.h == 100 ? 36 : part.h);
}

// Gaussian blur of an alpha plane (row-major, w x h), sigma in pixels.
std::vector<float> blurred(const std::vector<float>& alpha, int w, int h, double sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[std::size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel[std::size_t(i + radius)];
    }
    for (float& k : kernel) k /= sum;
    std::vector<float> across(alpha.size(), 0.0f);
    std::vector<float> result(alpha.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int sx = x + i;
                if (sx >= 0 && sx < w) v += alpha[std::size_t(y * w + sx)] * kernel[std::size_t(i + radius)];
            }
            across[std::size_t(y * w + x)] = v;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int sy = y + i;
                if (sy >= 0 && sy < h) v += across[std::size_t(sy * w + x)] * kernel[std::size_t(i + radius)];
            }
            result[std::size_t(y * w + x)] = v;
        }
    }
    return result;
}

// The earth-coloured, blurred copies drawn under a part in the shadow style. `sigma` of the blur is
// in board units of the part's frame, converted to the image's pixels.
void drawShadowCopies(QPainter& p, const QImage& source, const QRectF& dest) {
    if (source.isNull() || dest.width() <= 0 || dest.height() <= 0) return;
    const double pixelsPerUnit = source.width() / dest.width();
    const int pad = int(std::ceil(3 * std::sqrt(3.0) * pixelsPerUnit)) + 1;
    const int w = source.width() + 2 * pad;
    const int h = source.height() + 2 * pad;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<float> alpha(std::size_t(w) * std::size_t(h), 0.0f);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            alpha[std::size_t((y + pad) * w + x + pad)] = float(qAlpha(line[x]));
    }
    std::array<std::vector<float>, 3> byBits;  // blurred for k = 1, 2, 3
    const double padX = pad * dest.width() / source.width();
    const double padY = pad * dest.height() / source.height();
    const QRectF padded = dest.adjusted(-padX, -padY, padX, padY);
    for (int n = 7; n >= 1; --n) {
        const int k = std::popcount(unsigned(n));
        QPointF offset;
        int colour = 0;
        for (int bit = 0; bit < 3; ++bit) {
            if ((n >> bit) & 1) {
                offset += kShadowCopyOffsets[std::size_t(bit)];
                colour = bit;
            }
        }
        std::vector<float>& plane = byBits[std::size_t(k - 1)];
        if (plane.empty()) plane = blurred(alpha, w, h, std::sqrt(double(k)) * pixelsPerUnit);
        const QRgb tone = kShadowCopyColours[std::size_t(colour)];
        QImage copy(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = std::clamp(int(std::lround(plane[std::size_t(y * w + x)])), 0, 255);
                line[x] = qPremultiply(qRgba(qRed(tone), qGreen(tone), qBlue(tone), a));
            }
        }
        p.drawImage(padded.translated(offset), copy);
    }
}

// One part of a sprite as this paint draws it.
struct SpriteLayer {
    const SpritePart* part;
    QImage image;
    QString path;  // the frame's path; `grey` when the image is its imitater grey
    bool grey;
};

QRectF partRect(const SpriteEntry& entry, const SpritePart& part) {
    return QRectF(QPointF(part.x - entry.px, part.y - entry.py), drawnSize(part));
}

// Where a sprite's finished picture lies (below the origin drop): every part, with room for the
// shadow-style copies when it has them.
QRectF pictureExtent(const SpriteEntry& entry, const SpriteTint& tint) {
    QRectF extent;
    for (const SpritePart& part : entry.images) extent |= partRect(entry, part);
    const double margin = tint.shadow && !tint.ash ? kShadowMargin : 1;
    return extent.adjusted(-margin, -margin, margin, margin);
}

// Pixels per board unit of the finished picture: the finest of its frames, so no detail is lost.
double pictureDensity(const QVarLengthArray<SpriteLayer, 4>& parts) {
    double density = 0;
    for (const SpriteLayer& layer : parts) {
        const QSizeF size = drawnSize(*layer.part);
        if (size.width() > 0) density = std::max(density, layer.image.width() / size.width());
        if (size.height() > 0) density = std::max(density, layer.image.height() / size.height());
    }
    return density > 0 ? std::min(density, 8.0) : 1.0;
}

// The cache key of a finished picture: its frames (colour or grey, at their scale) and the colouring.
QString pictureKey(const QString& spriteName, const QVarLengthArray<SpriteLayer, 4>& parts, double scale,
                   const SpriteTint& tint) {
    QString key = QStringLiteral("painted/") + spriteName;
    for (const SpriteLayer& layer : parts) {
        key += QChar(u'|');
        key += OriginalAssets::imageKey(layer.path, scale);
        if (layer.grey) key += QStringLiteral(":grey");
    }
    key += QStringLiteral("|%1%2:%3:%4:%5")
               .arg(tint.ash ? u'a' : u'-')
               .arg(tint.shadow ? u's' : u'-')
               .arg(tint.red)
               .arg(tint.green)
               .arg(tint.blue);
    return key;
}

// The sprite's parts drawn in order (with the shadow-style copies under each) into one picture over
// `extent`, then coloured as a whole, as a layer over the parts would be.
QImage composePicture(const SpriteEntry& entry, const QVarLengthArray<SpriteLayer, 4>& parts,
                      const SpriteTint& tint, const QRectF& extent) {
    const double density = pictureDensity(parts);
    const QSize pixels(std::max(1, int(std::ceil(extent.width() * density))),
                       std::max(1, int(std::ceil(extent.height() * density))));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const bool copies = tint.shadow && !tint.ash;
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.scale(pixels.width() / extent.width(), pixels.height() / extent.height());
        p.translate(-extent.topLeft());
        for (const SpriteLayer& layer : parts) {
            const QRectF dest = partRect(entry, *layer.part);
            if (!layer.part->isShadow() && copies) drawShadowCopies(p, layer.image, dest);
            p.drawImage(dest, layer.image);
        }
    }
    if (tint.ash) {
        blacken(picture);
    } else if (tint.tinted) {
        multiplyChannels(picture, tint.red, tint.green, tint.blue);
    }
    return picture;
}

}  // namespace

SpriteTint BoardPainter::tintOf(const Piece& piece) {
    SpriteTint tint;
    tint.translucent = piece.opacity() < 1;
    tint.shadow = piece.hasEffect(kEffectShadow) || piece.hasEffect(kEffectIAmZombie);
    tint.ash = piece.hasEffect(kEffectAsh);
    const bool frozen = piece.hasEffect(kEffectFrozen);
    const bool charmed = piece.hasEffect(kEffectCharmed);
    const bool highlight = piece.hasEffect(kEffectHighlight);
    tint.tinted = tint.ash || frozen || charmed || highlight || tint.shadow;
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

Piece BoardPainter::addon(const Piece& piece, const QString& type, int layer, std::optional<int> frameRow,
                          bool noDiscoloration) {
    QStringList effects = piece.effects();
    if (noDiscoloration)
        effects = withoutEffects(effects, {kEffectImitater, kEffectAsh, kEffectFrozen, kEffectCharmed});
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

QList<Piece> BoardPainter::mowers(const BoardGeometry& geometry) const {
    QList<Piece> mowers;
    if (!formation_.display().isOn(QString::fromUtf16(kSwitchMowers))) return mowers;
    const BoardMap& map = geometry.map();
    for (int row = 0; row < geometry.rows(); ++row) {
        const QString type = map.isRoof            ? QStringLiteral("Roofcleaner")
                             : map.isWaterRow(row) ? QStringLiteral("Poolcleaner")
                                                   : QStringLiteral("Lawnmower");
        const SpriteEntry* entry = assets_->sprite(type);
        if (entry == nullptr) continue;
        // Through the web designer position rule this anchors the mower at x 15 on the row's centre.
        const double y = geometry.cellCenter(row, 0).y() + BoardGeometry::kSpriteOriginDrop +
                         (map.isRoof ? kRoofMowerDrop : 0) - entry->checked().py;
        const QStringList fields{QStringLiteral("0"), QString::number(row + 1), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("0"),      QStringLiteral("0"),
                                 QStringLiteral("1"), QStringLiteral("0"),      QStringLiteral("15"),
                                 formatWebsiteReal(y)};
        mowers.append(Piece(PieceArgs{.id = QStringLiteral("decoration:mower:%1").arg(row),
                                      .type = type,
                                      .row = row,
                                      .col = 0,
                                      .layer = kMowerLayer,
                                      .websiteFields = fields}));
    }
    return mowers;
}

QList<Piece> BoardPainter::withCompanions(const Piece& piece) {
    const QString name = spriteNameOf(piece.type());
    if (name == QLatin1String("Pumpkin"))
        return {addon(piece, QStringLiteral("Pumpkin_back"), piece.layer() - 11, 0), piece};
    if (name == QLatin1String("ScaryPot"))
        return {addon(piece, QStringLiteral("ScaryPot_back"), piece.layer() - 1, 0), piece};
    if (name == QLatin1String("Gloomshroom"))
        return {piece, addon(piece, QStringLiteral("GloomPuff"), piece.layer() + 40, std::nullopt, true)};
    return {piece};
}

QRectF BoardPainter::paintedBounds(const Piece& entry, const BoardGeometry& geometry) const {
    const QPointF anchor = geometry.pieceCenter(entry);
    const double sx = entry.flipped() ? -entry.scale() : entry.scale();
    const double sy = entry.flippedVertical() ? -entry.scale() : entry.scale();
    const QTransform local = QTransform::fromTranslate(anchor.x(), anchor.y()).scale(sx, sy);
    QRectF area;
    const SpriteEntry* found = assets_->sprite(spriteNameOf(entry.type()));
    bool sprite = false;
    if (found != nullptr && found->malformed.isEmpty() && !found->images.isEmpty()) {
        QRectF extent;
        for (const SpritePart& part : found->images) {
            extent |= partRect(*found, part);
            const QString path = assets_->spriteFramePath(part, entry.frameRow(), entry.frameCol());
            sprite = sprite ||
                     assets_->images().containsKey(OriginalAssets::imageKey(path, options_.resourceScale));
        }
        extent = extent.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
        area = local.mapRect(extent.translated(0, BoardGeometry::kSpriteOriginDrop));
    }
    if (!sprite && ObjectSpec::contains(entry.type())) {
        // Token (halo 8 around, drop shadow 6 right and 8 down) and its label, at most 240 wide.
        const ObjectSpec& spec = ObjectSpec::byId(entry.type());
        const bool raised = entry.layer() > 0;
        const double w = spec.width * BoardGeometry::kTokenWidthPerUnit;
        const double h = geometry.cellHeight() * (raised ? 0.68 : 0.24);
        const double d = raised ? 0 : geometry.cellHeight() * 0.25;
        area |= local.mapRect(QRectF(-w / 2, d - h / 2, w, h).adjusted(-8, -8, 14, 16));
        area |= QRectF(anchor.x() - 120, anchor.y() + d - 40, 240, 80);
    }
    return area.adjusted(-2, -2, 2, 2);  // antialiased edges
}

QRectF BoardPainter::previewBounds(const BoardGeometry& geometry) const {
    if (!options_.helpers || !options_.plantingPreview || !options_.plantingPosition) return {};
    const Piece& preview = *options_.plantingPreview;
    QRectF area = geometry.cellPath(preview.row(), preview.col()).boundingRect();
    for (const Piece& support : options_.plantingSupportPreviews) area |= paintedBounds(support, geometry);
    // The preview itself hangs at the pointer rather than at its cell's anchor.
    const QPointF shift = *options_.plantingPosition - geometry.pieceCenter(preview);
    for (const Piece& part : withCompanions(preview)) {
        const QPointF own = geometry.pieceCenter(part) - geometry.pieceCenter(preview);
        area |= paintedBounds(part, geometry).translated(shift - own);
    }
    return area.adjusted(-2, -2, 2, 2);
}

QList<Piece> BoardPainter::drawList(const BoardGeometry& geometry) const {
    QList<Piece> list = mowers(geometry);
    const QString highlight = QString::fromUtf16(kEffectHighlight);
    for (const Piece& piece : formation_.objects()) {
        std::optional<Piece> resolved =
            options_.spritePresentation != nullptr ? options_.spritePresentation->resolve(piece) : piece;
        if (!resolved) continue;
        Piece shown = *resolved;
        if (options_.helpers && options_.shovelTargetIds.contains(piece.id())) {
            shown =
                shown.copy({.effects = shown.effects() + QStringList{highlight}, .opacity = shown.opacity()});
        }
        if (options_.helpers && options_.stateHoverId == piece.id()) {
            shown = shown.copy({.opacity = shown.opacity() * kHoverDimming});
        }
        list.append(withCompanions(shown));
    }
    // Among pieces of one row and layer, those further right go first so that a piece further left
    // covers them.
    std::stable_sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) {
        if (a.row() != b.row()) return a.row() < b.row();
        if (a.layer() != b.layer()) return a.layer() < b.layer();
        return a.col() > b.col();
    });
    return list;
}

void BoardPainter::paintPieces(QPainter& canvas, const BoardGeometry& geometry) const {
    // A repaint of part of the board (a pointer move) draws only what reaches into it.
    const QRectF clip = canvas.hasClipping() ? canvas.clipBoundingRect() : QRectF();
    const bool partial = !clip.isEmpty() && !clip.contains(QRectF(0, 0, BoardGeometry::kBoardWidth,
                                                                  BoardGeometry::kBoardHeight));
    for (const Piece& piece : drawList(geometry)) {
        if (partial && !paintedBounds(piece, geometry).intersects(clip)) continue;
        const bool catalogued = ObjectSpec::contains(piece.type());
        // Companions and mowers exist only as artwork: without their manifest entry there is neither
        // an anchor nor a token for them.
        if (!catalogued && assets_->sprite(spriteNameOf(piece.type())) == nullptr) continue;
        const QPointF anchor = geometry.pieceCenter(piece);
        canvas.save();
        canvas.translate(anchor);
        canvas.scale(piece.flipped() ? -piece.scale() : piece.scale(),
                     piece.flippedVertical() ? -piece.scale() : piece.scale());
        const bool drawn = sprite(canvas, piece);
        if (!drawn && catalogued) paintToken(canvas, piece, geometry);
        canvas.restore();
        if (!drawn && catalogued) {
            const double drop = piece.layer() > 0 ? 0 : geometry.cellHeight() * 0.25;
            label(canvas, piece.spec().name, anchor + QPointF(0, drop), 11, QColor::fromRgba(kTokenLabel));
        }
    }
}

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
    if (piece.appearance() == QStringView(kAppearanceOutline)) {
        canvas.strokePath(body, QPen(colour, 4));
    } else {
        canvas.fillPath(body, colour);
    }
    canvas.strokePath(body, QPen(QColor::fromRgba(kShade), 2));
    canvas.setBrush(Qt::white);
    canvas.drawEllipse(QPointF(w / 2 - 10, d - 7), 4, 4);
    canvas.restore();
}

bool BoardPainter::sprite(QPainter& canvas, const Piece& piece) const {
    const QString name = spriteNameOf(piece.type());
    const SpriteEntry* found = assets_->sprite(name);
    if (found == nullptr) return false;
    const SpriteEntry& entry = found->checked();
    const bool imitater = piece.hasEffect(kEffectImitater);
    const double scale = options_.resourceScale;
    // Each part's image and the cache key it came from: the grey once it is ready, else the colour.
    QVarLengthArray<SpriteLayer, 4> parts;
    for (const SpritePart& part : entry.images) {
        const QString path = assets_->spriteFramePath(part, piece.frameRow(), piece.frameCol());
        std::optional<QImage> image = assets_->image(path, scale);
        if (!image) continue;
        bool grey = false;
        if (imitater) {
            if (std::optional<QImage> gray = assets_->grayImage(name, path, scale)) {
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
        std::optional<QImage> picture = assets_->images().image(key);
        if (!picture) {
            picture = composePicture(entry, parts, tint, extent);
            assets_->images().store(key, *picture);
        }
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
