#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <utility>

namespace nuv {

// Runs blocking work on `pool` and hands back its value or its exception exactly as thrown:
// QtConcurrent alone would wrap any exception that is not a QException into QUnhandledException.
template <typename Fn>
auto runBlocking(QThreadPool* pool, Fn fn) -> QFuture<std::invoke_result_t<Fn&>> {
    using Result = std::invoke_result_t<Fn&>;
    return QtConcurrent::run(pool, [fn = std::move(fn)](QPromise<Result>& promise) mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                fn();
            } else {
                promise.addResult(fn());
            }
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

}  // namespace nuv
