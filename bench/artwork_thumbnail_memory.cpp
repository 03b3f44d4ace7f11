// Memory held by the artwork store after 1,000 thumbnail-scale loads (map layers and sprite frames at
// 0.32, as the library's thumbnails decode them): once the caches' eviction has run, the colour and
// grey caches must be back within their budgets. Eviction runs on a fake clock, so nothing waits.
#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "domain/original_catalog.h"
#include "editor/cache_clock.h"
#include "editor/original_assets.h"

namespace {

using nuv::OriginalAssets;
using nuv::SpriteAppearance;

class SteppedClock final : public nuv::CacheClock {
  public:
    std::int64_t nowMicros() const override { return now_; }
    std::unique_ptr<nuv::CacheTimer> singleShot(std::chrono::milliseconds delay,
                                                std::function<void()> fire) override {
        due_.push_back({now_ + delay.count() * 1000, std::move(fire)});
        return std::make_unique<nuv::CacheTimer>();
    }
    // Moves time on and fires what fell due (a fired timer's handle may already be gone: the cache
    // clears its handle first thing when the timer fires, so firing after that is harmless here).
    void advance(std::int64_t micros) {
        now_ += micros;
        auto due = std::move(due_);
        due_.clear();
        for (auto& [at, fire] : due) {
            if (at <= now_) {
                fire();
            } else {
                due_.push_back({at, std::move(fire)});
            }
        }
    }

  private:
    std::int64_t now_ = 0;
    std::vector<std::pair<std::int64_t, std::function<void()>>> due_;
};

QCoro::Task<void> thumbnail(OriginalAssets& assets, QString map, QList<SpriteAppearance> pieces) {
    auto layers = assets.ensureMapImages(map);
    co_await layers;
    auto sprites = assets.ensurePieceImages(pieces, false, 0.32);
    co_await sprites;
}

void ThumbnailMemory(benchmark::State& state) {
    const auto maps = nuv::BoardMap::all();
    const auto objects = nuv::ObjectSpec::all();
    std::int64_t peak = 0, held = 0, gray = 0;
    for (auto _ : state) {
        SteppedClock clock;
        OriginalAssets assets(nuv::AssetBundle(nuv::AssetBundle::buildRoot()), &clock);
        for (int i = 0; i < 1000; ++i) {
            QList<SpriteAppearance> pieces;
            for (int k = 0; k < 12; ++k) {
                const auto& spec = objects[std::size_t((i * 7 + k * 13) % int(objects.size()))];
                pieces.append({spec.id, (i + k) % 3, (i * k) % 4, k % 5 == 0});
            }
            QCoro::waitFor(thumbnail(assets, maps[std::size_t(i % int(maps.size()))].name, pieces));
            peak = std::max(peak, assets.images().bytes());
            clock.advance(200'000);  // 0.2 s between thumbnails
        }
        clock.advance(10'000'000);
        held = assets.images().bytes();
        gray = assets.grayImages().bytes();
        if (held > OriginalAssets::kImageBudget || gray > OriginalAssets::kGrayBudget) {
            state.SkipWithError("artwork caches stay over their budgets");
        }
    }
    state.counters["peakBytes"] = double(peak);
    state.counters["heldBytes"] = double(held);
    state.counters["grayBytes"] = double(gray);
}
BENCHMARK(ThumbnailMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
