/*
 * Takes a byte budget per key over a method channel, keeps it in one table and sets the
 * process-wide pixmap cache limit from the sum.
 */
#include "host/renderer_budget.h"

#include "platform/image_memory.h"

#include <QPixmapCache>
#include <QPointer>
#include <limits>

namespace nuv {

void RendererBudget::configureChannel(const QString& key, Messenger* messenger) {
    QPointer<RendererBudget> self(this);
    MethodChannel(QString::fromLatin1(kRendererChannel), messenger)
        .setMethodCallHandler([self, key](const MethodCall& call, const MethodResult& result) {
            if (call.method != QLatin1String(kRendererCacheMethod)) {
                result.notImplemented();
                return;
            }
            const ChannelValue& bytes = call.arguments;
            if (!bytes.is_number_integer() || bytes.get<std::int64_t>() < 0) {
                result.error(QStringLiteral("arguments"), QStringLiteral("缓存大小无效"));
                return;
            }
            if (self) {
                // Inserting replaces the former value of the same key, so an engine that asks
                // twice is counted once.
                self->budgets_.insert(key, bytes.get<std::int64_t>());
                self->apply();
            }
            result.success();
        });
}

std::int64_t RendererBudget::totalBytes() const {
    std::int64_t total = 0;
    for (const std::int64_t bytes : budgets_) total += bytes;
    return total;
}

void RendererBudget::apply() const {
    // The cache limit is an int in kilobytes: budgets of 1,048,576 and 2,097,152 bytes sum to
    // 3,145,728 and give 3072. Larger sums are clamped to the int maximum before the cast.
    const std::int64_t kilobytes = totalBytes() / 1024;
    QPixmapCache::setCacheLimit(static_cast<int>(std::min<std::int64_t>(kilobytes, std::numeric_limits<int>::max())));
}

}  // namespace nuv
