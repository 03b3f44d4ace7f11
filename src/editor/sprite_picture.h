#pragma once

#include <QHashFunctions>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVarLengthArray>

namespace nuv {

struct SpriteEntry;
struct SpritePart;

// The colouring of a sprite: the layer opened around its parts when `translucent` or `tinted`.
struct SpriteTint {
    bool translucent = false;
    bool tinted = false;
    bool ash = false;                     // every pixel black with its own alpha
    bool shadow = false;                  // earth-coloured blurred copies under each part
    double red = 1, green = 1, blue = 1;  // channel multipliers (alpha unchanged) unless `ash`
    bool operator==(const SpriteTint&) const = default;
};

// One part of a sprite as this paint draws it.
struct SpriteLayer {
    const SpritePart* part;
    QImage image;
    QString path;  // the frame's path; `grey` when the image is its imitater grey
    bool grey;
};

using SpriteLayers = QVarLengthArray<SpriteLayer, 4>;

// What tells the pictures of sprites at device pixels apart, short of their cache key: the
// appearance, its colouring (opacity aside, which is applied when the picture is drawn), the scale
// with its mirror and the place within the pixel grid. Many pieces share one.
struct SpritePictureKey {
    QString type;
    int frameRow = 0, frameCol = 0;
    bool imitater = false;
    SpriteTint tint;
    double scaleX = 1, scaleY = 1;
    int phaseX = 0, phaseY = 0;
    bool operator==(const SpritePictureKey&) const = default;
};
struct SpritePictureKeyHash {
    size_t operator()(const SpritePictureKey& k) const {
        return qHashMulti(0, k.type, k.frameRow, k.frameCol, k.imitater, k.tint.ash, k.tint.shadow,
                          k.tint.red, k.tint.green, k.tint.blue, k.scaleX, k.scaleY, k.phaseX, k.phaseY);
    }
};

// Room kept around a sprite's parts in bounds that include its shadow-style copies.
inline constexpr double kSpriteShadowMargin = 12;

// A shadow part declared 100 wide or high is drawn at the shadow picture's own 86 x 36.
QSizeF drawnSize(const SpritePart& part);
// Where a part is drawn, in sprite coordinates below the origin drop.
QRectF partRect(const SpriteEntry& entry, const SpritePart& part);
// Where a sprite's finished picture lies (below the origin drop): every part, with room for the
// shadow-style copies when it has them.
QRectF pictureExtent(const SpriteEntry& entry, const SpriteTint& tint);
// The cache key of a finished picture: its frames (colour or grey, at their scale) and the colouring.
QString pictureKey(const QString& spriteName, const SpriteLayers& parts, double scale,
                   const SpriteTint& tint);
// The sprite's parts drawn in order (with the shadow-style copies under each) into one picture over
// `extent` at the density of its finest frame, then coloured as a whole, as a layer over the parts
// would be.
QImage composePicture(const SpriteEntry& entry, const SpriteLayers& parts, const SpriteTint& tint,
                      const QRectF& extent);

}  // namespace nuv
