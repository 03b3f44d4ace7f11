#include "editor/png_export.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "domain/errors.h"
#include "editor/board_painter.h"
#include "editor/original_assets.h"
#include "platform/file_dialogs.h"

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

// A transparent image of `size` with the board painted over it at `scaleX` x `scaleY`.
QImage drawBoard(OriginalAssets& assets, const Formation& formation, BoardPainterOptions options, QSize size,
                 double scaleX, double scaleY) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw StateError(QStringLiteral("无法创建图像"));
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                          QPainter::TextAntialiasing);
    canvas.scale(scaleX, scaleY);
    BoardPainter(assets, formation, std::move(options)).paint(canvas, kBoardSize);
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
    QImage image =
        drawBoard(stillThere(assets), formation, {.background = options.background, .helpers = false},
                  exportImageSize(multiplier, options.pokerWidth), multiplier * width, multiplier);
    // The worker gets its own reference; the pixels are shared, never written again, and go with
    // the last reference whether or not encoding succeeds.
    auto encoding = runBlocking<QByteArray>([image = std::move(image)]() { return encodePng(image); });
    QByteArray bytes = co_await encoding;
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
    co_return drawBoard(stillThere(assets), scene, {.helpers = false, .resourceScale = kThumbnailScale},
                        kThumbnailSize, kThumbnailScale, kThumbnailScale);
}

}  // namespace nuv
