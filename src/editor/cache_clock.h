#pragma once

#include <QElapsedTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace nuv {

// A pending one-shot timer; destroying the handle cancels it.
class CacheTimer {
public:
    virtual ~CacheTimer() = default;
};

// Time source and one-shot timers of the image caches, injectable so that eviction can be tested
// without waiting.
class CacheClock {
public:
    virtual ~CacheClock() = default;
    // Monotonic time in microseconds.
    virtual std::int64_t nowMicros() const = 0;
    // Calls `fire` once after `delay` on the caller's event loop, unless the handle is destroyed first.
    virtual std::unique_ptr<CacheTimer> singleShot(std::chrono::milliseconds delay,
                                                   std::function<void()> fire) = 0;
};

// The real clock: a monotonic elapsed timer and QTimer.
class SystemCacheClock final : public CacheClock {
public:
    SystemCacheClock();
    std::int64_t nowMicros() const override;
    std::unique_ptr<CacheTimer> singleShot(std::chrono::milliseconds delay,
                                           std::function<void()> fire) override;

private:
    QElapsedTimer elapsed_;
};

}  // namespace nuv
