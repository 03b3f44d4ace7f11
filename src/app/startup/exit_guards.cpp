/*
 * Keeps exit checks in order of registration and asks them in reverse, one at a time, until one
 * refuses.
 */
#include "app/startup/exit_guards.h"

#include <algorithm>

namespace nuv {
namespace {

QCoro::Task<bool> runGuards(std::vector<ExitGuards::Guard> newestFirst) {
    for (const ExitGuards::Guard& guard : newestFirst) {
        // Named first: g++ 12 may destroy a task temporary inside co_await twice.
        QCoro::Task<bool> running = guard();
        const bool agreed = co_await std::move(running);
        if (!agreed) co_return false;
    }
    co_return true;
}

}  // namespace

ExitGuards::Token ExitGuards::add(Guard guard) {
    // Tokens count up and are not reused, so removing with an old token finds nothing.
    const Token token = nextToken_++;
    guards_.push_back(Entry{token, std::move(guard)});
    return token;
}

void ExitGuards::remove(Token token) {
    guards_.erase(std::remove_if(guards_.begin(), guards_.end(), [token](const Entry& e) { return e.token == token; }),
                  guards_.end());
}

// Not a coroutine itself: the copy is made during the call and then owned by runGuards, so guards
// may be added or removed while it waits.
QCoro::Task<bool> ExitGuards::runNewestFirst() const {
    std::vector<Guard> copy;
    copy.reserve(guards_.size());
    for (auto it = guards_.rbegin(); it != guards_.rend(); ++it) copy.push_back(it->guard);
    return runGuards(std::move(copy));
}

}  // namespace nuv
