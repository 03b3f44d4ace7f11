#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <functional>
#include <optional>

namespace nuv {

// An offscreen layer of a canvas: what is drawn through `painter()` (in the canvas's current
// coordinates) lands in an image of the canvas's device pixels over `bounds`, which `composite`
// filters and draws back at an opacity. Stands in for the drawing library's save-layer, which the
// painter needs for tints, fog masks and the half-transparent planting preview.
class BoardLayer {
  public:
    // Premultiplied ARGB pixels of the layer, changed in place before compositing.
    using Filter = std::function<void(QImage&)>;

    BoardLayer(QPainter& canvas, const QRectF& bounds);
    ~BoardLayer();
    BoardLayer(const BoardLayer&) = delete;
    BoardLayer& operator=(const BoardLayer&) = delete;

    QPainter& painter() { return *painter_; }
    // Ends the layer and draws it onto the canvas; a layer composites once.
    void composite(double opacity = 1.0, const Filter& filter = {});

  private:
    QPainter& canvas_;
    QRect device_;
    QImage image_;
    std::optional<QPainter> painter_;
    bool done_ = false;
};

// Channel multipliers on premultiplied pixels (alpha unchanged), as a colour matrix would apply them
// to straight colours: each channel is clamped to its alpha.
void multiplyChannels(QImage& image, double red, double green, double blue);
// Every pixel black with its own alpha.
void blacken(QImage& image);

}  // namespace nuv
