/*
 * Answers picture lookups from hashes taken at construction, so images the store loads later do
 * not appear. Keys are made by OriginalAssets, and the one for greys needs the store itself, not
 * just the captured hash.
 */
#include "editor/artwork_snapshot.h"

#include "editor/original_assets.h"

namespace nuv {
namespace {

// A missing key gives none rather than a null image; a hit shares its pixels with the stored
// QImage.
std::optional<QImage> found(const QHash<QString, QImage>& images, const QString& key) {
    const auto at = images.constFind(key);
    if (at == images.constEnd()) return std::nullopt;
    return *at;
}

}  // namespace

ArtworkSnapshot::ArtworkSnapshot(OriginalAssets& store)
    : store_(&store),
      images_(store.images().entries()),
      grays_(store.grayImages().entries()),
      sourceSizes_(store.sourceSizes()) {}

std::optional<QImage> ArtworkSnapshot::image(const QString& path, double scale) {
    return found(images_, OriginalAssets::imageKey(path, scale));
}

std::optional<QImage> ArtworkSnapshot::grayImage(const QString& spriteName, const QString& framePath,
                                                 double scale) {
    return found(grays_, store_->grayKey(spriteName, framePath, scale));
}

std::optional<QSizeF> ArtworkSnapshot::sourceSize(const QString& path) const {
    const auto at = sourceSizes_.constFind(path);
    if (at == sourceSizes_.constEnd()) return std::nullopt;
    return *at;
}

std::optional<QImage> ArtworkSnapshot::derived(const QString& key) {
    // The snapshot's own pictures come first, so one kept during the drawing wins over a captured
    // one with the same key.
    if (std::optional<QImage> own = found(derived_, key)) return own;
    // What the store had derived already (effect pictures made for the board) serves as well.
    return found(images_, key);
}

}  // namespace nuv
