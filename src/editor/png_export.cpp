#include "editor/png_export.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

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

// Snapshots of the store's artwork, one for each thread a picture is drawn on (what a drawing
// derives is kept in its own snapshot). Taken now, on the GUI thread.
using Snapshots = std::vector<std::shared_ptr<ArtworkSnapshot>>;
Snapshots snapshotsOf(OriginalAssets& store, int count) {
    Snapshots snapshots;
    for (int i = 0; i < count; ++i) snapshots.push_back(std::make_shared<ArtworkSnapshot>(store));
    return snapshots;
}

// Large pictures are drawn in horizontal bands side by side, one band per snapshot.
constexpr qint64 kPixelsPerBand = 1'000'000;
int bandsFor(QSize size) {
    return int(std::clamp<qint64>(qint64(size.width()) * size.height() / kPixelsPerBand, 1,
                                  OriginalAssets::kDrawingThreads));
}

// A transparent image of `size` with the board painted over it at `scaleX` x `scaleY`, each band
// on a thread of `pool` of its own (the calling thread draws too). Not on the GUI thread.
QImage drawBoardInBands(QThreadPool* pool, const Snapshots& snapshots, const Formation& formation,
                        const BoardPainterOptions& options, QSize size, double scaleX, double scaleY) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw StateError(QStringLiteral("无法创建图像"));
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int count = int(snapshots.size());
    const int rowsPerBand = (size.height() + count - 1) / count;
    std::vector<int> bands(static_cast<std::size_t>(count));
    std::iota(bands.begin(), bands.end(), 0);
    std::mutex failed;
    std::exception_ptr failure;
    QtConcurrent::blockingMap(pool, bands, [&](int band) {
        const int top = band * rowsPerBand;
        const int rows = std::min(rowsPerBand, size.height() - top);
        if (rows <= 0) return;
        try {
            // The band's rows of the one image, drawn in place.
            QImage view(bits + qsizetype(top) * stride, size.width(), rows, stride, image.format());
            view.fill(Qt::transparent);
            QPainter canvas(&view);
            canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                  QPainter::TextAntialiasing);
            canvas.translate(0, -top);
            canvas.scale(scaleX, scaleY);
            BoardPainter(*snapshots[std::size_t(band)], formation, options).paint(canvas, kBoardSize);
        } catch (...) {
            const std::lock_guard lock(failed);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return image;
}

// Runs `work` on the store's drawing pool and yields its result here; what it throws there is
// rethrown here.
template <typename T>
QCoro::Task<T> offTheGuiThread(OriginalAssets& store, std::function<T(QThreadPool*)> work) {
    QThreadPool* pool = &store.drawingPool();
    QFuture<Drawn<T>> running = QtConcurrent::run(pool, [pool, work = std::move(work)] {
        Drawn<T> drawn;
        try {
            drawn.value.emplace(work(pool));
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
    const Snapshots snapshots = snapshotsOf(stillThere(assets), bandsFor(size));
    auto drawing = offTheGuiThread<QByteArray>(
        stillThere(assets), [snapshots, formation, size, background, multiplier, width](QThreadPool* pool) {
            const QImage image =
                drawBoardInBands(pool, snapshots, formation, {.background = background, .helpers = false},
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
    const Snapshots snapshots = snapshotsOf(stillThere(assets), 1);
    auto drawing = offTheGuiThread<QImage>(stillThere(assets), [snapshots, scene](QThreadPool* pool) {
        return drawBoardInBands(pool, snapshots, scene, {.helpers = false, .resourceScale = kThumbnailScale},
                                kThumbnailSize, kThumbnailScale, kThumbnailScale);
    });
    QImage image = co_await drawing;
    co_return image;
}

}  // namespace nuv
