#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>

namespace nuv {

// An image drawn into `rect` under a transform, kept as a picture of the device pixels it covers so
// that later paints only copy it 1:1. The transform is taken apart into its scale (with the sign of
// a mirror) and its translation; the translation's whole pixels only move the picture, its fraction
// (in eighths of a pixel) is drawn into it, so a picture shows exactly what drawing the image under
// the transform would, at any place with the same fraction.
struct DeviceFit {
    double scaleX = 1, scaleY = 1;
    int phaseX = 0, phaseY = 0;  // eighths of a pixel
    QTransform baked;            // rect coordinates to the picture's pixels
    QSize pixels;
    QPoint at;  // where the picture's top-left goes, in device pixels

    // The part of a cache key that tells fits apart: scale, mirror and phase.
    QString keySuffix() const;
};

inline constexpr int kPhaseSteps = 8;
// Pictures above this many pixels are not kept (they are drawn directly).
inline constexpr qint64 kMaxDevicePicturePixels = 4096LL * 4096LL;

// The fit of `rect` under `device` (local coordinates to device pixels); none when the transform
// rotates or shears, or the picture would be empty or too large.
std::optional<DeviceFit> fitToDevice(const QTransform& device, const QRectF& rect);

// The picture of a fit: a transparent image of its pixels on which `draw` paints in the fitted
// rect's coordinates, antialiased and smoothly sampled as the board is.
QImage renderFitted(const DeviceFit& fit, const std::function<void(QPainter&)>& draw);

// The canvas's current coordinates to its device pixels, as a picture's position is given. Unlike
// QPainter::deviceTransform this leaves out the offset of a widget within its window, which the
// canvas adds again to whatever it draws.
QTransform toDevicePixels(const QPainter& canvas);

// Draws a picture 1:1 at its device position, at the canvas's opacity times `opacity`.
void drawAtDevicePixels(QPainter& canvas, const QImage& picture, QPoint at, double opacity = 1.0);

}  // namespace nuv
