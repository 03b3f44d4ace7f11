// What the parts of the artwork store share: its paths, the error text of a failed job, the
// running of blocking work off the GUI thread, and the decode chains. Private to the store's files.
#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "editor/original_assets.h"

// Every awaited operation is first bound to a named local ("auto pendingN = …; co_await pendingN;"):
// g++ 12 destroys temporaries of a co_await full-expression twice, which corrupts reference counts.

namespace nuv::artwork_work {

inline const QString kOriginalPrefix = QStringLiteral("assets/original/");
inline const QString kGloomPuff = QStringLiteral("GloomPuff");

QString errorText(std::exception_ptr error);

// The result of a worker job. Workers never let an exception cross threads or an await: the
// failure travels as a value and is rethrown in the coroutine body once the await has completed.
template <typename T>
using Outcome = detail::WorkOutcome<T>;

template <typename T>
T unwrap(Outcome<T> outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

template <typename F>
auto guarded(F fn) {
    using T = std::invoke_result_t<F>;
    return [fn = std::move(fn)]() mutable -> Outcome<T> {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(fn());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
}

QCoro::Task<void> nothingToDo();

template <typename F>
auto offThread(QThreadPool* pool, F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    auto pending1 = QtConcurrent::run(pool, guarded(std::move(fn)));
    auto outcome = co_await pending1;
    co_return unwrap(std::move(outcome));
}

// Awaits every task, even after one has failed, then rethrows the first failure in list order.
QCoro::Task<void> awaitEvery(std::vector<QCoro::Task<void>> running);

}  // namespace nuv::artwork_work

namespace nuv {

// Runs its jobs one after another on the GUI thread; a failed job does not stop the chain.
class OriginalAssets::DecodeChain : public std::enable_shared_from_this<DecodeChain> {
  public:
    using Job = std::function<QCoro::Task<void>()>;
    void append(Job job) {
        queue_.push_back(std::move(job));
        if (!running_) pump(shared_from_this());
    }

  private:
    static QCoro::Task<void> pump(std::shared_ptr<DecodeChain> self) {
        self->running_ = true;
        while (!self->queue_.empty()) {
            Job job = std::move(self->queue_.front());
            self->queue_.pop_front();
            try {
                auto pending2 = job();
                co_await pending2;
            } catch (...) {
            }
        }
        self->running_ = false;
    }

    std::deque<Job> queue_;
    bool running_ = false;
};

}  // namespace nuv
