/*
 * Draws into a transparent image and puts the result back on the canvas in one step. The
 * constructor sizes the image to the device area that can be seen and shifts the painter to match;
 * composite ends that painter, lets the filter change the pixels and draws the image at its device
 * position. A layer destroyed without composite leaves the canvas untouched.
 */
#include "editor/board_layer.h"

#include <QPaintDevice>
#include <algorithm>
#include <cmath>

namespace nuv {

BoardLayer::BoardLayer(QPainter& canvas, const QRectF& bounds) : canvas_(canvas) {
    const QTransform transform = canvas.transform();
    QRectF area = transform.mapRect(bounds);
    // Only the part inside the clip is allocated, so a small repaint needs a small image.
    if (canvas.hasClipping()) area &= transform.mapRect(canvas.clipBoundingRect());
    device_ = area.toAlignedRect();
    const double ratio = canvas.device() != nullptr ? canvas.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::ceil(device_.width() * ratio))),
                       std::max(1, int(std::ceil(device_.height() * ratio))));
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    painter_.emplace(&image_);
    painter_->setRenderHints(canvas.renderHints());
    // The shift comes after the canvas transform, in device coordinates, so the top left of
    // device_ falls on the image's origin.
    painter_->setTransform(transform * QTransform::fromTranslate(-device_.x(), -device_.y()));
}

BoardLayer::~BoardLayer() {
    if (!done_) painter_->end();
}

void BoardLayer::composite(double opacity, const Filter& filter) {
    if (done_) return;
    done_ = true;
    // Painting has to be finished before the filter touches the image's pixels.
    painter_->end();
    if (device_.isEmpty()) return;
    if (filter) filter(image_);
    canvas_.save();
    canvas_.resetTransform();
    canvas_.setOpacity(canvas_.opacity() * std::clamp(opacity, 0.0, 1.0));
    canvas_.drawImage(QPointF(device_.topLeft()), image_);
    canvas_.restore();
}

void multiplyChannels(QImage& image, double red, double green, double blue) {
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0) continue;
            // In premultiplied pixels no channel may exceed alpha: 100 times 1.5 at alpha 120
            // becomes 120.
            auto scaled = [a](int c, double m) { return std::clamp(int(std::lround(c * m)), 0, a); };
            line[x] = qRgba(scaled(qRed(p), red), scaled(qGreen(p), green), scaled(qBlue(p), blue), a);
        }
    }
}

void blacken(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
}

}  // namespace nuv
