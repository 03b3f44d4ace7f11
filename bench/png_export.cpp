// PNG export and thumbnails over the generated artwork. ExportPng: the time of one export of a busy
// board from a warm store (drawing and encoding). ThumbnailMemory: what a thumbnail leaves decoded in
// a cold store against what an export of the same formation does; the thumbnail decodes at 0.32 of
// full size and should cost about a tenth (0.32 squared) of the board's memory.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include "editor/original_assets.h"
#include "editor/png_export.h"

namespace {

using nuv::Formation;
using nuv::OriginalAssets;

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

void ExportPng(benchmark::State& state) {
    const double multiplier = double(state.range(0)) / 4.0;
    OriginalAssets assets(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
    const Formation formation = busyFormation();
    run(nuv::exportPng(assets, formation, {.multiplier = multiplier}));  // warm the store
    std::int64_t bytes = 0;
    for (auto _ : state) bytes = run(nuv::exportPng(assets, formation, {.multiplier = multiplier})).size();
    state.counters["pngBytes"] = double(bytes);
    state.counters["multiplier"] = multiplier;
}
BENCHMARK(ExportPng)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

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
