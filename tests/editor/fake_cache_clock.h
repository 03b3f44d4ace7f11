/*
 * Keeps simulated time in microseconds and a queue of one-shot timers ordered by due time, so that
 * cache tests need no real waiting. singleShot() queues a callback and hands out a handle that
 * shares a flag with the queue entry; destroying the handle clears the flag, which cancels the
 * timer. Callbacks run only inside advance(), on the caller's stack.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "editor/cache_clock.h"

namespace nuv::testing {

// A clock whose time moves only when told to; timers fire during advance().
class FakeCacheClock final : public CacheClock {
public:
    std::int64_t nowMicros() const override { return now_; }
    std::unique_ptr<CacheTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto alive = std::make_shared<bool>(true);
        // The key is the absolute due time: a 3000 ms delay lands at now_ + 3'000'000. A multimap
        // keeps timers with equal due times in the order they were added.
        timers_.emplace(now_ + std::chrono::microseconds(delay).count(), Timer{alive, std::move(fire)});
        return std::make_unique<Handle>(alive);
    }
    void advance(std::chrono::milliseconds by) {
        const std::int64_t until = now_ + std::chrono::microseconds(by).count();
        // The front is looked up afresh on each pass, so a timer that a callback adds also fires
        // in this call if it is due by then.
        while (!timers_.empty() && timers_.begin()->first <= until) {
            auto [at, timer] = *timers_.begin();
            // The entry was copied out and is erased before it fires, as the callback may change
            // the queue.
            timers_.erase(timers_.begin());
            // The callback sees its own due time as now, so a timer it arms counts from there and
            // not from the end of the advance.
            now_ = at;
            if (*timer.alive) timer.fire();
        }
        now_ = until;
    }
    // Cancelled entries stay queued until advance() passes their due time, so the size of the map
    // would count too many.
    int pendingTimers() const {
        int n = 0;
        for (const auto& [at, timer] : timers_) n += *timer.alive ? 1 : 0;
        return n;
    }

private:
    struct Timer {
        std::shared_ptr<bool> alive;
        std::function<void()> fire;
    };
    struct Handle final : CacheTimer {
        explicit Handle(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
        ~Handle() override { *alive_ = false; }
        std::shared_ptr<bool> alive_;
    };
    std::int64_t now_ = 1'000'000'000;
    std::multimap<std::int64_t, Timer> timers_;
};

}  // namespace nuv::testing
