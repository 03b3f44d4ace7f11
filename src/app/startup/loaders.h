#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nuv {

// Awaits tasks that were started together (QCoro tasks start when called). Waits for every one of
// them, also after one failed early, then fails with the failure that happened first.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks);

// The same task without its result, for awaitAll.
template <typename T>
QCoro::Task<void> withoutResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

// A future as a task; its failure becomes the task's.
QCoro::Task<void> whenFinished(QFuture<void> future);

// Completes on the next emission of `signal` by `object`, or when `object` goes (so that a waiter on
// an object that is deleted meanwhile is not left suspended for good).
template <typename T, typename Signal>
QCoro::Task<void> nextSignalOrEnd(T* object, Signal signal) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto end = [promise]() {
        if (!promise->future().isFinished()) promise->finish();
    };
    const QMetaObject::Connection emitted = QObject::connect(object, signal, object, end);
    const QMetaObject::Connection gone = QObject::connect(object, &QObject::destroyed, end);
    QFuture<void> ended = promise->future();
    co_await ended;
    QObject::disconnect(emitted);
    QObject::disconnect(gone);
}

// One next turn of the event loop: lets the frame in progress be drawn before work begins.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};

// An operation that runs once per owner: the first wait() starts it, and every later wait() gets
// the same outcome, also a failure. Waiters resume from the event loop.
class OnceOperation {
public:
    using Start = std::function<QCoro::Task<void>()>;
    explicit OnceOperation(Start start) : start_(std::move(start)) {}
    OnceOperation(const OnceOperation&) = delete;
    OnceOperation& operator=(const OnceOperation&) = delete;

    QCoro::Task<void> wait();
    bool isStarted() const noexcept { return state_ != nullptr; }

private:
    struct State {
        bool finished = false;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Holds a plain pointer: the waiting frame keeps the state alive, and g++ 12 may destroy a
    // co_await operand twice, so the awaiter must own nothing.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> handle) const { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    static QCoro::Task<void> drive(Start start, std::shared_ptr<State> state);

    Start start_;
    std::shared_ptr<State> state_;
};

}  // namespace nuv
