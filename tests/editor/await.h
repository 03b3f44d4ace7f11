#pragma once

#include <QFuture>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace nuv::testing {

// QCoro::waitFor never returns when the awaited operation fails, so failures are caught inside a
// wrapper coroutine and rethrown here once the loop has stopped.
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> inner, std::exception_ptr* out) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                *out = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), &failure));
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> inner, std::optional<T>* value, std::exception_ptr* out) -> QCoro::Task<void> {
            try {
                *value = co_await std::move(inner);
            } catch (...) {
                *out = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), &result, &failure));
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

template <typename T>
T await(QCoro::Task<T>& task) {
    return await(std::move(task));
}

inline void await(const QFuture<void>& future) { await(qCoro(future).waitForFinished()); }

}  // namespace nuv::testing
