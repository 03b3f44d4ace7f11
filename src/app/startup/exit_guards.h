#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <vector>

namespace nuv {

// Routines that must agree before the program quits, one list per engine. A guard yields true when
// nothing stands in the way of quitting.
class ExitGuards {
public:
    using Guard = std::function<QCoro::Task<bool>()>;
    using Token = std::uint64_t;

    // Registers a guard; the token removes it again.
    Token add(Guard guard);
    void remove(Token token);
    std::size_t size() const noexcept { return guards_.size(); }

    // Runs a copy of the list taken now, newest guard first, each awaited before the next. The
    // first guard that yields false ends the run with false; a guard that throws makes the run
    // throw. True when every guard agreed, also for an empty list.
    QCoro::Task<bool> runNewestFirst() const;

private:
    struct Entry {
        Token token;
        Guard guard;
    };
    std::vector<Entry> guards_;  // in order of registration
    Token nextToken_ = 1;
};

}  // namespace nuv
