// How long the artwork store takes to decode everything one full board needs: map layers, seed
// bank, cards and the sprite frames (with hit masks) of a busy formation, into a store whose
// manifests are already loaded (manifest loading is not timed). Side by side with a bare decode of
// the same files (every image file and sprite sheet the store read) with the image reader on as many
// threads as the store's decode chains.
#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QBuffer>
#include <QImageReader>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include "domain/original_catalog.h"
#include "editor/original_assets.h"
#include "side_by_side.h"

namespace {

using nuv::OriginalAssets;
using nuv::SpriteAppearance;
using nuv::bench::sideBySide;

const QStringList kSeeds = {"pea", "sunflower", "wallnut", "cherry", "snow", "puff", "lily", "pumpkin"};

QCoro::Task<void> decodeBoard(OriginalAssets& assets, QString map, QList<SpriteAppearance> pieces) {
    auto board = assets.ensureBoardImages(map, kSeeds);
    co_await board;
    auto sprites = assets.ensurePieceImages(pieces, true);
    co_await sprites;
}

QCoro::Task<void> manifests(OriginalAssets& assets) {
    auto loaded = assets.ensureLoaded();
    co_await loaded;
}

std::unique_ptr<OriginalAssets> loadedStore() {
    auto assets = std::make_unique<OriginalAssets>(nuv::AssetBundle(nuv::AssetBundle::buildRoot()));
    QCoro::waitFor(manifests(*assets));
    return assets;
}

// The files behind what a store decoded: plain images by their path, frames by their sheet.
QStringList filesOf(const OriginalAssets& assets, const QList<QString>& keys) {
    QSet<QString> seen;
    QStringList files;
    for (const QString& key : keys) {
        const auto source = assets.frameSource(key);
        const QString file = source ? source->first : key;
        if (!seen.contains(file)) {
            seen.insert(file);
            files.append(file);
        }
    }
    return files;
}

void BoardDecode(benchmark::State& state) {
    const nuv::BoardMap& map = nuv::BoardMap::all()[std::size_t(state.range(0))];
    QList<SpriteAppearance> pieces;
    for (const char* type :
         {"pea", "sunflower", "repeater", "wallnut", "pumpkin", "lily", "gloom", "cob", "zombie", "cone",
          "bucket", "football", "gargantuar", "imp", "ladder", "grave"}) {
        pieces.append({type, 0, 0, false});
    }
    const nuv::AssetBundle bundle(nuv::AssetBundle::buildRoot());
    QStringList files;
    {
        auto probe = loadedStore();
        QCoro::waitFor(decodeBoard(*probe, map.name, pieces));
        files = filesOf(*probe, probe->images().keys());
    }
    QThreadPool pool;
    pool.setMaxThreadCount(OriginalAssets::kDecodeChains);
    std::int64_t bytes = 0;
    std::unique_ptr<OriginalAssets> next;
    sideBySide(
        state, [&] { next = loadedStore(); },  // a fresh store with its manifests, untimed
        [&] {
            QCoro::waitFor(decodeBoard(*next, map.name, pieces));
            bytes = next->images().bytes();
        },
        [&] {
            QtConcurrent::blockingMap(&pool, files, [&bundle](const QString& file) {
                QByteArray data = bundle.load(QStringLiteral("assets/original/") + file);
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                benchmark::DoNotOptimize(reader.read());
            });
        });
    state.counters["decodedBytes"] = double(bytes);
    state.counters["files"] = double(files.size());
    state.SetLabel(map.id.toStdString());
}
BENCHMARK(BoardDecode)->Arg(0)->Arg(2)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
