/*
 * Coroutine helpers that join tasks into one outcome and bring suspended work back through the
 * event loop. A failure is caught where it occurs, kept as an exception pointer and rethrown to
 * whoever awaits the outcome. Resumptions are posted to the application object, which must
 * therefore exist by then.
 */
#include "app/startup/loaders.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QMetaObject>

namespace nuv {
namespace {

// Swallows the failure, so that awaitAll reaches its remaining watchers; `first` is shared by
// them, and a later failure does not replace it.
QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<std::exception_ptr> first) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (!*first) *first = std::current_exception();
    }
}

}  // namespace

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks) {
    auto first = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<void>> watchers;
    watchers.reserve(tasks.size());
    for (QCoro::Task<void>& task : tasks) watchers.push_back(watch(std::move(task), first));
    for (QCoro::Task<void>& watcher : watchers) co_await std::move(watcher);
    if (*first) std::rethrow_exception(*first);
}

QCoro::Task<void> whenFinished(QFuture<void> future) {
    co_await future;
    future.waitForFinished();  // rethrows a failure the future carries; it has finished already
}

void NextTurn::await_suspend(std::coroutine_handle<> handle) const {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> OnceOperation::drive(Start start, std::shared_ptr<State> state) {
    try {
        QCoro::Task<void> running = start();  // named: g++ 12 may destroy a co_await temporary twice
        co_await std::move(running);
    } catch (...) {
        state->failure = std::current_exception();
    }
    state->finished = true;
    std::vector<std::coroutine_handle<>> waiters;
    // `finished` is already set, so no later wait() adds itself to a list that is not emptied
    // again.
    waiters.swap(state->waiters);
    for (std::coroutine_handle<> waiter : waiters) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter]() { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<void> OnceOperation::wait() {
    if (!state_) {
        state_ = std::make_shared<State>();
        // Runs on by itself; the task handle may go (the frame is freed when the run ends).
        QCoro::Task<void> detached = drive(start_, state_);
    }
    // This copy keeps the state alive if the owner goes while the frame is suspended; no member is
    // used after the await.
    std::shared_ptr<State> state = state_;
    if (!state->finished) {
        co_await Awaiter{state.get()};
    }
    if (state->failure) std::rethrow_exception(state->failure);
}

}  // namespace nuv
