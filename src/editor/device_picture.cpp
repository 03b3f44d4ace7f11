/*
 * Turns a scale-and-move transform into a reusable picture plus a whole-pixel position.
 * toDevicePixels supplies the transform, fitToDevice splits it into a DeviceFit, renderFitted
 * paints the picture, and drawAtDevicePixels copies it to the canvas at the fit's position.
 */
#include "editor/device_picture.h"

#include <QPaintDevice>
#include <cmath>

namespace nuv {

QString DeviceFit::keySuffix() const {
    return QStringLiteral("|%1,%2@%3,%4")
        .arg(scaleX, 0, 'g', 8)
        .arg(scaleY, 0, 'g', 8)
        .arg(phaseX)
        .arg(phaseY);
}

std::optional<DeviceFit> fitToDevice(const QTransform& device, const QRectF& rect) {
    if (device.type() > QTransform::TxScale || rect.isEmpty()) return std::nullopt;
    DeviceFit fit;
    fit.scaleX = device.m11();
    fit.scaleY = device.m22();
    if (fit.scaleX == 0 || fit.scaleY == 0 || !std::isfinite(fit.scaleX) || !std::isfinite(fit.scaleY))
        return std::nullopt;
    // Flooring keeps the fraction non-negative, so -0.25 gives whole -1 and phase 6. A fraction
    // that rounds up to a full pixel carries over: 10.97 gives 7.76 eighths, rounded to 8, hence
    // whole 11 and phase 0.
    auto split = [](double offset, int& whole, int& phase) {
        const double floor = std::floor(offset);
        whole = int(floor);
        phase = int(std::lround((offset - floor) * kPhaseSteps));
        if (phase == kPhaseSteps) {
            ++whole;
            phase = 0;
        }
    };
    // Must come before split, whose conversion to int needs a finite offset within range.
    if (!std::isfinite(device.dx()) || !std::isfinite(device.dy()) || std::abs(device.dx()) > 1e6 ||
        std::abs(device.dy()) > 1e6)
        return std::nullopt;
    int wholeX = 0, wholeY = 0;
    split(device.dx(), wholeX, fit.phaseX);
    split(device.dy(), wholeY, fit.phaseY);
    const QTransform phased(fit.scaleX, 0, 0, fit.scaleY, double(fit.phaseX) / kPhaseSteps,
                            double(fit.phaseY) / kPhaseSteps);
    const QRect covered = phased.mapRect(rect).toAlignedRect();
    // Widening to 64 bits before the product keeps large sides from overflowing int.
    if (covered.isEmpty() || qint64(covered.width()) * covered.height() > kMaxDevicePicturePixels)
        return std::nullopt;
    // Moves the covered box to the picture's origin. Under a mirror with scaleX -1, a rect from 0
    // to 10 covers -10 to 0, so baked shifts by +10 while `at` lies 10 pixels left of wholeX.
    fit.baked = phased * QTransform::fromTranslate(-covered.left(), -covered.top());
    fit.pixels = covered.size();
    fit.at = QPoint(wholeX, wholeY) + covered.topLeft();
    return fit;
}

QImage renderFitted(const DeviceFit& fit, const std::function<void(QPainter&)>& draw) {
    QImage picture(fit.pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setTransform(fit.baked);
    draw(p);
    p.end();
    return picture;
}

QTransform toDevicePixels(const QPainter& canvas) {
    const double ratio = canvas.device() != nullptr ? canvas.device()->devicePixelRatioF() : 1.0;
    return canvas.worldTransform() * QTransform::fromScale(ratio, ratio);
}

void drawAtDevicePixels(QPainter& canvas, const QImage& picture, QPoint at, double opacity) {
    const double ratio = canvas.device() != nullptr ? canvas.device()->devicePixelRatioF() : 1.0;
    canvas.save();
    // Replaces the canvas's transform and cancels the device pixel ratio, so `at` counts device
    // pixels: at ratio 2 the scale is 0.5.
    canvas.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    if (opacity < 1) canvas.setOpacity(canvas.opacity() * std::clamp(opacity, 0.0, 1.0));
    canvas.drawImage(at, picture);
    canvas.restore();
}

}  // namespace nuv
