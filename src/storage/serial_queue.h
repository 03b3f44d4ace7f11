#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <type_traits>
#include <utility>

namespace nuv {

// Runs asynchronous jobs one after another: a job starts only when the one queued before it has
// ended, and a job that fails (throws) does not hold up the next; its error goes to its own
// caller. Jobs start in the order in which run() was called.
//
// A queue belongs to one thread (the one that calls run()); it needs that thread's event loop to
// start a waiting job. The queue may be destroyed while jobs are pending: the chain does not
// refer to it after run() returns, so each job must guard whatever object it touches.
namespace detail {
template <typename A>
struct SerialJobResult;
template <typename T>
struct SerialJobResult<QCoro::Task<T>> {
    using type = T;
};
template <typename T>
struct SerialJobResult<QFuture<T>> {
    using type = T;
};
template <typename Job>
using SerialJobResultT = typename SerialJobResult<std::decay_t<std::invoke_result_t<Job&>>>::type;
}  // namespace detail

class SerialQueue {
  public:
    // `job` is a callable returning something a coroutine can co_await (a QCoro::Task<T> or a
    // QFuture<T>); run() yields the job's value or rethrows its error.
    template <typename Job>
    auto run(Job job) -> QCoro::Task<detail::SerialJobResultT<Job>> {
        auto finished = std::make_shared<QPromise<void>>();
        finished->start();
        QFuture<void> previous = std::exchange(tail_, finished->future());
        ++*pending_;
        auto counter = pending_;
        return runAfter(std::move(previous), std::move(finished), std::move(counter), std::move(job));
    }

    // True when no job is queued or running.
    bool idle() const noexcept { return *pending_ == 0; }

  private:
    using Counter = std::shared_ptr<int>;

    template <typename Job>
    static auto runAfter(QFuture<void> previous, std::shared_ptr<QPromise<void>> finished, Counter pending,
                         Job job) -> QCoro::Task<detail::SerialJobResultT<Job>> {
        struct Done {
            std::shared_ptr<QPromise<void>> finished;
            Counter pending;
            ~Done() {
                --*pending;
                finished->finish();
            }
        } done{std::move(finished), std::move(pending)};
        co_await previous;  // never holds an error: every tail is finished plainly
        // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice when
        // the awaited job throws.
        auto running = job();
        co_return co_await running;
    }

    QFuture<void> tail_ = QtFuture::makeReadyFuture();
    Counter pending_ = std::make_shared<int>(0);
};

}  // namespace nuv
