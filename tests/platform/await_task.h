#pragma once

#include "fixtures/bounded_wait.h"

// Awaits a task from a test by running the event loop, and rethrows its failure. A task that has
// not ended within the bound fails the test with an exception saying so, instead of hanging it.
// (QCoro::waitFor never returns when the task throws or never ends.)

#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace nuv::test {

inline constexpr int kAwaitTimeoutMs = 30000;

template <typename T>
T awaitTask(QCoro::Task<T> task, const char* what = "the awaited task") {
    struct Outcome {
        bool done = false;
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    };
    // Shared with the runner, which may outlive this call when the bound passes.
    auto outcome = std::make_shared<Outcome>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                out->result = true;
            } else {
                out->result = co_await inner;
            }
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->done = true;
    };
    auto running = runner(std::move(task), outcome);
    if (!nuv::testing::runEventsUntil([&] { return outcome->done; }, kAwaitTimeoutMs)) {
        throw std::runtime_error(std::string(what) + " did not end within " +
                                 std::to_string(kAwaitTimeoutMs / 1000) + " s");
    }
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->result);
}

}  // namespace nuv::test
