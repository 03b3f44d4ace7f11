/*
 * Checks how formation thumbnails are keyed, rendered, shared and evicted. A view registers its
 * key with the cache, which pins the key, queues a rendering if no image is stored, and hands the
 * image to the views waiting for it. FakeRenderer replaces the drawing and can hold renderings at
 * a gate, so tests can drop or add views at an exact moment. After opening the gate, tests drain
 * the event loop before they look at results. The last test uses the real artwork instead.
 */
#include "library/formation_thumbnail.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTest>
#include <coroutine>
#include <vector>

#include "domain/errors.h"
#include "editor/asset_bundle.h"
#include "editor/fake_cache_clock.h"
#include "editor/original_assets.h"
#include "library/library_presets.h"
#include "library/thumbnail_store.h"

namespace nuv {
namespace {

// 256 by 192 pixels at 4 bytes each make 196,608 bytes per picture.
constexpr std::int64_t kThumbnailBytes = 256 * 192 * 4;

// Handling one event can post another, for example when a finished rendering lets the next one
// start, so a single pass would not be enough.
void drainEvents() {
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// `more` carries the optional settings such as `flipped`; its id, type, row, column and layer are
// overwritten here.
Piece piece(const char* id, const char* type, int row, int col, PieceArgs more = {}) {
    more.id = QString::fromLatin1(id);
    more.type = QString::fromLatin1(type);
    more.row = row;
    more.col = col;
    more.layer = 1;
    return Piece(more);
}

Formation formationOf(QList<Piece> pieces, const char* map = "pool") {
    return Formation(FormationArgs{.mapId = QString::fromLatin1(map), .pieces = std::move(pieces)});
}

// Formations with distinct keys: one pea shooter in cell (n / 9, n % 9) of the pool.
Formation numbered(int n) {
    // For n = 30 the cell is row 3, column 3. Rows wrap after 6, so keys are distinct only for n
    // from 0 to 53.
    return formationOf({piece("p", "pea", n / 9 % 6, n % 9)});
}

// Renderings that wait until the test lets them go; every rendering is logged by its map and row.
struct FakeRenderer {
    // With the gate open the coroutine runs on without suspending. With it closed, its handle is
    // parked in `waiting` until open() resumes it.
    struct Waiter {
        FakeRenderer* renderer;
        bool await_ready() const noexcept { return !renderer->gated; }
        void await_suspend(std::coroutine_handle<> handle) const { renderer->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    bool gated = false;
    bool failing = false;
    std::vector<std::coroutine_handle<>> waiting;
    std::vector<int> rendered;  // the first piece's row * 9 + column of each formation drawn

    void open() {
        gated = false;
        // The list is moved out before the loop, so a rendering parked while others resume would
        // go into a fresh list and not change the one being walked.
        auto handles = std::move(waiting);
        for (auto handle : handles) handle.resume();
    }
    FormationThumbnailCache::Renderer renderer() {
        return [this](Formation formation, ThumbnailStillNeeded stillNeeded) {
            return render(this, std::move(formation), std::move(stillNeeded));
        };
    }
    // A static function with `self` as a parameter keeps everything it needs in the coroutine
    // frame. A coroutine lambda with captures would depend on the lambda object staying alive.
    static QCoro::Task<std::optional<QImage>> render(FakeRenderer* self, Formation formation,
                                                     ThumbnailStillNeeded stillNeeded) {
        const Piece& first = formation.objects().constFirst();
        // Logged before the gate, so `rendered` lists renderings that started, including those
        // that later fail or are dropped. For numbered(30), 3 * 9 + 3 gives 30 back.
        self->rendered.push_back(first.row() * 9 + first.col());
        co_await Waiter{self};
        if (self->failing) throw StateError(QStringLiteral("渲染失败"));
        // Asked after the gate, so a view that left while the rendering was held makes it end
        // without an image.
        if (!stillNeeded()) co_return std::nullopt;
        QImage image(kThumbnailSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv(first.col() * 30, 200, 200));
        co_return image;
    }
};

// The cache is declared last because it uses the renderer and the clock, and so it is destroyed
// before them. Views refer to the cache and are held by the test bodies, which end before the
// fixture does.
struct ThumbnailFixture : ::testing::Test {
    FakeRenderer fake;
    nuv::testing::FakeCacheClock clock;
    FormationThumbnailCache cache{fake.renderer(), &clock};

    std::unique_ptr<FormationThumbnail> view(ThumbnailSource source) {
        return std::make_unique<FormationThumbnail>(cache, std::move(source));
    }
    std::unique_ptr<FormationThumbnail> view(int n) { return view(ThumbnailSource{.document = numbered(n)}); }
    QString key(int n) const { return ThumbnailStore::key(numbered(n)); }
};

TEST(ThumbnailKeyTest, TheKeyHashesWhatIsDrawnAndNothingElse) {
    const Formation cob = formationOf({piece("a", "cob", 1, 2)});
    // The exact text that is hashed. Any change to a member, its order or its number format gives
    // another key, and the keys stored in the preview index would no longer match. The piece id
    // does not appear in it.
    const char* expected =
        R"({"renderer":3,"size":[256,192],"map":"pool","objects":[{"type":"cob","row":1,"col":2,"layer":1,)"
        R"("width":2,"height":1,"scale":1.0,"opacity":1.0,"frameRow":0,"frameCol":0,"websiteEffects":"0",)"
        R"("flipped":false,"flippedVertical":false,"effects":[],"appearance":"默认"}]})";
    const QString key = ThumbnailStore::key(cob);
    EXPECT_EQ(key,
              QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));

    struct Case {
        const char* name;
        Formation formation;
        bool sameKey;
    };
    // Rows that keep the key change something the hashed text leaves out; the others change a
    // member of it or add a piece.
    const std::vector<Case> cases = {
        {"other piece ids", formationOf({piece("zz", "cob", 1, 2)}), true},
        {"asleep", formationOf({piece("a", "cob", 1, 2, {.asleep = true})}), true},
        {"other sun value", cob.copy({.sunValue = 50}), true},
        {"flipped", formationOf({piece("a", "cob", 1, 2, {.flipped = true})}), false},
        {"other map", formationOf({piece("a", "cob", 1, 2)}, "day"), false},
        {"a zombie with a game type", formationOf({piece("a", "cob", 1, 2), piece("z", "zombie", 0, 8)}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThumbnailStore::key(c.formation) == key, c.sameKey);
    }
    // The zombie brings in the "zombieAnchors" member ahead of the map.
    const Formation zombie = formationOf({piece("z", "zombie", 0, 8)});
    Json object = zombie.objects()[0].toJson();
    object.erase("id");
    Json content = Json::object();
    // The members are assigned in the order of the hashed text, since the same members in another
    // order would hash differently.
    content["renderer"] = 3;
    content["size"] = Json::array({256, 192});
    content["zombieAnchors"] = 1;
    content["map"] = "pool";
    content["objects"] = Json::array({object});
    const QByteArray text = QByteArray::fromStdString(writeJson(content));
    EXPECT_EQ(ThumbnailStore::key(zombie),
              QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
}

TEST_F(ThumbnailFixture, ViewsOfTheSameContentShareOneRenderingAndItsCachedImage) {
    // The budget is 4 MiB. With no delay and no minimum age, an unpinned image can be evicted as
    // soon as the budget is exceeded.
    EXPECT_EQ(cache.images().maxBytes(), 4'194'304);
    EXPECT_EQ(cache.images().evictionDelay().count(), 0);
    EXPECT_EQ(cache.images().minimumAge().count(), 0);

    // The gate must close before the first view exists; otherwise the rendering could finish
    // before the second view joins it.
    fake.gated = true;
    auto first = view(ThumbnailSource{.document = formationOf({piece("a", "pea", 0, 0)})});
    auto second = view(ThumbnailSource{.document = formationOf({piece("b", "pea", 0, 0)})});
    ASSERT_EQ(first->shownKey(), second->shownKey());
    const QString key = *first->shownKey();
    // Each view counts separately in both interest and pins, although the two piece ids lead to
    // one key and one rendering.
    EXPECT_EQ(cache.interest(key), 2);
    EXPECT_EQ(cache.images().pinCount(key), 2);
    EXPECT_EQ(first->shownImage(), std::nullopt) << "the placeholder while it renders";
    fake.open();
    drainEvents();
    EXPECT_EQ(fake.rendered.size(), 1u);
    ASSERT_TRUE(first->shownImage() && second->shownImage());
    EXPECT_EQ(first->shownImage()->size(), QSize(256, 192));
    EXPECT_EQ(cache.generatedCount(), 1);
    EXPECT_EQ(cache.cachedBytes(), kThumbnailBytes);
    EXPECT_FALSE(cache.isPending(key));

    first.reset();
    second.reset();
    EXPECT_EQ(cache.interest(key), 0);
    EXPECT_EQ(cache.images().pinCount(key), 0);
    // A later view of the key, even one given only the key, takes the cached image at once.
    bool loaded = false;
    auto later = view(ThumbnailSource{.cacheKey = key, .loadDocument = [&]() -> std::optional<Formation> {
                                          loaded = true;
                                          return std::nullopt;
                                      }});
    EXPECT_TRUE(later->shownImage().has_value());
    EXPECT_FALSE(loaded) << "a cached key needs no document";
    EXPECT_EQ(fake.rendered.size(), 1u);
}

TEST_F(ThumbnailFixture, RenderingsNobodyWaitsForAreDropped) {
    fake.gated = true;
    auto running = view(0);  // its rendering starts and waits in the renderer
    auto queued = view(1);   // waits in the queue behind it
    auto comesBack = view(2);
    auto goneWhileRunning = view(3);
    // Renderings run one at a time: four views have asked, but only the first has started.
    EXPECT_EQ(fake.rendered, std::vector<int>{0});
    queued.reset();       // gone before its turn: never rendered
    comesBack.reset();    // gone ...
    comesBack = view(2);  // ... and back while still queued: the same rendering
    EXPECT_TRUE(cache.isPending(key(1)));
    fake.open();
    // The gate closes again before events are drained, so rendering 0 finishes while rendering 2
    // starts and is held.
    fake.gated = true;
    drainEvents();
    EXPECT_EQ(fake.rendered, (std::vector<int>{0, 2})) << "key 1 was skipped";
    EXPECT_TRUE(running->shownImage().has_value());
    // A skipped key leaves no trace: it is neither pending nor cached, so a later view can request
    // it afresh.
    EXPECT_FALSE(cache.isPending(key(1)));
    EXPECT_FALSE(cache.images().containsKey(key(1)));

    goneWhileRunning.reset();  // cannot stop the rendering of key 2, but key 3's is dropped before it starts
    fake.open();
    drainEvents();
    EXPECT_TRUE(comesBack->shownImage().has_value());
    EXPECT_EQ(fake.rendered, (std::vector<int>{0, 2}));
    EXPECT_EQ(cache.generatedCount(), 2);

    // A view gone while its rendering runs: the result is not kept.
    fake.gated = true;
    auto leaving = view(4);
    EXPECT_EQ(fake.rendered.back(), 4);
    leaving.reset();
    fake.open();
    drainEvents();
    EXPECT_FALSE(cache.images().containsKey(key(4)));
    // The renderer returned no image, so the count stays at the two pictures made for keys 0 and
    // 2.
    EXPECT_EQ(cache.generatedCount(), 2);

    // Coming back after the drop starts a new rendering.
    auto back = view(1);
    drainEvents();
    EXPECT_EQ(fake.rendered.back(), 1);
    EXPECT_TRUE(back->shownImage().has_value());
}

TEST_F(ThumbnailFixture, AFailedRenderingShowsThePlaceholderAndALaterViewTriesAgain) {
    fake.failing = true;
    auto failed = view(0);
    auto noDocument = view(ThumbnailSource{.cacheKey = QStringLiteral("only-a-key")});
    drainEvents();
    EXPECT_FALSE(failed->shownImage().has_value());
    // The view still holds its request after the failure; only the pending rendering has ended.
    // That is why it stays on the placeholder while a new view of the same key starts over.
    EXPECT_TRUE(failed->hasRequest());
    EXPECT_FALSE(cache.isPending(key(0)));
    EXPECT_FALSE(noDocument->shownImage().has_value());
    EXPECT_EQ(fake.rendered.size(), 1u) << "without a document nothing is drawn";

    fake.failing = false;
    auto again = view(0);
    drainEvents();
    EXPECT_TRUE(again->shownImage().has_value());
    EXPECT_EQ(fake.rendered.size(), 2u);
    EXPECT_FALSE(failed->shownImage().has_value()) << "the failed view keeps its outcome";

    // A loader decodes only when the picture must be drawn, and its failure fails the rendering.
    auto loaderFails =
        view(ThumbnailSource{.cacheKey = key(5), .loadDocument = []() -> std::optional<Formation> {
                                 throw FormatError(QStringLiteral("坏的预设"));
                             }});
    auto loaded = view(ThumbnailSource{
        .cacheKey = key(6), .loadDocument = []() -> std::optional<Formation> { return numbered(6); }});
    drainEvents();
    EXPECT_FALSE(loaderFails->shownImage().has_value());
    EXPECT_TRUE(loaded->shownImage().has_value());
    EXPECT_EQ(fake.rendered.back(), 6);
}

TEST_F(ThumbnailFixture, TheCacheKeepsItsBudgetAndEveryShownKey) {
    auto kept = view(0);
    drainEvents();
    for (int n = 1; n <= 30; ++n) {
        // Each view is destroyed at the end of its round, which unpins its image and makes it open
        // to eviction. `kept` stays alive and holds key 0.
        auto passing = view(n);
        drainEvents();
        ASSERT_TRUE(passing->shownImage().has_value());
    }
    clock.advance(std::chrono::milliseconds(0));
    EXPECT_LE(cache.cachedBytes(), FormationThumbnailCache::kBudget);
    // 21 pictures take 4,128,768 bytes, and a 22nd would bring the total to 4,325,376, above the
    // budget of 4,194,304. Key 0 and the 20 latest, 11 to 30, remain.
    EXPECT_EQ(cache.cachedBytes(), 21 * kThumbnailBytes) << "as many as fit";
    EXPECT_TRUE(cache.images().containsKey(key(0))) << "pinned, though used longest ago";
    EXPECT_TRUE(cache.images().containsKey(key(30)));
    EXPECT_FALSE(cache.images().containsKey(key(1)));

    cache.clearCache();
    // Clearing spares pinned keys, so a picture on screen does not vanish.
    EXPECT_EQ(cache.images().keys(), QList<QString>{key(0)});
    // A running total of pictures drawn, 0 to 30; eviction and clearing do not lower it.
    EXPECT_EQ(cache.generatedCount(), 31);
}

TEST_F(ThumbnailFixture, InactiveViewsHoldNothingAndNewContentRestartsTheView) {
    auto shown = view(0);
    drainEvents();
    const QString first = key(0);
    // Going inactive gives up interest, pin and shown image, but the picture stays in the cache
    // and can be taken again later.
    shown->setActive(false);
    EXPECT_EQ(cache.interest(first), 0);
    EXPECT_EQ(cache.images().pinCount(first), 0);
    EXPECT_FALSE(shown->hasRequest());
    EXPECT_FALSE(shown->shownImage().has_value());
    shown->setSource(ThumbnailSource{.document = numbered(1)});  // kept for when it is active again
    EXPECT_EQ(fake.rendered.size(), 1u);
    shown->setActive(true);
    EXPECT_EQ(shown->shownKey(), key(1));
    drainEvents();
    EXPECT_EQ(fake.rendered.size(), 2u);

    // The same drawing under other piece ids keeps the view as it is.
    shown->setSource(ThumbnailSource{.document = formationOf({piece("other", "pea", 0, 1)})});
    EXPECT_TRUE(shown->shownImage().has_value());
    EXPECT_EQ(cache.interest(key(1)), 1);
    shown->setSource(ThumbnailSource{.document = numbered(0)});
    EXPECT_EQ(cache.interest(key(1)), 0);
    EXPECT_EQ(cache.interest(first), 1);
    // Events are not drained after the switch, so the image must have come straight from the
    // cache.
    EXPECT_TRUE(shown->shownImage().has_value()) << "key 0 is still cached";
    EXPECT_EQ(fake.rendered.size(), 2u);
}

TEST(ThumbnailArtworkTest, APresetRendersAt256By192) {
    OriginalAssets assets{AssetBundle(AssetBundle::buildRoot())};
    LibraryPresets presets{AssetBundle(AssetBundle::buildRoot())};
    FormationThumbnailCache cache(assets);
    const auto& preset = presets.all().constFirst();
    FormationThumbnail view(cache, ThumbnailSource{.document = preset->document()});
    // Real drawing takes an unknown time, so the test polls for up to 20 seconds and stops as soon
    // as the image is there.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return view.shownImage().has_value(); }, 20000));
    EXPECT_EQ(view.shownImage()->size(), QSize(256, 192));
    EXPECT_EQ(cache.generatedCount(), 1);
}

}  // namespace
}  // namespace nuv
