#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "editor/cache_clock.h"

namespace nuv {

// A byte-budgeted cache of decoded images keyed by text. It counts width x height x 4 bytes per image,
// remembers each entry's last use, lets callers pin keys or hold the whole cache during an operation,
// and evicts the coldest unpinned entries `evictionDelay` after it went over budget. QImage is
// implicitly shared, so an image read from the cache stays valid for its reader after eviction.
// GUI-thread only.
class ImageResources {
public:
    static constexpr std::chrono::milliseconds kDefaultEvictionDelay{3000};
    static constexpr std::chrono::milliseconds kDefaultMinimumAge{2000};

    // `clock` must outlive the cache; null uses a system clock owned by the cache.
    explicit ImageResources(std::int64_t maxBytes,
                            std::chrono::milliseconds evictionDelay = kDefaultEvictionDelay,
                            std::chrono::milliseconds minimumAge = kDefaultMinimumAge,
                            CacheClock* clock = nullptr);
    ImageResources(const ImageResources&) = delete;
    ImageResources& operator=(const ImageResources&) = delete;
    ~ImageResources();

    std::int64_t maxBytes() const { return maxBytes_; }
    std::chrono::milliseconds evictionDelay() const { return evictionDelay_; }
    std::chrono::milliseconds minimumAge() const { return minimumAge_; }

    // The image under `key`, counting as a use; nullopt when absent.
    std::optional<QImage> image(const QString& key);
    // Stores `image` (replacing any entry under the key, which moves to the end of the order).
    void store(const QString& key, const QImage& image);
    void remove(const QString& key);
    bool containsKey(const QString& key) const { return images_.contains(key); }
    // Every entry, without counting as a use (a shallow copy: the images are shared).
    QHash<QString, QImage> entries() const { return images_; }
    // Keys in insertion order.
    QList<QString> keys() const { return order_; }
    int count() const { return static_cast<int>(order_.size()); }
    std::int64_t bytes() const { return bytes_; }

    void pin(const QString& key);
    void unpin(const QString& key);
    int pinCount(const QString& key) const { return pins_.value(key, 0); }

    // The eviction pass: while holds are active nothing happens; else the coldest unpinned entries
    // older than the minimum age go until the cache holds at most `targetBytes`.
    void trim(std::optional<std::chrono::microseconds> minimumAge = std::nullopt,
              std::optional<std::int64_t> targetBytes = std::nullopt);

    // Holds the cache (no trim evicts) while the operation made by `start` runs; a failure is passed
    // on after the hold has ended.
    template <typename Start>
    auto retainDuring(Start start) -> std::invoke_result_t<Start>;

    // Manual holds, for callers that cannot hand over a coroutine. Every hold() needs one release().
    void hold() { ++holds_; }
    void release();
    int holds() const { return holds_; }

    // Whether the eviction timer is armed.
    bool trimArmed() const { return trimTimer_ != nullptr; }

    static std::int64_t imageBytes(const QImage& image) {
        return static_cast<std::int64_t>(image.width()) * image.height() * 4;
    }

private:
    void scheduleTrim();
    void eraseEntry(const QString& key);

    std::int64_t maxBytes_;
    std::chrono::milliseconds evictionDelay_;
    std::chrono::milliseconds minimumAge_;
    std::unique_ptr<CacheClock> ownClock_;
    CacheClock* clock_;
    QHash<QString, QImage> images_;
    QHash<QString, std::int64_t> lastUsed_;
    QList<QString> order_;
    std::int64_t bytes_ = 0;
    int holds_ = 0;
    QHash<QString, int> pins_;
    std::unique_ptr<CacheTimer> trimTimer_;
};

template <typename Start>
auto ImageResources::retainDuring(Start start) -> std::invoke_result_t<Start> {
    using Result = typename std::invoke_result_t<Start>::value_type;
    hold();
    try {
        if constexpr (std::is_void_v<Result>) {
            auto pending1 = start();
            co_await pending1;
            release();
            co_return;
        } else {
            auto pending2 = start();
            Result result = co_await pending2;
            release();
            co_return result;
        }
    } catch (...) {
        release();
        throw;
    }
}

}  // namespace nuv
