/*
 * Loads one frame of artwork asynchronously and paints it, fitted, in a widget. setSource numbers
 * each fetch through generation_, so when several overlap only the newest may replace image_ and
 * emit loaded. Until then paintEvent goes on drawing the old picture.
 */
#include "editor/sprite_frame_image.h"

#include <QDebug>
#include <QPainter>

#include "domain/errors.h"
#include "editor/original_assets.h"

namespace nuv {

QCoro::Task<QImage> SpriteFrameImage::load(OriginalAssets& assets) const {
    auto pending1 = assets.loadFrameImage(path, scale);
    co_return co_await pending1;
}

size_t qHash(const SpriteFrameImage& source, size_t seed) { return qHashMulti(seed, source.path, source.scale); }

SpriteFrameView::SpriteFrameView(OriginalAssets& assets, QWidget* parent) : QWidget(parent), assets_(assets) {}

void SpriteFrameView::setSource(const SpriteFrameImage& source) {
    if (source == source_ && !image_.isNull()) return;
    source_ = source;
    fetch(source, ++generation_);
}

void SpriteFrameView::setFit(const ImageFit& fit) {
    fit_ = fit;
    update();
}

QCoro::Task<void> SpriteFrameView::fetch(SpriteFrameImage source, int generation) {
    std::weak_ptr<int> life = life_;
    try {
        auto pending2 = source.load(assets_);
        QImage image = co_await pending2;
        // The life test comes first, because generation_ belongs to the widget, which may be gone
        // after the await. Two quick calls get generations 1 and 2; if the first ends last, 1 != 2
        // drops its image.
        if (life.expired() || generation != generation_) co_return;
        image_ = std::move(image);
        update();
        emit loaded();
    } catch (const NuvError& e) {
        if (!life.expired()) qDebug().noquote() << e.message();
    }
}

void SpriteFrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFittedImage(painter, QRectF(rect()), image_, fit_);
}

}  // namespace nuv
