// The scene half of the painter: background, map layers, cells, seed bank, top bar, brains, growth,
// fog, banner and the planting preview. The pieces are drawn in board_painter_pieces.cpp.
#include "editor/board_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextOption>
#include <QVarLengthArray>
#include <cmath>

#include "domain/errors.h"
#include "editor/board_layer.h"
#include "editor/device_picture.h"
#include "editor/original_assets.h"
#include "editor/sprite_names.h"
#include "editor/sprite_presentation.h"

namespace nuv {
namespace {

constexpr QRectF kBoard(0, 0, BoardGeometry::kBoardWidth, BoardGeometry::kBoardHeight);

const QString kSeedBankImage = QStringLiteral("image/Seed.png");
const QString kButtonImage = QStringLiteral("image/Button.png");
const QString kBrainImage = QStringLiteral("image/brain.png");
const QString kGrowthImage = QStringLiteral("image/GrowPlant.png");
const QString kFogImage = QStringLiteral("image/fog.jpg");
const QString kFogMaskImage = QStringLiteral("image/fog_.jpg");
const QString kContinueImage = QStringLiteral("image/ClickToContinue.png");
const QString kSunFontFamily = QStringLiteral("Continuum Bold");

constexpr char16_t kSwitchCoordinates[] = u"坐标";
constexpr char16_t kSwitchSeedBank[] = u"卡槽";
constexpr char16_t kSwitchSun[] = u"阳光";
constexpr char16_t kSwitchBrains[] = u"脑子";
constexpr char16_t kSwitchGrowth[] = u"泥土";
constexpr char16_t kSwitchFog[] = u"迷雾";
constexpr char16_t kSwitchContinue[] = u"继续标识";

constexpr QRgb kNightBackground = 0xFF182B35;
constexpr QRgb kDayBackground = 0xFFD5DFB2;
constexpr QRgb kPlaceholder = 0xFF967553;
constexpr QRgb kRoofCell = 0xFFA56C50;
constexpr QRgb kWaterCell = 0xFF428FA6;
constexpr QRgb kLawnCell = 0xFF6E9F51;
constexpr QRgb kBannerStrip = 0x66000000;

constexpr double kFogTileWidth = 210;
constexpr double kFogTileHeight = 190;
constexpr double kGrowthWidth = 61;
constexpr double kGrowthHeight = 34;

// Only the three dark scenes of the adventure; their six-row variants are drawn in day colours.
bool isNightMap(const QString& mapId) {
    return mapId == QLatin1String("night") || mapId == QLatin1String("fog") ||
           mapId == QLatin1String("moonRoof");
}

QColor mixed(QColor from, QColor to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QColor withAlpha(QRgb rgb, int alpha) {
    QColor colour = QColor::fromRgba(rgb);
    colour.setAlpha(alpha);
    return colour;
}

constexpr QStringView kOriginalPrefix = u"assets/original/";

// Images are cached under their asset path less the leading "assets/original/".
QString imageKeyOf(const QString& assetPath) {
    return assetPath.startsWith(kOriginalPrefix) ? assetPath.mid(kOriginalPrefix.size()) : assetPath;
}

// Luminance grey, alpha kept: the look of an imitater card whose own picture is not decoded yet.
QImage greyCard(const QImage& card) {
    QImage image = card.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 1 and the channels are already premultiplied, so the grey
            // stays within alpha without dividing it out; the clamp keeps that true after
            // rounding.
            const int grey = std::clamp(
                int(std::lround(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p))), 0, qAlpha(p));
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return image;
}

bool fullyOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) return true;
    // Any other format with an alpha channel counts as not opaque without a look at its pixels.
    // The caller then merely keeps the alpha and blends, which still draws correctly.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) return false;
        }
    }
    return true;
}

// The fog mask strip with its red channel as alpha, ready for a destination-in blend.
QImage alphaFromRed(const QImage& mask) {
    QImage image = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The value goes into all four channels to keep the pixel valid as premultiplied.
            // Destination-in uses only the alpha: a red of 128 keeps about half of the fog beneath
            // it.
            const int a = qRed(line[x]);
            line[x] = qRgba(a, a, a, a);
        }
    }
    return image;
}

}  // namespace

// Only a pointer to the artwork is kept, so the artwork has to outlive the painter, while the
// formation and options are the painter's own.
BoardPainter::BoardPainter(BoardArtwork& artwork, Formation formation, BoardPainterOptions options)
    : artwork_(&artwork), formation_(std::move(formation)), options_(std::move(options)) {}

bool BoardPainter::shouldRepaint(const BoardPainter&) const {
    return true;
}

