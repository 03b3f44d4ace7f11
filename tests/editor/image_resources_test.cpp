/*
 * Checks the byte budget, the pins, the holds and the timed trimming of the image cache against a
 * clock moved by hand. The tests store small images of known byte size, move the clock and then
 * look at which keys are left. An entry leaves in a trim only if it is unpinned, old enough and
 * the cache is above the target size, and a hold blocks trimming altogether. Coroutine tests use
 * await() to run a task to its end.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "domain/errors.h"
#include "editor/await.h"
#include "editor/fake_cache_clock.h"
#include "editor/image_resources.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;

// The format takes 4 bytes per pixel, so an image costs w x h x 4 bytes: 5 x 1 is 20 bytes.
QImage pixels(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

struct Cache : ::testing::Test {
    // Declared before the cache, which is given its address, so the clock is built first and
    // destroyed last.
    testing::FakeCacheClock clock;
    // 100 bytes: five 5-pixel images fit exactly.
    ImageResources cache{100, 3000ms, 2000ms, &clock};
};

TEST_F(Cache, RewritingAKeyCountsOnlyTheNewImageAndMovesItToTheEnd) {
    cache.store("a", pixels(2, 2));
    cache.store("b", pixels(1, 1));
    cache.store("a", pixels(3, 1));
    // The 16 bytes of the first "a" are taken off again: 3 x 1 x 4 for the new one plus 4 for "b".
    EXPECT_EQ(cache.bytes(), 12 + 4);
    EXPECT_EQ(cache.keys(), (QList<QString>{"b", "a"}));
    EXPECT_EQ(cache.image("a")->width(), 3);
    cache.remove("a");
    cache.remove("missing");
    EXPECT_EQ(cache.bytes(), 4);
    EXPECT_FALSE(cache.containsKey("a"));
}

TEST_F(Cache, OnlyGoingOverTheBudgetWithAnUnpinnedEntryArmsTheTimer) {
    for (int i = 0; i < 5; ++i) cache.store(QString::number(i), pixels(5, 1));
    // Exactly at the budget is not over it, so no timer is armed.
    EXPECT_EQ(cache.bytes(), 100);
    EXPECT_FALSE(cache.trimArmed());
    for (int i = 0; i < 5; ++i) cache.pin(QString::number(i));
    cache.pin("pinned");  // a key may be pinned before it has an image
    cache.store("pinned", pixels(1, 1));
    cache.unpin("nothing");  // schedules a trim, every entry pinned: still no timer
    EXPECT_FALSE(cache.trimArmed());
    cache.unpin("0");
    EXPECT_TRUE(cache.trimArmed());
}

TEST_F(Cache, TimedTrimEvictsColdestUnpinnedEntriesAfterTheDelay) {
    cache.store("old", pixels(20, 1));
    clock.advance(1000ms);
    // 80 + 40 = 120 bytes, over the budget, so the 3000 ms delay starts here and not at the first
    // store.
    cache.store("new", pixels(10, 1));
    EXPECT_TRUE(cache.trimArmed());
    EXPECT_EQ(cache.count(), 2);  // stores never evict at once
    clock.advance(2999ms);
    EXPECT_EQ(cache.count(), 2);
    clock.advance(1ms);
    // Evicting "old" brings the cache down to 40 bytes, so the trim stops before "new", although
    // that is old enough too.
    EXPECT_EQ(cache.keys(), QList<QString>{"new"});
    EXPECT_FALSE(cache.trimArmed());
}

TEST_F(Cache, RecentlyReadEntriesSurviveADefaultTrimEvenOverBudget) {
    ImageResources slow{100, 60000ms, 2000ms, &clock};
    slow.store("a", pixels(30, 1));
    slow.store("b", pixels(15, 1));
    clock.advance(5000ms);
    slow.image("a");
    clock.advance(1000ms);
    // Now is 6000 ms. "b" was last used 6000 ms ago and goes; "a" was read 1000 ms ago, less than
    // the 2000 ms minimum, and stays although its 120 bytes exceed the budget.
    slow.trim();
    EXPECT_EQ(slow.keys(), QList<QString>{"a"});
    EXPECT_EQ(slow.bytes(), 120);
    EXPECT_TRUE(slow.containsKey("a"));
    clock.advance(60000ms);  // the timer keeps trying while over budget; now "a" has aged
    EXPECT_EQ(slow.count(), 0);
}

TEST_F(Cache, TrimToZeroKeepsOnlyPinnedEntries) {
    cache.store("a", pixels(1, 1));
    cache.store("b", pixels(1, 1));
    cache.pin("b");
    // No minimum age and a target of 0 bytes: whatever is not pinned has to go.
    cache.trim(0us, 0);
    EXPECT_EQ(cache.keys(), QList<QString>{"b"});
}

TEST_F(Cache, PinsAreCounted) {
    cache.store("a", pixels(1, 1));
    cache.pin("a");
    cache.pin("a");
    // One of the two pins is left, so the trim below must still spare the entry.
    cache.unpin("a");
    cache.trim(0us, 0);
    EXPECT_TRUE(cache.containsKey("a"));
    cache.unpin("a");
    EXPECT_EQ(cache.pinCount("a"), 0);
    cache.trim(0us, 0);
    EXPECT_FALSE(cache.containsKey("a"));
}

QCoro::Task<int> failing() {
    throw StateError(QStringLiteral("boom"));
    // Never reached, but it makes the function a coroutine: the exception is stored in the task
    // and rethrown to whoever awaits it, instead of leaving the call itself.
    co_return 0;
}

TEST_F(Cache, HoldsBlockTrimsAndEndEvenWhenTheOperationFails) {
    bool started = false;
    auto held = cache.retainDuring([&]() -> QCoro::Task<int> {
        started = true;
        auto nap = QCoro::sleepFor(0ms);  // never resumed before the test says so
        co_await nap;
        co_return 7;
    });
    // The operation runs up to its first suspension within retainDuring(), so the hold is already
    // in place here without an event loop.
    EXPECT_TRUE(started);
    EXPECT_EQ(cache.holds(), 1);
    cache.store("a", pixels(30, 1));
    cache.trim(0us, 0);
    EXPECT_TRUE(cache.containsKey("a"));
    // 120 bytes are over the budget, yet under a hold not even the timer is armed.
    EXPECT_FALSE(cache.trimArmed());
    EXPECT_EQ(testing::await(held), 7);
    EXPECT_EQ(cache.holds(), 0);
    // The end of the last hold catches up on what was blocked: the cache is still over its budget,
    // so a trim is scheduled now.
    EXPECT_TRUE(cache.trimArmed());

    auto failed = cache.retainDuring([] { return failing(); });
    EXPECT_THROW(testing::await(failed), StateError);
    EXPECT_EQ(cache.holds(), 0);
}

}  // namespace
}  // namespace nuv
