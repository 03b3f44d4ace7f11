#include "editor/png_export.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <exception>
#include <memory>

#include "domain/errors.h"
#include "editor/artwork_snapshot.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"

namespace nuv {

namespace {

constexpr QSizeF kBoardSize{800, 600};
constexpr char16_t kSwitchMowers[] = u"小推车";

// Holds the colour and the grey cache for one run, so no trim evicts what the run decoded before it
// is drawn. Released on every way out, and only on a store that still exists.
class CacheHold {
  public:
    explicit CacheHold(OriginalAssets& assets) : assets_(&assets) {
        assets.images().hold();
        assets.grayImages().hold();
    }
    CacheHold(const CacheHold&) = delete;
    CacheHold& operator=(const CacheHold&) = delete;
    ~CacheHold() {
        if (!assets_) return;
        assets_->grayImages().release();
        assets_->images().release();
    }

  private:
    QPointer<OriginalAssets> assets_;
};

// The store went while a run awaited its artwork.
OriginalAssets& stillThere(const QPointer<OriginalAssets>& assets) {
    if (!assets) throw StateError(QStringLiteral("美术资源已释放"));
    return *assets;
}

// A transparent image of `size` with the board painted over it at `scaleX` x `scaleY` (any thread).
QImage drawBoard(BoardArtwork& artwork, const Formation& formation, BoardPainterOptions options, QSize size,
                 double scaleX, double scaleY) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw StateError(QStringLiteral("无法创建图像"));
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                          QPainter::TextAntialiasing);
    canvas.scale(scaleX, scaleY);
    BoardPainter(artwork, formation, std::move(options)).paint(canvas, kBoardSize);
    canvas.end();
    return image;
}

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(pngWriterCompression(kPngCompressionLevel));
    if (!writer.write(image)) return {};
    return bytes;
}

template <typename T>
struct Drawn {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Runs `work` with a snapshot of the store's artwork on the store's drawing pool and yields its
// result here; what it throws there is rethrown here. The snapshot is taken now, on the GUI thread.
template <typename T>
QCoro::Task<T> offTheGuiThread(OriginalAssets& store, std::function<T(BoardArtwork&)> work) {
    auto snapshot = std::make_shared<ArtworkSnapshot>(store);
    QFuture<Drawn<T>> running = QtConcurrent::run(&store.drawingPool(), [snapshot, work = std::move(work)] {
        Drawn<T> drawn;
        try {
            drawn.value.emplace(work(*snapshot));
        } catch (...) {
            drawn.failure = std::current_exception();
        }
        return drawn;
    });
    Drawn<T> drawn = co_await running;
    if (drawn.failure) std::rethrow_exception(drawn.failure);
    co_return std::move(*drawn.value);
}

}  // namespace

QSize exportImageSize(double multiplier, bool pokerWidth) {
    const double width = pokerWidth ? kPokerWidthFactor : 1.0;
    return QSize(static_cast<int>(std::lround(kBoardSize.width() * width * multiplier)),
                 static_cast<int>(std::lround(kBoardSize.height() * multiplier)));
}

QCoro::Task<QByteArray> exportPng(OriginalAssets& store, Formation formation, PngExportOptions options) {
    const double multiplier = options.multiplier;
    if (!std::isfinite(multiplier) || multiplier < kMinExportMultiplier ||
        multiplier > kMaxExportMultiplier) {
        throw ArgumentError(QStringLiteral("输出倍率必须在 0.25～4 之间（multiplier）：%1").arg(multiplier));
    }
    QPointer<OriginalAssets> assets(&store);
    CacheHold hold(store);

    const BoardMap& map = formation.map();
    auto boardImages = store.ensureBoardImages(map.name, formation.seedSlots());
    co_await boardImages;
    auto pieceImages = stillThere(assets).ensurePieceImages(formation.objects());
    co_await pieceImages;
    if (formation.display().isOn(QString::fromUtf16(kSwitchMowers))) {
        auto mowers = stillThere(assets).ensureSpriteTypes(
            {QStringLiteral("Lawnmower"), QStringLiteral("Poolcleaner"), QStringLiteral("Roofcleaner")});
        co_await mowers;
    }

    const double width = options.pokerWidth ? kPokerWidthFactor : 1.0;
    const QSize size = exportImageSize(multiplier, options.pokerWidth);
    const bool background = options.background;
    // Drawn and encoded off the GUI thread from what the store holds now; the image goes with the
    // worker's last reference whether or not encoding succeeds.
    auto drawing = offTheGuiThread<QByteArray>(
        stillThere(assets), [formation, size, background, multiplier, width](BoardArtwork& artwork) {
            const QImage image = drawBoard(artwork, formation, {.background = background, .helpers = false},
                                           size, multiplier * width, multiplier);
            return encodePng(image);
        });
    QByteArray bytes = co_await drawing;
    if (bytes.isEmpty()) throw StateError(QStringLiteral("PNG 编码失败"));
    co_return bytes;
}

QCoro::Task<std::optional<QImage>> renderThumbnail(OriginalAssets& store, Formation formation,
                                                   ThumbnailStillNeeded stillNeeded) {
    const auto wanted = [&stillNeeded] { return !stillNeeded || stillNeeded(); };
    if (!wanted()) co_return std::nullopt;
    QPointer<OriginalAssets> assets(&store);
    CacheHold hold(store);

    auto mapImages = store.ensureMapImages(formation.map().name);
    co_await mapImages;
    if (!wanted()) co_return std::nullopt;
    auto pieceImages = stillThere(assets).ensurePieceImages(formation.objects(), false, kThumbnailScale);
    co_await pieceImages;
    if (!wanted()) co_return std::nullopt;

    // No display switch at all: only the scene and the pieces, whatever the formation shows.
    const Formation scene = formation.copy({.display = DisplaySwitches()});
    auto drawing = offTheGuiThread<QImage>(stillThere(assets), [scene](BoardArtwork& artwork) {
        return drawBoard(artwork, scene, {.helpers = false, .resourceScale = kThumbnailScale}, kThumbnailSize,
                         kThumbnailScale, kThumbnailScale);
    });
    QImage image = co_await drawing;
    co_return image;
}

}  // namespace nuv