// The slot is tied to `context`, so Qt drops the connection when that object or the manifests'
// object is destroyed. The revision number itself is not passed on.
QMetaObject::Connection BoardPainter::connectRepaint(const QObject* context,
                                                     std::function<void()> repaint) const {
    return QObject::connect(&artwork_->manifests(), &OriginalAssets::revisionChanged, context,
                            [repaint = std::move(repaint)](int) { repaint(); });
}

// Slots are 50 wide at a pitch of 51, leaving a gap of one unit: slot 0 starts at x = 89 and slot
// 9 at 548. Any other index throws rather than giving a rectangle off the bank.
QRectF BoardPainter::seedSlotBounds(int index) {
    if (index < 0 || index >= kSeedSlots) {
        throw ArgumentError(QStringLiteral("index 超出范围 0..9：%1").arg(index));
    }
    return QRectF(89 + 51.0 * index, 8, 50, 70);
}

void BoardPainter::label(QPainter& canvas, const QString& text, QPointF centre, double fontSize,
                         QColor colour) {
    QFont font = canvas.font();
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    font.setWeight(QFont::DemiBold);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(Qt::LeftToRight);
    const QFontMetricsF metrics(font);
    // Measured with wrapping at 240 units and practically no limit on height. The text is then
    // drawn in a rectangle of the measured size around `centre`, because the alignment itself is
    // to the left.
    const QRectF laid = metrics.boundingRect(QRectF(0, 0, 240, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
    canvas.save();
    canvas.setFont(font);
    canvas.setPen(colour);
    canvas.drawText(QRectF(centre - QPointF(laid.width() / 2, laid.height() / 2), laid.size()), text, option);
    canvas.restore();
}

bool BoardPainter::switchOn(const char16_t* key) const {
    return formation_.display().isOn(QString::fromUtf16(key));
}

// The order of the calls is the stacking order: pieces cover the seed bank, top bar and brains,
// growth and then fog lie over the pieces, and the banner and the planting preview come last.
// Moving a call changes what hides what.
void BoardPainter::paint(QPainter& canvas, QSizeF size) const {
    if (options_.spritePresentation != nullptr) options_.spritePresentation->retainOnly(formation_.objects());
    const BoardGeometry geometry(formation_, &artwork_->manifests());
    canvas.save();
    // Both axes are scaled on their own, so the board fills any size: 1600 x 600 stretches x by 2
    // and leaves y alone.
    canvas.scale(size.width() / kBoard.width(), size.height() / kBoard.height());
    // Set after the scaling because kBoard is in board units. Intersecting keeps the caller's
    // clip, so a partial repaint stays partial.
    canvas.setClipRect(kBoard, Qt::IntersectClip);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    paintScene(canvas, geometry);
    if (switchOn(kSwitchSeedBank)) paintSeedBank(canvas);
    paintTopBar(canvas);
    if (switchOn(kSwitchBrains)) paintBrains(canvas, geometry);
    paintPieces(canvas, geometry);
    paintGrowth(canvas, geometry);
    if (switchOn(kSwitchFog) && formation_.fogColumns() > 0) paintFog(canvas);
    paintBanner(canvas);
    paintPlantingPreview(canvas, geometry);
    canvas.restore();
}

// Works in three steps: gather a picture for each map layer, fill the background if those pictures
// leave it visible, then draw the layers and the cell marks over them. Gathering first is what
// allows the fill to be left out.
void BoardPainter::paintScene(QPainter& canvas, const BoardGeometry& geometry) const {
    const BoardMap& map = geometry.map();
    const bool night = isNightMap(map.id);
    const double scale = options_.resourceScale;
    // Null means that the manifest has no layers for this map, which turns on the plain coloured
    // cells below. Layers whose images are merely not available yet do not.
    const QList<MapLayer>* layers = artwork_->manifests().mapLayers(map.name);
    // Each layer as a picture kept at the pixels it covers (drawn 1:1), or, where no such picture can
    // be made, the decoded image itself.
    struct Layer {
        std::optional<QImage> picture;
        QPoint at;
        QImage image;
        QRectF rect;
    };
    QVarLengthArray<Layer, 4> drawn;
    if (options_.background && layers != nullptr) {
        const QTransform device = toDevicePixels(canvas);
        for (const MapLayer& layer : *layers) {
            // A layer without an image is left out of this paint; the others still appear.
            const std::optional<QImage> image = artwork_->image(layer.path, scale);
            if (!image) continue;
            // The rectangle takes the size of the source picture, so an image decoded at a smaller
            // scale still covers the same board area. The decoded size is used only while the
            // source size is unknown.
            const QSizeF natural = artwork_->sourceSize(layer.path).value_or(QSizeF(image->size()));
            const QRectF rect(QPointF(layer.x, layer.y), natural);
            // Fitted pictures are made only if the artwork says it paints again; otherwise, or
            // when no fit is found, the decoded image is drawn scaled.
            const std::optional<DeviceFit> fit =
                artwork_->paintsAgain() ? fitToDevice(device, rect) : std::nullopt;
            if (!fit) {
                drawn.append(Layer{std::nullopt, {}, *image, rect});
                continue;
            }
            // Path, decode scale and fit are all part of the key, so a change of any of them finds
            // or makes another picture instead of reusing one of the wrong size.
            const QString key =
                QStringLiteral("device/") + OriginalAssets::imageKey(layer.path, scale) + fit->keySuffix();
            std::optional<QImage> picture = artwork_->derived(key);
            if (!picture) {
                picture = renderFitted(*fit, [&](QPainter& p) { p.drawImage(rect, *image); });
                // A layer without any transparent pixel is kept without alpha: it is then copied
                // rather than blended.
                if (fullyOpaque(*picture)) picture = picture->convertToFormat(QImage::Format_RGB32);
                artwork_->keepDerived(key, *picture);
            }
            drawn.append(Layer{std::move(picture), fit->at, {}, rect});
        }
    }
    // The background fill shows nowhere when the first layer is opaque and covers the board.
    const bool covered = !drawn.isEmpty() && drawn.front().picture &&
                         !drawn.front().picture->hasAlphaChannel() &&
                         QRect(drawn.front().at, drawn.front().picture->size())
                             .contains(toDevicePixels(canvas).mapRect(kBoard).toAlignedRect());
    if (options_.background && !covered)
        canvas.fillRect(kBoard, QColor::fromRgba(night ? kNightBackground : kDayBackground));
    for (const Layer& layer : drawn) {
        if (layer.picture) {
            drawAtDevicePixels(canvas, *layer.picture, layer.at);
            continue;
        }
        // The saved state keeps smooth scaling from leaking into the drawing that follows.
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        canvas.drawImage(layer.rect, layer.image);
        canvas.restore();
    }
    const bool coordinates = switchOn(kSwitchCoordinates);
    for (int row = 0; row < geometry.rows(); ++row) {
        for (int col = 0; col < BoardGeometry::kColumns; ++col) {
            const bool fallback = options_.background && layers == nullptr;
            const bool selected = options_.helpers && options_.selectedCells.contains(BoardCell{row, col});
            // Most paints need nothing per cell, so the outline is built only for a fallback
            // colour, a selection or the coordinates.
            if (!fallback && !selected && !(options_.helpers && coordinates)) continue;
            const QPainterPath outline = geometry.cellPath(row, col);
            if (fallback) {
                const QRgb base = map.isRoof ? kRoofCell : map.isWaterRow(row) ? kWaterCell : kLawnCell;
                // The sum of row and column alternates between neighbours, giving a chequered
                // board: odd cells are mixed 14% towards white, or black at night, and even ones
                // 6%.
                const double amount = (row + col) % 2 == 1 ? 0.14 : 0.06;
                canvas.fillPath(outline,
                                mixed(QColor::fromRgba(base), night ? Qt::black : Qt::white, amount));
            }
            if (!options_.helpers) continue;
            if (coordinates) {
                canvas.save();
                // Width 0 is a cosmetic pen in Qt, one pixel wide however the board is scaled.
                canvas.setPen(QPen(withAlpha(0xFFFFFFFF, 46), 0));
                canvas.setBrush(Qt::NoBrush);
                canvas.drawPath(outline);
                canvas.restore();
            }
            if (selected) {
                canvas.fillPath(outline, withAlpha(0xFF4F9A68, 56));
            }
            if (coordinates) {
                const QPointF centre = geometry.cellCenter(row, col);
                // Cells count from 0 in the code and from 1 on the board, so row 0, column 0 reads
                // "1,1". The offset moves the label to the cell's upper left.
                label(canvas, QStringLiteral("%1,%2").arg(row + 1).arg(col + 1),
                      centre + QPointF(-25.6, -0.35 * geometry.cellHeight()), 12, withAlpha(0xFFFFFFFF, 179));
            }
        }
    }
}

// Without the bank picture, eight numbered placeholders are drawn and the formation's cards are
// not. With it, the cards go over the bank in slot order.
void BoardPainter::paintSeedBank(QPainter& canvas) const {
    const std::optional<QImage> bank = artwork_->image(kSeedBankImage);
    if (!bank) {
        for (int i = 0; i < 8; ++i) {
            QPainterPath placeholder;
            placeholder.addRoundedRect(QRectF(QPointF(280 + 75.0 * i, 25), QPointF(344 + 75.0 * i, 105)), 8,
                                       8);
            canvas.fillPath(placeholder, QColor::fromRgba(kPlaceholder));
            label(canvas, QString::number(i + 1), QPointF(312 + 75.0 * i, 64), 20);
        }
        return;
    }
    canvas.drawImage(QPointF(11, 0), *bank);
    // seedSlotBounds throws past the last slot, so surplus cards in a formation are cut off here.
    const int cards = std::min<int>(int(formation_.seedSlots().size()), kSeedSlots);
    for (int i = 0; i < cards; ++i) {
        const QString& type = formation_.seedSlots().at(i);
        const bool imitater = formation_.imitaterSeedSlots().contains(i);
        std::optional<QImage> card = artwork_->image(imageKeyOf(OriginalAssets::cardPath(type, imitater)));
        // An imitater card falls back to the plain card turned grey. The grey copy is kept under
        // the plain image's cacheKey, so a newly decoded card gets a new grey instead of an old
        // one.
        if (imitater && !card) {
            const QString plain = imageKeyOf(OriginalAssets::cardPath(type));
            card = artwork_->image(plain);
            if (card) {
                const QString greyKey = QStringLiteral("grey-card/%1/%2").arg(plain).arg(card->cacheKey());
                std::optional<QImage> grey = artwork_->derived(greyKey);
                if (!grey) {
                    grey = greyCard(*card);
                    artwork_->keepDerived(greyKey, *grey);
                }
                card = grey;
            }
        }
        // A card with neither picture leaves its slot empty and the rest of the loop goes on.
        if (!card) continue;
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        canvas.drawImage(seedSlotBounds(i), *card);
        canvas.restore();
    }
}

void BoardPainter::paintTopBar(QPainter& canvas) const {
    const bool sun = switchOn(kSwitchSun);
    // The number needs the option as well as the switch, so a caller can leave it out without
    // affecting the button below.
    if (options_.paintSunValue && sun) {
        QFont font(kSunFontFamily);
        font.setPixelSize(16);
        font.setWeight(QFont::Bold);
        canvas.save();
        canvas.setFont(font);
        canvas.setPen(Qt::black);
        canvas.drawText(QRectF(30, 62, 400, 100), Qt::AlignLeft | Qt::AlignTop,
                        QString::number(formation_.sunValue()));
        canvas.restore();
    }
    // Either switch is enough for the button, and paintSunValue plays no part in it.
    if (sun || switchOn(kSwitchSeedBank)) {
        if (const std::optional<QImage> button = artwork_->image(kButtonImage))
            canvas.drawImage(QPointF(683, -9), *button);
    }
}

void BoardPainter::paintBrains(QPainter& canvas, const BoardGeometry& geometry) const {
    const std::optional<QImage> brain = artwork_->image(kBrainImage);
    if (!brain) return;
    for (int row = 0; row < geometry.rows(); ++row) {
        // The height follows the centre of column 0, so on a roof the brains move down with the
        // slope: for row 0 of a five-row roof the centre is 212.5 and the picture's top 210.
        canvas.drawImage(QPointF(0, geometry.cellCenter(row, 0).y() - 2.5), *brain);
    }
}

void BoardPainter::paintGrowth(QPainter& canvas, const BoardGeometry& geometry) const {
    if (!switchOn(kSwitchGrowth) || options_.growthEffects.isEmpty()) return;
    const std::optional<QImage> strip = artwork_->image(kGrowthImage);
    if (!strip) return;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const GrowthEffect& effect : options_.growthEffects) {
        // Effects outside the current map are passed over, since growthBounds does not check its
        // cell and would give a place off the board.
        if (effect.row < 0 || effect.row >= geometry.rows() || effect.col < 0 ||
            effect.col >= BoardGeometry::kColumns) {
            continue;
        }
        // Frames lie side by side, with the water versions in a second row: frame 2 on water is
        // cut from x = 122, y = 34.
        const QRectF source(kGrowthWidth * effect.frame, effect.onWater ? kGrowthHeight : 0, kGrowthWidth,
                            kGrowthHeight);
        canvas.drawImage(growthBounds(effect, geometry), *strip, source);
    }
    canvas.restore();
}

QRectF BoardPainter::growthBounds(const GrowthEffect& effect, const BoardGeometry& geometry) {
    const QPointF centre = geometry.cellCenter(effect.row, effect.col);
    // The picture is 61 wide, so starting 30 left of the centre puts it in the middle of the cell,
    // with its top 17.5 below the centre.
    return QRectF(centre.x() - 30, centre.y() + 17.5, kGrowthWidth, kGrowthHeight);
}

void BoardPainter::paintFog(QPainter& canvas) const {
    const std::optional<QImage> fog = artwork_->image(kFogImage);
    const std::optional<QImage> mask = artwork_->image(kFogMaskImage);
    // Both pictures are needed: without the mask the tiles would be hard-edged rectangles, so no
    // fog is drawn until both are there.
    if (!fog || !mask) return;
    // The mask strip with its red as alpha is made once per decoded mask and kept with the derived
    // pictures.
    const QString alphaKey = QStringLiteral("alpha-from-red/%1/%2").arg(kFogMaskImage).arg(mask->cacheKey());
    std::optional<QImage> kept = artwork_->derived(alphaKey);
    if (!kept) {
        kept = alphaFromRed(*mask);
        artwork_->keepDerived(alphaKey, *kept);
    }
    const QImage& alphaMask = *kept;
    for (const FogTile& tile : FogGeometry(formation_).tiles()) {
        // Tiles are spaced 80 by 85 but measure 210 by 190, so neighbours overlap widely. The
        // spacing is fixed and does not follow the map's cell height or slope: row 2, column 8
        // starts at (628, 190).
        const QRectF rect(80.0 * tile.col - 12, 85.0 * tile.row + 20, kFogTileWidth, kFogTileHeight);
        // Each tile needs a layer of its own, because destination-in cuts away whatever is already
        // on its target; straight on the canvas it would erase the board.
        BoardLayer layer(canvas, rect);
        QPainter& p = layer.painter();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(rect, *fog, QRectF(kFogTileWidth * tile.imageFrame, 0, kFogTileWidth, kFogTileHeight));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(rect, alphaMask,
                    QRectF(kFogTileWidth * tile.maskFrame, 0, kFogTileWidth, kFogTileHeight));
        // The opacity is rounded to a step of 1/255: the edge column's 0.6084 becomes 155/255.
        layer.composite(std::lround(tile.alpha * 255) / 255.0);
    }
}

void BoardPainter::paintBanner(QPainter& canvas) const {
    if (!switchOn(kSwitchContinue)) return;
    const std::optional<QImage> banner = artwork_->image(kContinueImage);
    // The dark strip belongs to the picture, so it is not drawn alone while the picture is
    // missing.
    if (!banner) return;
    canvas.fillRect(QRectF(QPointF(40, 518), QPointF(800, 571)), QColor::fromRgba(kBannerStrip));
    canvas.drawImage(QPointF(285, 525), *banner);
}

// Marks the target cell on the canvas itself, then draws the supports and the piece into one
// layer. Fading that layer as a whole keeps overlapping parts from showing through one another, as
// they would if each were drawn at 65%.
void BoardPainter::paintPlantingPreview(QPainter& canvas, const BoardGeometry& geometry) const {
    if (!options_.helpers || !options_.plantingPreview || !options_.plantingPosition) return;
    const Piece& preview = *options_.plantingPreview;
    QColor cell(Qt::white);
    cell.setAlphaF(0.18f);
    canvas.fillPath(geometry.cellPath(preview.row(), preview.col()), cell);
    BoardLayer layer(canvas, kBoard);
    QPainter& p = layer.painter();
    for (const Piece& support : options_.plantingSupportPreviews) {
        // Saved for each support so that its translation does not add to the next one's or to the
        // preview's.
        p.save();
        p.translate(geometry.pieceCenter(support));
        sprite(p, support);
        p.restore();
    }
    // The piece is drawn at plantingPosition while the marked cell comes from its row and column,
    // so the two need not coincide.
    p.translate(*options_.plantingPosition);
    // A negative factor mirrors about the anchor, the same rule that pieceBounds and
    // spriteContains follow. It has to come after the translation, or the position would be scaled
    // too.
    p.scale(preview.flipped() ? -preview.scale() : preview.scale(),
            preview.flippedVertical() ? -preview.scale() : preview.scale());
    const QString name = spriteNameOf(preview.type());
    if (name == QLatin1String("Pumpkin")) {
        // Goes before the piece itself so that the front covers it; the puff below goes after, to
        // lie on top.
        sprite(p, addon(preview, QStringLiteral("Pumpkin_back"), preview.layer() - 11, 0));
    }
    sprite(p, preview);
    if (name == QLatin1String("Gloomshroom")) {
        sprite(p, addon(preview, QStringLiteral("GloomPuff"), preview.layer() + 40, std::nullopt, true));
    }
    layer.composite(0.65);
}

}  // namespace nuv
