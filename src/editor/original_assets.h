#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/json.h"
#include "editor/asset_bundle.h"
#include "editor/board_artwork.h"
#include "editor/image_resources.h"

namespace nuv {

class Piece;

namespace detail {
// The result of a worker job: its value, or the failure to rethrow on the GUI thread.
template <typename T>
struct WorkOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
}  // namespace detail

// One layer of a map's picture: an image drawn with its top-left at (x, y) in board units.
struct MapLayer {
    QString path;
    double x = 0;
    double y = 0;
};

// One part of a sprite: a plain image or a sheet whose frame the piece's frame row and column choose.
struct SpritePart {
    QString path;
    double x = 0, y = 0;    // top-left in sprite coordinates
    double w = 0, h = 0;    // drawn size
    double rw = 0, rh = 0;  // pixel size of the frame, also the size of its hit mask
    // A drop shadow ("…/shadow.png"): never counts for bounds, hits or masks.
    bool isShadow() const { return path.endsWith(QLatin1String("/shadow.png")); }
};

struct SpriteEntry {
    double px = 0, py = 0;  // the anchor
    QList<SpritePart> images;
    // Set when the manifest entry is malformed (non-numeric coordinates, a part that is not an
    // object…); `checked()` then fails with a TypeError carrying it.
    QString malformed;
    const SpriteEntry& checked() const;
};

// A sheet of frames of equal size, frames named in row-major order.
struct SheetEntry {
    int cols = 1;
    int rows = 1;
    double w = 0, h = 0;
    QStringList frames;
};

// What the sprite side needs of a placed piece.
struct SpriteAppearance {
    QString type;
    int frameRow = 0;
    int frameCol = 0;
    bool imitater = false;
    bool operator==(const SpriteAppearance&) const = default;
};
size_t qHash(const SpriteAppearance& appearance, size_t seed = 0);

// The artwork store of one engine: the four manifests, the font, the colour and grey image caches,
// frames cut from sprite sheets, imitater greys and 1-bit hit masks. Painting never waits: `image`
// and friends answer what is cached and start loading the rest; `revisionChanged` tells views to
// redraw. Decoding runs on a worker pool, at most four load jobs at a time (four decode chains fed
// strictly round robin). GUI-thread object; one per engine.
class OriginalAssets : public QObject, public BoardArtwork {
    Q_OBJECT
public:
    static constexpr std::int64_t kImageBudget = 25'165'824;  // 24 MiB
    static constexpr std::int64_t kGrayBudget = 8'388'608;    // 8 MiB
    static constexpr int kDecodeChains = 4;
    static constexpr double kDefaultLight = 1.9;
    static constexpr int kDrawingThreads = 4;

    // `clock` (optional, must outlive the store) drives the caches' eviction.
    explicit OriginalAssets(AssetBundle bundle = AssetBundle::locate(), CacheClock* clock = nullptr,
                            QObject* parent = nullptr);
    ~OriginalAssets() override;

    const AssetBundle& bundle() const { return bundle_; }

    // Loads the manifests and registers the font; the first call starts it, every call answers that
    // same operation (also once it failed).
    QFuture<void> ensureLoaded();
    int revision() const { return revision_; }

    // --- manifests
    const QHash<QString, QList<MapLayer>>& maps() const { return maps_; }
    const QList<MapLayer>* mapLayers(const QString& mapName) const;
    const QHash<QString, SpriteEntry>& sprites() const { return sprites_; }
    const SpriteEntry* sprite(const QString& name) const;
    // The raw "sprites.json" (for readers of keys beyond the parsed ones, such as a part's "rows").
    const Json& spritesManifest() const { return spritesJson_; }
    const QHash<QString, QString>& kinds() const { return kinds_; }
    QString kind(const QString& spriteName) const { return kinds_.value(spriteName); }
    double light(const QString& spriteName) const { return lights_.value(spriteName, kDefaultLight); }
    const SheetEntry* sheet(const QString& sheetPath) const;
    const QHash<QString, SheetEntry>& frameIndex() const { return frameIndex_; }
    // The sheet and source rectangle of a frame key ("frames/<name>.png").
    std::optional<std::pair<QString, QRectF>> frameSource(const QString& frameKey) const;

    // --- images
    // "path" at scale 1, else "path@<scale with three decimals>".
    static QString imageKey(const QString& path, double scale);
    // "assets/original/image/Card/<card name>[_i].png".
    static QString cardPath(const QString& type, bool imitater = false);
    // The cached image (a use of the cache); when absent, starts its load and answers nullopt.
    std::optional<QImage> image(const QString& path, double scale = 1.0) override;
    // Completes when the image is cached or its load failed (never fails itself).
    QFuture<void> loadImage(const QString& path, double scale = 1.0);
    // Some image (or imitater grey) is being loaded.
    bool loadingImages() const { return !imageLoading_.isEmpty() || !grayLoading_.isEmpty(); }
    // Completes when every image load under way now has ended, loaded or failed.
    QCoro::Task<void> whenLoadsEnded();
    // Natural size of a decoded image file before scaling.
    std::optional<QSizeF> sourceSize(const QString& path) const override;
    const QHash<QString, QSizeF>& sourceSizes() const { return sourceSizes_; }

    QCoro::Task<void> ensureBoardImages(QString mapName, QStringList seedSlots);
    QCoro::Task<void> ensureMapImages(QString mapName);
    Json resourceStats() const;
    // Memory pressure: every unpinned image goes at once (unless a cache is held).
    void releaseColdImages();

