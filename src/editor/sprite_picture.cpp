// Pictures of sprites: the drawn size of parts, where a sprite's picture lies, the earth-coloured
// copies of the shadow style, and the finished (coloured, shadowed) picture of a sprite at the
// density of its frames.
#include "editor/sprite_picture.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "editor/board_layer.h"
#include "editor/original_assets.h"

namespace nuv {
namespace {

constexpr std::array<QRgb, 3> kShadowCopyColours = {0xFFA18E73, 0xFFB08D75, 0xFF805B3B};
constexpr std::array<QPointF, 3> kShadowCopyOffsets = {QPointF(-3, -1), QPointF(3, 1), QPointF(4, 2)};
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

// Pixels per board unit of the finished picture: the finest of its frames, so no detail is lost.
double pictureDensity(const SpriteLayers& parts) {
    double density = 0;
    for (const SpriteLayer& layer : parts) {
        const QSizeF size = drawnSize(*layer.part);
        if (size.width() > 0) density = std::max(density, layer.image.width() / size.width());
        if (size.height() > 0) density = std::max(density, layer.image.height() / size.height());
    }
    return density > 0 ? std::min(density, 8.0) : 1.0;
}

}  // namespace

QSizeF drawnSize(const SpritePart& part) {
    if (!part.isShadow()) return QSizeF(part.w, part.h);
    return QSizeF(part.w == 100 ? 86 : part.w, part.h == 100 ? 36 : part.h);
}

QRectF partRect(const SpriteEntry& entry, const SpritePart& part) {
    return QRectF(QPointF(part.x - entry.px, part.y - entry.py), drawnSize(part));
}

QRectF pictureExtent(const SpriteEntry& entry, const SpriteTint& tint) {
    QRectF extent;
    for (const SpritePart& part : entry.images) extent |= partRect(entry, part);
    const double margin = tint.shadow && !tint.ash ? kSpriteShadowMargin : 1;
    return extent.adjusted(-margin, -margin, margin, margin);
}

// The cache key of a finished picture: its frames (colour or grey, at their scale) and the colouring.
QString pictureKey(const QString& spriteName, const SpriteLayers& parts, double scale,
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
QImage composePicture(const SpriteEntry& entry, const SpriteLayers& parts, const SpriteTint& tint,
                      const QRectF& extent) {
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

}  // namespace nuv
