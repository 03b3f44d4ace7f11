#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace nuv {

// How a cached picture fills its box.
struct ImageFit {
    enum class Mode { Fill, Contain, Cover, Natural };
    enum class Repeat { None, X, Y, XY };
    Mode mode = Mode::Fill;
    Qt::Alignment alignment = Qt::AlignCenter;
    Repeat repeat = Repeat::None;
    bool smooth = false;  // false: nearest-pixel sampling
};

// Paints `image` into `box` with the given fit (nothing for a null image).
void paintFittedImage(QPainter& painter, const QRectF& box, const QImage& image, const ImageFit& fit);

// Shows a decoded image through its own copy, so the cache may evict its entry while the view still
// shows the picture. Callers pass the image straight from a cache read and set it again when the
// artwork store's revision changes; the view replaces its copy only for another image object.
class ResourceImage : public QWidget {
    Q_OBJECT
public:
    explicit ResourceImage(QWidget* parent = nullptr);
    ResourceImage(const QImage& image, ImageFit fit, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setFit(const ImageFit& fit);
    const QImage& image() const { return image_; }
    const ImageFit& fit() const { return fit_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    qint64 sourceKey_ = 0;
    ImageFit fit_;
};

}  // namespace nuv