    ImageResources& images() { return images_; }
    ImageResources& grayImages() { return grayImages_; }

    // --- sprites
    // The sprites of a type: N, N + "_back", and "GloomPuff" for "Gloomshroom".
    static QStringList spriteNamesOfType(const QString& type);
    // (sprite name, part) of every part of the type's sprites, in order.
    QList<std::pair<QString, const SpritePart*>> spriteParts(const QString& type) const;
    QString spriteFramePath(const SpritePart& part, int frameRow, int frameCol) const;
    std::optional<QImage> spriteImage(const SpritePart& part, int frameRow, int frameCol, double scale,
                                      const std::optional<QString>& imitation = std::nullopt);
    QString grayKey(const QString& spriteName, const QString& framePath, double scale) const;
    std::optional<QImage> grayImage(const QString& spriteName, const QString& framePath,
                                    double scale) override;

    // --- the painter's view (BoardArtwork)
    OriginalAssets& manifests() override { return *this; }
    bool holdsImage(const QString& imageKey) const override { return images_.containsKey(imageKey); }
    std::optional<QImage> derived(const QString& key) override { return images_.image(key); }
    void keepDerived(const QString& key, const QImage& image) override { images_.store(key, image); }
    // The pool that board pictures drawn off the GUI thread run on; the store waits for it when it
    // goes, so such a drawing may read the manifests to its end.
    QThreadPool& drawingPool() { return drawingPool_; }

    QCoro::Task<void> ensurePieceImages(QList<SpriteAppearance> pieces, bool hitMasks = false,
                                        double scale = 1.0);
    QCoro::Task<void> ensurePieceImages(QList<Piece> pieces, bool hitMasks = false, double scale = 1.0);
    QCoro::Task<void> ensureSpriteTypes(QStringList names);
    bool pieceImagesReady(const SpriteAppearance& piece);
    // Pins the piece's frames (and greys); the answered operation removes exactly those pins once.
    std::function<void()> retainPieceImages(const SpriteAppearance& piece);
    template <typename Start>
    auto retainImitationDuring(Start start) {
        return grayImages_.retainDuring(std::move(start));
    }
    // A frame image owned by the caller; StateError "Cannot load sprite frame <path>" when missing.
    QCoro::Task<QImage> loadFrameImage(QString framePath, double scale = 1.0);
    bool frameOpaqueAt(const SpritePart& part, int frameRow, int frameCol, int x, int y);
    const QByteArray* hitMask(const QString& frameKey) const;

    static SpriteAppearance appearanceOf(const Piece& piece);

    // The imitater grey of raw premultiplied RGBA pixels: every colour channel becomes
    // min(round((max + min) x light / 2), alpha), alpha is kept.
    static QImage grayOf(const QImage& colour, double light);
    // A 1-bit mask, row-major, bit i % 8 of byte i / 8 set where alpha > 15.
    static QByteArray maskOf(const QImage& frame);

    // Counters for diagnostics and tests.
    int sheetDecodes() const { return sheetDecodes_; }
    int fileDecodes() const { return fileDecodes_; }

signals:
    void revisionChanged(int revision);

private:
    class DecodeChain;
    struct DecodedFile {
        QImage image;
        QSizeF natural;
    };

    void bump();
    QCoro::Task<void> load(std::shared_ptr<QPromise<void>> promise);
    QCoro::Task<void> loadSteps();
    QCoro::Task<void> runLoadJob(std::shared_ptr<QPromise<void>> promise, QString key, QString path,
                                 double scale, bool counted);
    // `counted`: the caller already counted itself among the sheet's users.
    QCoro::Task<QImage> extractFrame(QString frameKey, double scale, bool counted = false);
    QFuture<void> ensureFrameMask(const QString& frameKey);
    QCoro::Task<void> runMaskJob(std::shared_ptr<QPromise<void>> promise, QString frameKey);
    QCoro::Task<void> runGrayJob(std::shared_ptr<QPromise<void>> promise, QString grayKey,
                                 QString framePath, QImage colour, double light);
    QCoro::Task<void> ensureSprite(QString type, int frameRow, int frameCol, double scale, bool hitMasks,
                                   bool imitation);
    QByteArray readAsset(const QString& relative) const;

    AssetBundle bundle_;
    std::shared_ptr<int> life_;
    QThreadPool pool_;
    QThreadPool drawingPool_;
    ImageResources images_;
    ImageResources grayImages_;
    int revision_ = 0;

    std::optional<QFuture<void>> loaded_;
    QHash<QString, QList<MapLayer>> maps_;
    QHash<QString, SheetEntry> frameIndex_;
    QHash<QString, std::pair<QString, QRectF>> frameSources_;
    QHash<QString, SpriteEntry> sprites_;
    Json spritesJson_ = Json::object();
    QHash<QString, double> lights_;
    QHash<QString, QString> kinds_;

    QHash<QString, QFuture<void>> imageLoading_;
    QHash<QString, QFuture<detail::WorkOutcome<QImage>>> sheetLoading_;
    QHash<QString, int> sheetUsers_;
    QHash<QString, QSizeF> sourceSizes_;
    QList<std::shared_ptr<DecodeChain>> decodeSlots_;
    int nextDecodeSlot_ = 0;

    QHash<QString, QFuture<void>> grayLoading_;
    QHash<QString, QFuture<void>> frameMaskLoading_;
    QHash<QString, QByteArray> hitMasks_;

    int sheetDecodes_ = 0;
    int fileDecodes_ = 0;
};

}  // namespace nuv
