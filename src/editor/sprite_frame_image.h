#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

#include "editor/resource_image.h"

namespace nuv {

class OriginalAssets;

// One sprite frame of the artwork store as an image source: a frame path and a decode scale. Equal
// sources (same path, same scale; a scale that is not a number equals nothing) are the same entry of
// any cache keyed by them.
struct SpriteFrameImage {
    QString path;
    double scale = 1.0;

    bool operator==(const SpriteFrameImage& other) const { return path == other.path && scale == other.scale; }
    // The frame decoded at the scale, owned by the caller; fails with the store's StateError.
    QCoro::Task<QImage> load(OriginalAssets& assets) const;
};
size_t qHash(const SpriteFrameImage& source, size_t seed = 0);

// A view of one sprite frame that keeps showing the previous frame while a new one loads.
class SpriteFrameView : public QWidget {
    Q_OBJECT
public:
    SpriteFrameView(OriginalAssets& assets, QWidget* parent = nullptr);
    void setSource(const SpriteFrameImage& source);
    const SpriteFrameImage& source() const { return source_; }
    const QImage& image() const { return image_; }
    void setFit(const ImageFit& fit);

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> fetch(SpriteFrameImage source, int generation);

    OriginalAssets& assets_;
    SpriteFrameImage source_;
    int generation_ = 0;
    QImage image_;
    ImageFit fit_{ImageFit::Mode::Contain, Qt::AlignCenter, ImageFit::Repeat::None, true};
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace nuv
