/*
 * Draws a picture into a box under a chosen scaling, alignment and tiling, and wraps this in a
 * widget that owns its pixels. setImage and setFit store state and request a repaint; paintEvent
 * then hands the stored copy and fit to paintFittedImage. Without an image the widget paints
 * nothing and hints a size of 0 x 0.
 */
#include "editor/resource_image.h"

#include <cmath>

namespace nuv {

void paintFittedImage(QPainter& p, const QRectF& box, const QImage& image, const ImageFit& fit) {
    if (image.isNull() || box.isEmpty()) return;
    const QSizeF natural(image.width(), image.height());
    QSizeF size = natural;
    switch (fit.mode) {
        case ImageFit::Mode::Fill:
            size = box.size();
            break;
        case ImageFit::Mode::Contain:
            size = natural.scaled(box.size(), Qt::KeepAspectRatio);
            break;
        case ImageFit::Mode::Cover:
            size = natural.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            break;
        case ImageFit::Mode::Natural:
            break;
    }
    double x = box.left() + (box.width() - size.width()) / 2;
    double y = box.top() + (box.height() - size.height()) / 2;
    if (fit.alignment & Qt::AlignLeft) x = box.left();
    if (fit.alignment & Qt::AlignRight) x = box.right() - size.width();
    if (fit.alignment & Qt::AlignTop) y = box.top();
    if (fit.alignment & Qt::AlignBottom) y = box.bottom() - size.height();
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, fit.smooth);
    const bool repeatX = fit.repeat == ImageFit::Repeat::X || fit.repeat == ImageFit::Repeat::XY;
    const bool repeatY = fit.repeat == ImageFit::Repeat::Y || fit.repeat == ImageFit::Repeat::XY;
    // The tiling below divides by the size and advances by it, so a zero size has to leave here,
    // after undoing save().
    if (size.width() <= 0 || size.height() <= 0) {
        p.restore();
        return;
    }
    double startX = x, startY = y;
    // Steps back by whole tiles to the box's edge or just before it, so the aligned tile stays in
    // the pattern: a 30-wide tile centred in a 100-wide box has x = 35 and starts at -25, then 5,
    // 35, 65 and 95.
    if (repeatX) startX = x - std::ceil((x - box.left()) / size.width()) * size.width();
    if (repeatY) startY = y - std::ceil((y - box.top()) / size.height()) * size.height();
    for (double ty = startY; ty < box.bottom(); ty += size.height()) {
        for (double tx = startX; tx < box.right(); tx += size.width()) {
            p.drawImage(QRectF(QPointF(tx, ty), size), image);
            if (!repeatX) break;
        }
        if (!repeatY) break;
    }
    p.restore();
}

ResourceImage::ResourceImage(QWidget* parent) : QWidget(parent) {}

ResourceImage::ResourceImage(const QImage& image, ImageFit fit, QWidget* parent) : QWidget(parent), fit_(fit) {
    setImage(image);
}

void ResourceImage::setImage(const QImage& image) {
    const qint64 key = image.isNull() ? 0 : image.cacheKey();
    // The source's key is remembered because copy() gives image_ a key of its own, which would
    // never match the next call.
    if (key == sourceKey_ && (key != 0 || image_.isNull())) return;
    sourceKey_ = key;
    // A deep copy of our own: the cache may drop and reuse its entry at any time.
    image_ = image.isNull() ? QImage() : image.copy();
    update();
}

void ResourceImage::setFit(const ImageFit& fit) {
    fit_ = fit;
    update();
}

QSize ResourceImage::sizeHint() const { return image_.isNull() ? QSize(0, 0) : image_.size(); }

void ResourceImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    paintFittedImage(painter, QRectF(rect()), image_, fit_);
}

}  // namespace nuv
