// How long the artwork store takes to decode everything one full board needs: map layers, seed
// bank, cards and the sprite frames (with hit masks) of a busy formation, from a cold store.
#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "domain/original_catalog.h"
#include "editor/original_assets.h"

namespace {

using nuv::OriginalAssets;
using nuv::SpriteAppearance;

QCoro::Task<void> decodeBoard(OriginalAssets& assets, QString map, QList<SpriteAppearance> pieces) {
    auto board = assets.ensureBoardImages(
        map, {"pea", "sunflower", "wallnut", "cherry", "snow", "puff", "lily", "pumpkin"});
    co_await board;
    auto sprites = assets.ensurePieceImages(pieces, true);
    co_await sprites;
}

void BoardDecode(benchmark::State& state) {
    const nuv::BoardMap& map = nuv::BoardMap::all()[std::size_t(state.range(0))];
    QList<SpriteAppearance> pieces;
    for (const char* type :
         {"pea", "sunflower", "repeater", "wallnut", "pumpkin", "lily", "gloom", "cob", "zombie", "cone",
          "bucket", "football", "gargantuar", "imp", "ladder", "grave"}) {
        pieces.append({type, 0, 0, false});
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        OriginalAssets assets(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
        QCoro::waitFor(decodeBoard(assets, map.name, pieces));
        bytes = assets.images().bytes();
    }
    state.counters["decodedBytes"] = double(bytes);
    state.SetLabel(map.id.toStdString());
}
BENCHMARK(BoardDecode)->Arg(0)->Arg(2)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
