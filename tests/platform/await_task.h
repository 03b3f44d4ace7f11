#pragma once

// Awaits a task from a test by running the event loop, and rethrows its failure. (QCoro::waitFor
// never returns when the task throws.)

#include <QCoreApplication>
#include <QCoroTask>
#include <exception>
#include <optional>

namespace nuv::test {

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result = true;
            } else {
                result = co_await task;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace nuv::test
