/*
 * Keeps images in a hash beside their last-use times, insertion order and a running byte total,
 * all of which change together in store and eraseEntry. Storing, unpinning and releasing a hold
 * each call scheduleTrim, which arms one delayed trim when the cache is over budget. The trim
 * evicts what it may and arms another pass if that was not enough.
 */
#include "editor/image_resources.h"

#include <algorithm>

namespace nuv {

ImageResources::ImageResources(std::int64_t maxBytes, std::chrono::milliseconds evictionDelay,
                               std::chrono::milliseconds minimumAge, CacheClock* clock)
    : maxBytes_(maxBytes), evictionDelay_(evictionDelay), minimumAge_(minimumAge) {
    if (clock == nullptr) {
        ownClock_ = std::make_unique<SystemCacheClock>();
        clock = ownClock_.get();
    }
    clock_ = clock;
}

ImageResources::~ImageResources() = default;

std::optional<QImage> ImageResources::image(const QString& key) {
    const auto found = images_.constFind(key);
    if (found == images_.constEnd()) return std::nullopt;
    lastUsed_[key] = clock_->nowMicros();
    return *found;
}

void ImageResources::store(const QString& key, const QImage& image) {
    // Erasing first takes the old image's bytes off the total and keeps the key from appearing
    // twice in order_.
    eraseEntry(key);
    images_.insert(key, image);
    order_.append(key);
    lastUsed_.insert(key, clock_->nowMicros());
    bytes_ += imageBytes(image);
    scheduleTrim();
}

void ImageResources::remove(const QString& key) { eraseEntry(key); }

void ImageResources::eraseEntry(const QString& key) {
    const auto found = images_.find(key);
    if (found == images_.end()) return;
    bytes_ -= imageBytes(*found);
    images_.erase(found);
    lastUsed_.remove(key);
    order_.removeOne(key);
}

void ImageResources::pin(const QString& key) { pins_[key] = pins_.value(key, 0) + 1; }

void ImageResources::unpin(const QString& key) {
    // A key without pins counts as 1 here, so unpinning it gives 0 and leaves it unpinned.
    const int left = pins_.value(key, 1) - 1;
    if (left <= 0) {
        pins_.remove(key);
    } else {
        pins_[key] = left;
    }
    scheduleTrim();
}

void ImageResources::release() {
    if (holds_ > 0) --holds_;
    scheduleTrim();
}

void ImageResources::scheduleTrim() {
    if (bytes_ <= maxBytes_ || trimTimer_ || holds_ != 0) return;
    const bool anyUnpinned = std::any_of(order_.cbegin(), order_.cend(),
                                         [this](const QString& key) { return !pins_.contains(key); });
    // With every entry pinned a pass could free nothing and would re-arm itself endlessly; unpin
    // calls scheduleTrim again.
    if (!anyUnpinned) return;
    trimTimer_ = clock_->singleShot(evictionDelay_, [this] {
        trimTimer_.reset();
        trim();
        // Entries younger than the minimum age survive the pass, so the cache may still be over
        // budget.
        scheduleTrim();
    });
}

void ImageResources::trim(std::optional<std::chrono::microseconds> minimumAge,
                          std::optional<std::int64_t> targetBytes) {
    if (holds_ != 0) return;
    const std::int64_t age =
        minimumAge ? minimumAge->count() : std::chrono::microseconds(minimumAge_).count();
    const std::int64_t cutoff = clock_->nowMicros() - age;
    const std::int64_t target = targetBytes.value_or(maxBytes_);
    // Sorts a copy, because eraseEntry changes order_ during the loop below.
    QList<QString> byAge = order_;
    // Stable, so entries used at the same moment go in insertion order.
    std::stable_sort(byAge.begin(), byAge.end(), [this](const QString& a, const QString& b) {
        return lastUsed_.value(a) < lastUsed_.value(b);
    });
    for (const QString& key : byAge) {
        if (bytes_ <= target) break;
        if (pins_.contains(key)) continue;
        // With a minimum age of 2000 ms, an entry used 1.5 s ago stays even when the cache is over
        // its target.
        if (lastUsed_.value(key) > cutoff) continue;
        eraseEntry(key);
    }
}

}  // namespace nuv
