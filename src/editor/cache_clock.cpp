#include "editor/cache_clock.h"

#include <QTimer>

namespace nuv {
namespace {

class QtCacheTimer final : public CacheTimer {
public:
    QtCacheTimer(std::chrono::milliseconds delay, std::function<void()> fire) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(delay);
    }
    // The handle is often dropped from inside the timer's own timeout, so the QTimer goes later.
    ~QtCacheTimer() override {
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

}  // namespace

SystemCacheClock::SystemCacheClock() { elapsed_.start(); }

std::int64_t SystemCacheClock::nowMicros() const { return elapsed_.nsecsElapsed() / 1000; }

std::unique_ptr<CacheTimer> SystemCacheClock::singleShot(std::chrono::milliseconds delay,
                                                         std::function<void()> fire) {
    return std::make_unique<QtCacheTimer>(delay, std::move(fire));
}

}  // namespace nuv
