#pragma once

// What the application side's file services share: the host's files channel, the reading of its
// replies, and blocking work on the thread pool.
//
// Inside coroutines this code never puts a temporary with a destructor (a lambda, a QString) into
// a co_await expression: GCC 12 destroys such temporaries twice. Awaitables are named first.

#include "embedding/channel_reply.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <type_traits>

namespace nuv {

inline constexpr const char* kFilesChannelName = "nuv_formation_editor/files";

// The value of a host reply. An error reply throws ChannelError with the host's code and message;
// a not-implemented reply throws ChannelError "not_implemented" (the host has no such service).
ChannelValue hostReplyValue(const ChannelReply& reply);

namespace detail {
template <typename T>
struct BlockingOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
};
}  // namespace detail

// Runs `work` on the global thread pool and yields its result here, rethrowing what it threw
// there (an exception must not leave a pool thread).
template <typename T>
QCoro::Task<T> runBlocking(std::function<T()> work) {
    using Outcome = detail::BlockingOutcome<T>;
    std::function<Outcome()> guarded = [work = std::move(work)]() {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                outcome.value = true;
            } else {
                outcome.value = work();
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    };
    QFuture<Outcome> future = QtConcurrent::run(QThreadPool::globalInstance(), std::move(guarded));
    Outcome outcome = co_await future;
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
}

}  // namespace nuv
