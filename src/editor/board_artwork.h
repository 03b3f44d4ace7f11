#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace nuv {

class OriginalAssets;

// What a board painter reads of the artwork: the manifests, the decoded images and greys, and a
// place to keep what it derives from them (frames scaled to the pixels they are drawn at, finished
// effect pictures). The artwork store answers from its caches on the GUI thread and starts loading
// what is missing; a snapshot of the store answers from a frozen copy on any thread.
class BoardArtwork {
  public:
    virtual ~BoardArtwork() = default;

    // The sprite, map and frame manifests and the kinds. They are fixed once the store has loaded,
    // so a painter off the GUI thread reads them too; nothing else of the store is touched there.
    virtual OriginalAssets& manifests() = 0;
    // The decoded image of `path` at `scale`, or nullopt (the store starts its load).
    virtual std::optional<QImage> image(const QString& path, double scale = 1.0) = 0;
    // The imitater grey of a frame, or nullopt (the store starts it when the colour frame is there).
    virtual std::optional<QImage> grayImage(const QString& spriteName, const QString& framePath,
                                            double scale) = 0;
    // Whether a decoded image is held under the image key, without counting as a use.
    virtual bool holdsImage(const QString& imageKey) const = 0;
    // Natural size of a decoded image file before scaling.
    virtual std::optional<QSizeF> sourceSize(const QString& path) const = 0;
    // Pictures derived from the artwork, kept across paints within the store's budget.
    virtual std::optional<QImage> derived(const QString& key) = 0;
    virtual void keepDerived(const QString& key, const QImage& image) = 0;
    // Whether the board is painted again from this artwork, so that a picture drawn once per paint
    // (a map layer) is worth keeping at its device pixels. A one-off drawing (an export) draws such
    // layers straight, each band only its own part.
    virtual bool paintsAgain() const { return true; }
};

}  // namespace nuv
