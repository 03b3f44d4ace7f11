/*
 * Checks that the queue runs one job at a time in the order of arrival, accepts jobs that return a
 * future as well as coroutine tasks, and hands each result or error to the caller of that job.
 */
#include <QPromise>
#include <QStringList>

#include "storage/serial_queue.h"
#include "storage_test_support.h"

namespace nuv {
namespace {

using testing::await;

TEST(SerialQueue, JobsRunInOrderAndAFailureDoesNotBlockTheNext) {
    SerialQueue queue;
    QStringList log;
    // Keeps the first job unfinished until the test adds a result, so the order is checked without
    // timing.
    QPromise<int> gate;
    gate.start();
    auto first = queue.run([&] {
        log << QStringLiteral("first started");
        return gate.future();
    });
    auto second = queue.run([&]() -> QCoro::Task<int> {
        log << QStringLiteral("second started");
        throw StateError(QStringLiteral("失败"));
        // Not reached, but it makes the lambda a coroutine, so the exception ends up in the task.
        co_return 0;
    });
    auto third = queue.run([&]() -> QCoro::Task<void> {
        log << QStringLiteral("third started");
        co_return;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{QStringLiteral("first started")});  // the slow first job holds the rest
    EXPECT_FALSE(queue.idle());
    gate.addResult(7);
    gate.finish();
    // Once the third job is done the two before it have ended as well.
    await(third);
    EXPECT_EQ(log, (QStringList{QStringLiteral("first started"), QStringLiteral("second started"),
                                QStringLiteral("third started")}));
    EXPECT_EQ(await(first), 7);
    EXPECT_THROW(await(second), StateError);
    EXPECT_TRUE(queue.idle());
}

TEST(SerialQueue, AJobQueuedOnAnIdleQueueStartsAtOnce) {
    SerialQueue queue;
    bool ran = false;
    auto job = queue.run([&]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    // No events were processed since run(), so the job ran inside that call.
    EXPECT_TRUE(ran);
    await(job);
    EXPECT_TRUE(queue.idle());
}

}  // namespace
}  // namespace nuv
