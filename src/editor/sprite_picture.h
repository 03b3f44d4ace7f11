#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVarLengthArray>

#include "editor/board_painter.h"

namespace nuv {

struct SpriteEntry;
struct SpritePart;

// One part of a sprite as this paint draws it.
struct SpriteLayer {
    const SpritePart* part;
    QImage image;
    QString path;  // the frame's path; `grey` when the image is its imitater grey
    bool grey;
};

using SpriteLayers = QVarLengthArray<SpriteLayer, 4>;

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
QString pictureKey(const QString& spriteName, const SpriteLayers& parts, double scale, const SpriteTint& tint);
// The sprite's parts drawn in order (with the shadow-style copies under each) into one picture over
// `extent` at the density of its finest frame, then coloured as a whole, as a layer over the parts
// would be.
QImage composePicture(const SpriteEntry& entry, const SpriteLayers& parts, const SpriteTint& tint,
                      const QRectF& extent);

}  // namespace nuv
