#pragma once

#include "fixtures/bounded_wait.h"

#include <QFuture>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace nuv::testing {

// How long an awaited operation may take before the test fails instead of hanging.
inline constexpr int kAwaitTimeoutMs = 30000;

// Runs the event loop until `task` ends and gives its value, or rethrows its failure. A task that
// has not ended within the bound fails the test with an exception naming `what`. (QCoro::waitFor
// never returns when the awaited operation fails or never ends.)
template <typename T>
T await(QCoro::Task<T>&& task, const char* what = "the awaited operation") {
    struct Outcome {
        bool done = false;
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    // Shared with the wrapper coroutine, which may outlive this call when the bound passes.
    auto outcome = std::make_shared<Outcome>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->value = true;
            } else {
                out->value = co_await std::move(inner);
            }
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->done = true;
    };
    auto running = wrapper(std::move(task), outcome);
    if (!nuv::testing::runEventsUntil([&] { return outcome->done; }, kAwaitTimeoutMs)) {
        throw std::runtime_error(std::string(what) + " did not end within " +
                                 std::to_string(kAwaitTimeoutMs / 1000) + " s");
    }
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

template <typename T>
T await(QCoro::Task<T>& task, const char* what = "the awaited operation") {
    return await(std::move(task), what);
}

inline void await(const QFuture<void>& future, const char* what = "the awaited future") {
    await(qCoro(future).waitForFinished(), what);
}

}  // namespace nuv::testing
