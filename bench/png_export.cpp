// PNG export and thumbnails over the generated artwork.
// ExportVsEncode: one export of a busy board from a warm store (artwork check, drawing, encoding)
// against a bare encode of the same picture at the same level, side by side, at 1x and 4x.
// EncodeLevel: the bare encode of the 1x and 4x pictures at each zlib level (-1: the writer's
// default), with time and size, the measurement behind the level the export uses.
// ThumbnailMemory: what a thumbnail leaves decoded in a cold store against what an export of the
// same formation does; the thumbnail decodes at 0.32 of full size and should cost about a tenth
// (0.32 squared) of the board's memory.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QBuffer>
#include <QImageWriter>

#include "editor/original_assets.h"
#include "editor/png_export.h"
#include "side_by_side.h"

namespace {

using nuv::Formation;
using nuv::OriginalAssets;
using nuv::bench::sideBySide;

Formation busyFormation() {
    QList<nuv::Piece> pieces;
    const char* types[] = {"pea",      "sunflower", "repeater", "wallnut",    "pumpkin",
                           "gloom",    "cob",       "zombie",   "cone",       "bucket",
                           "football", "imp",       "ladder",   "gargantuar", "grave"};
    int index = 0;
    for (const char* type : types) {
        pieces.append(nuv::Piece(nuv::PieceArgs{.id = QString::number(index),
                                                .type = QString::fromLatin1(type),
                                                .row = index % 5,
                                                .col = index % 7,
                                                .layer = 0}));
        ++index;
    }
    return Formation(nuv::FormationArgs{
        .mapId = QStringLiteral("day"),
        .seedSlots = {"pea", "sunflower", "wallnut", "cherry", "snow", "puff", "lily", "pumpkin"},
        .pieces = pieces,
    });
}

template <typename T>
T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

QByteArray bareEncode(const QImage& image, int level) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (level >= 0) writer.setCompression(nuv::pngWriterCompression(level));
    writer.write(image);
    return bytes;
}

void ExportVsEncode(benchmark::State& state) {
    const double multiplier = double(state.range(0));
    OriginalAssets assets(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
    const Formation formation = busyFormation();
    const QByteArray warm = run(nuv::exportPng(assets, formation, {.multiplier = multiplier}));
    QImage picture;
    picture.loadFromData(warm, "PNG");
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);  // what the export encodes
    std::int64_t bytes = 0;
    sideBySide(
        state, [&] { bytes = run(nuv::exportPng(assets, formation, {.multiplier = multiplier})).size(); },
        [&] { benchmark::DoNotOptimize(bareEncode(picture, nuv::kPngCompressionLevel)); });
    state.counters["pngBytes"] = double(bytes);
    state.counters["level"] = nuv::kPngCompressionLevel;
}
BENCHMARK(ExportVsEncode)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void EncodeLevel(benchmark::State& state) {
    const double multiplier = double(state.range(0));
    const int level = int(state.range(1));
    OriginalAssets assets(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
    QImage picture;
    picture.loadFromData(run(nuv::exportPng(assets, busyFormation(), {.multiplier = multiplier})), "PNG");
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::int64_t bytes = 0;
    for (auto _ : state) bytes = bareEncode(picture, level).size();
    state.counters["pngBytes"] = double(bytes);
    state.counters["level"] = level;
}
BENCHMARK(EncodeLevel)->ArgsProduct({{1, 4}, {-1, 0, 1, 2, 3, 4, 5, 6, 9}})->Unit(benchmark::kMillisecond);

void ThumbnailMemory(benchmark::State& state) {
    const Formation formation = busyFormation();
    std::int64_t board = 0, thumbnail = 0;
    for (auto _ : state) {
        OriginalAssets forBoard(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
        run(nuv::exportPng(forBoard, formation));
        board = forBoard.images().bytes() + forBoard.grayImages().bytes();
        OriginalAssets forThumbnail(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
        run(nuv::renderThumbnail(forThumbnail, formation, [] { return true; }));
        thumbnail = forThumbnail.images().bytes() + forThumbnail.grayImages().bytes();
    }
    const double ratio = board > 0 ? double(thumbnail) / double(board) : 1.0;
    state.counters["boardBytes"] = double(board);
    state.counters["thumbnailBytes"] = double(thumbnail);
    state.counters["ratio"] = ratio;
    if (ratio > 0.15) state.SkipWithError("a thumbnail costs well over a tenth of a board's memory");
}
BENCHMARK(ThumbnailMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
