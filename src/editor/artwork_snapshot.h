#pragma once

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include "editor/board_artwork.h"

namespace nuv {

class OriginalAssets;

// The artwork a picture drawn off the GUI thread needs, taken from the store on the GUI thread: the
// decoded images and greys as they are now (shared, not copied) and the natural sizes of the files.
// What is not in it stays out of the picture; nothing is loaded. Pictures derived during the drawing
// are kept in the snapshot and go with it. One snapshot serves one thread at a time.
class ArtworkSnapshot final : public BoardArtwork {
  public:
    // On the GUI thread. `store` must outlive the snapshot (the store waits for its drawing pool).
    explicit ArtworkSnapshot(OriginalAssets& store);

    OriginalAssets& manifests() override { return *store_; }
    std::optional<QImage> image(const QString& path, double scale = 1.0) override;
    std::optional<QImage> grayImage(const QString& spriteName, const QString& framePath,
                                    double scale) override;
    bool holdsImage(const QString& imageKey) const override { return images_.contains(imageKey); }
    std::optional<QSizeF> sourceSize(const QString& path) const override;
    std::optional<QImage> derived(const QString& key) override;
    void keepDerived(const QString& key, const QImage& image) override { derived_.insert(key, image); }
    bool paintsAgain() const override { return false; }

  private:
    OriginalAssets* store_;
    QHash<QString, QImage> images_;
    QHash<QString, QImage> grays_;
    QHash<QString, QSizeF> sourceSizes_;
    QHash<QString, QImage> derived_;
};

}  // namespace nuv
