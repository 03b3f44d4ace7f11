/*
 * Checks what is shown for a piece while its artwork loads, and when two image objects count as
 * equal. The tests resolve pieces through FakeArtwork's presentation, whose callbacks ask for
 * readiness, start loads and take pins. Readiness and load completion are separate: a test fills
 * `ready` itself, and finish() only ends a load. Pieces with the same id are one piece over time,
 * so repeated resolve() calls act as changes to it.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QImage>
#include <QPromise>
#include <QSet>
#include <cmath>

#include "domain/formation.h"
#include "editor/await.h"
#include "editor/resource_image.h"
#include "editor/sprite_frame_image.h"
#include "editor/sprite_presentation.h"

namespace nuv {
namespace {

// `frameCol` is the third part of the appearance key: pea("a", 1) has the key "pea:0:1:false".
Piece pea(const QString& id, int frameCol = 0, QStringList effects = {}, const QString& type = "pea") {
    PieceArgs args;
    args.id = id;
    args.type = type;
    args.row = 0;
    args.col = 0;
    args.layer = 10;
    args.frameCol = frameCol;
    args.effects = std::move(effects);
    return Piece(args);
}

// A fake artwork store: appearances become ready when the test says so; loads finish on demand.
struct FakeArtwork {
    QSet<QString> ready;
    // Released keys stay in the hash with 0, so totalPins() sums the values instead of counting
    // entries.
    QHash<QString, int> pins;
    int loads = 0;
    std::vector<std::pair<QString, std::shared_ptr<QPromise<void>>>> pendingLoads;

    // The callbacks capture `this`, so a FakeArtwork must stay where it was built. As the last
    // member this is destroyed first, while the containers its callbacks use still exist.
    SpritePresentation presentation{
        [this](const Piece& p) { return ready.contains(SpritePresentation::appearanceKey(p)); },
        [this](const Piece& p) -> QCoro::Task<void> { return load(SpritePresentation::appearanceKey(p)); },
        [this](const Piece& p) -> std::function<void()> {
            const QString key = SpritePresentation::appearanceKey(p);
            ++pins[key];
            return [this, key] { --pins[key]; };
        }};

    // QCoro tasks start at once, so `loads` counts a request as soon as it is made, and the
    // promise is listed for finish() before the coroutine suspends.
    QCoro::Task<void> load(QString key) {
        ++loads;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pendingLoads.emplace_back(key, promise);
        const QFuture<void> done = promise->future();
        co_await done;
    }
    // Finishes the load of `key` and lets its completion run.
    void finish(const QString& key) {
        for (auto& [k, promise] : pendingLoads) {
            if (k == key) promise->finish();
        }
        // The waiting coroutine resumes through the event loop and may post more events, hence
        // several passes. They come after the loop above, so a load started by a completion cannot
        // disturb its iteration.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    int totalPins() const {
        int n = 0;
        for (int v : pins) n += v;
        return n;
    }
};

TEST(SpritePresentation, ReadyPiecesAreDrawnAtOnceAndRemembered) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    const Piece p = pea("a");
    EXPECT_EQ(art.presentation.resolve(p), p);
    EXPECT_TRUE(art.presentation.remembers("a"));
    EXPECT_EQ(art.loads, 0);
}

TEST(SpritePresentation, APieceKeepsItsLastReadyFrameWhileTheNewOneLoads) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    art.presentation.resolve(pea("a", 0));
    const std::optional<Piece> shown = art.presentation.resolve(pea("a", 1));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frameCol(), 0);
    EXPECT_EQ(art.pins["pea:0:0:false"], 1);  // the old appearance is pinned meanwhile
    art.presentation.resolve(pea("a", 1));
    EXPECT_EQ(art.loads, 1);  // asking again starts no second load
    art.ready.insert("pea:0:1:false");
    // Being ready is enough: the load's promise was never finished, yet the new frame is drawn and
    // the old pin released.
    EXPECT_EQ(art.presentation.resolve(pea("a", 1))->frameCol(), 1);
    EXPECT_EQ(art.totalPins(), 0);
}

// The id matches the remembered piece but the type does not, so resolve() must return an empty
// optional instead of the old pea.
TEST(SpritePresentation, ATypeChangeIsNotDrawnUntilReady) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    art.presentation.resolve(pea("a"));
    EXPECT_FALSE(art.presentation.resolve(pea("a", 0, {}, "snow")));
}

// The effect 冰冻 leaves the key at "pea:0:0:false", while 模仿者 changes it, so the earlier effects
// stay on show until the new key is ready.
TEST(SpritePresentation, TurningImitaterOnKeepsColourUntilTheGreysExist) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    art.presentation.resolve(pea("a", 0, {"冰冻"}));
    const std::optional<Piece> shown = art.presentation.resolve(pea("a", 0, {"模仿者", "冰冻"}));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->effects(), QStringList{"冰冻"});
}

// Guards against matching completions by id alone: the load for frame 1 ends while frame 2 is
// wanted and must not drop the newer request. Neither key enters `ready`, so the end of the right
// load is itself what closes the request and frees the pin.
TEST(SpritePresentation, ChangingAgainReleasesTheFirstRequestAndLateCompletionsKeepTheNewOne) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    art.presentation.resolve(pea("a", 0));
    art.presentation.resolve(pea("a", 1));
    art.presentation.resolve(pea("a", 2));
    EXPECT_EQ(art.loads, 2);
    EXPECT_EQ(art.pins["pea:0:0:false"], 1);  // the second request pinned it before the first let go
    art.finish("pea:0:1:false");              // the outdated load ends late
    EXPECT_EQ(art.presentation.pendingRequests(), 1);
    art.finish("pea:0:2:false");
    EXPECT_EQ(art.presentation.pendingRequests(), 0);
    EXPECT_EQ(art.totalPins(), 0);
}

TEST(SpritePresentation, RetainOnlyAndClearReleaseEveryPin) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    const QList<Piece> both = {pea("a"), pea("b")};
    for (const Piece& p : both) art.presentation.resolve(p);
    art.presentation.resolve(pea("a", 1));
    art.presentation.resolve(pea("b", 1));
    EXPECT_EQ(art.totalPins(), 2);
    const QList<Piece> onlyB = {pea("b", 1)};
    art.presentation.retainOnly(onlyB);
    EXPECT_EQ(art.totalPins(), 1);
    EXPECT_FALSE(art.presentation.remembers("a"));
    art.presentation.resolve(pea("a", 1));  // a again: nothing remembered, not drawn
    art.presentation.retainOnly(onlyB);     // the same list object: nothing happens
    // One request is b's, the other a's new one, which holds no pin because it has no earlier
    // frame to keep.
    EXPECT_EQ(art.presentation.pendingRequests(), 2);
    art.presentation.clear();
    EXPECT_EQ(art.totalPins(), 0);
    EXPECT_EQ(art.presentation.pendingRequests(), 0);
}

// Lists that follow one another by a few edits (a drag) forget what the edit removed, and what was
// resolved outside the list, as a list made anew does; a piece moved keeps its memory.
TEST(SpritePresentation, RetainOnlyFollowsEditedListsLikeNewOnes) {
    FakeArtwork art;
    art.ready.insert("pea:0:0:false");
    QList<Piece> pieces;
    for (int i = 0; i < 100; ++i) pieces.append(pea(QString::number(i)));
    art.presentation.retainOnly(pieces);
    for (const Piece& p : pieces) art.presentation.resolve(p);
    art.presentation.resolve(pea("outside"));
    art.presentation.resolve(pea("5", 1));  // loading, pinned on its first frame
    EXPECT_EQ(art.totalPins(), 1);

    QList<Piece> edited = pieces;
    edited.removeAt(5);
    edited.removeAt(40);  // the piece "41"
    edited.append(pea("new"));
    edited[0] = edited[0].copy({.flipped = true});
    art.presentation.retainOnly(edited);
    for (const char* id : {"5", "41", "outside"}) EXPECT_FALSE(art.presentation.remembers(id)) << id;
    for (const char* id : {"0", "40", "99"}) EXPECT_TRUE(art.presentation.remembers(id)) << id;
    // The pin belonged to "5", whose request ends with its removal although its load never
    // finished.
    EXPECT_EQ(art.totalPins(), 0);
    EXPECT_EQ(art.presentation.pendingRequests(), 0);

    // An id that leaves and comes back in one edit is kept.
    QList<Piece> moved = edited;
    const Piece one = moved.takeAt(1);
    moved.append(one);
    art.presentation.retainOnly(moved);
    EXPECT_TRUE(art.presentation.remembers("1"));
}

// Plain QImage copies share their cacheKey(), so a differing key proves a separate copy. Identity
// decides, not content: picture.copy() has equal pixels but a new key, and therefore replaces the
// image.
TEST(ResourceImage, KeepsItsCopyForTheSameObjectAndReplacesItForAnother) {
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    ResourceImage view(picture, ImageFit{});
    const qint64 first = view.image().cacheKey();
    EXPECT_NE(first, picture.cacheKey());  // its own copy
    view.setImage(picture);
    EXPECT_EQ(view.image().cacheKey(), first);
    view.setImage(picture.copy());
    EXPECT_NE(view.image().cacheKey(), first);
    view.setImage(QImage());
    EXPECT_TRUE(view.image().isNull());
}

TEST(SpriteFrameImage, EqualSourcesShareOneCacheEntry) {
    QHash<SpriteFrameImage, int> cache;
    cache.insert(SpriteFrameImage{"frames/a.png", 0.5}, 1);
    cache.insert(SpriteFrameImage{"frames/a.png", 0.5}, 2);
    cache.insert(SpriteFrameImage{"frames/a.png", 1.0}, 3);
    EXPECT_EQ(cache.size(), 2);
    // The extra parentheses keep the macro from splitting at the commas inside the braces. NaN
    // equals nothing, itself included, so two such keys never match.
    EXPECT_FALSE(
        (SpriteFrameImage{"frames/a.png", std::nan("")} == SpriteFrameImage{"frames/a.png", std::nan("")}));
}

}  // namespace
}  // namespace nuv
