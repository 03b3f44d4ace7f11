// PNG export and thumbnails over the generated artwork.
// ExportVsEncode: one export of a 5,000-piece board from a warm store (artwork check, drawing,
// encoding) against a bare encode of the same picture at the same level, side by side, at 1x and 4x.
// While the export runs, a 2 ms timer ticks on the GUI thread; its largest lateness is the longest
// time the window would have stood still ("stall_ms").
// EncodeLevel: the bare encode of the 1x and 4x pictures at each zlib level (-1: the writer's
// default), with time and size, the measurement behind the level the export uses.
// ThumbnailMemory: what a thumbnail leaves decoded in a cold store against what an export of the
// same formation does; the thumbnail decodes at 0.32 of full size and should cost about a tenth
// (0.32 squared) of the board's memory.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QTimer>

#include "domain/formation.h"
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

// The board of ExportVsEncode: 5,000 pieces of 15 types on the day lawn, with a seed bank.
Formation largeFormation() {
    const Formation busy = busyFormation();
    QList<nuv::Piece> pieces;
    for (int i = 0; i < 5000; ++i) {
        const nuv::Piece& model = busy.objects()[i % busy.objects().size()];
        pieces.append(nuv::Piece(nuv::PieceArgs{.id = QString::number(i),
                                                .type = model.type(),
                                                .row = i % 5,
                                                .col = (i / 5) % 9,
                                                .layer = nuv::ObjectSpec::byId(model.type()).layer}));
    }
    return busy.copy({.pieces = pieces});
}

// The longest lateness of a 2 ms timer on this thread while `work` runs its event loop.
template <typename Work>
double longestStall(Work&& work) {
    QElapsedTimer clock;
    clock.start();
    double last = 0, longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last - 2);
        last = now;
    });
    ticker.start();
    work();
    const double now = double(clock.nsecsElapsed()) / 1e6;
    return std::max(longest, now - last - 2);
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
    const Formation formation = largeFormation();
    const QByteArray warm = run(nuv::exportPng(assets, formation, {.multiplier = multiplier}));
    QImage picture;
    picture.loadFromData(warm, "PNG");
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);  // what the export encodes
    std::int64_t bytes = 0;
    double stall = 0;
    sideBySide(
        state,
        [&] {
            stall = std::max(
                stall, longestStall([&] {
                    bytes = run(nuv::exportPng(assets, formation, {.multiplier = multiplier})).size();
                }));
        },
        [&] { benchmark::DoNotOptimize(bareEncode(picture, nuv::kPngCompressionLevel)); });
    state.counters["pngBytes"] = double(bytes);
    state.counters["level"] = nuv::kPngCompressionLevel;
    state.counters["stall_ms"] = stall;
}
BENCHMARK(ExportVsEncode)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportVsEncode)->Arg(4)->Iterations(6)->Unit(benchmark::kMillisecond);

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
