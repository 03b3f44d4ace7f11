#pragma once

#include "embedding/method_channel.h"

#include <QCoro/QCoroTask>
#include <cstdint>

namespace nuv {

// The image budgets of one engine.
struct ImageLimits {
    std::int64_t decodedCacheBytes = 0;  // decoded image cache of the engine
    int decodedCacheImages = 0;          // the same cache's limit on the number of images
    std::int64_t rendererCacheBytes = 0; // the share of the process's pixmap cache asked for
};

// The channel on which an engine asks the host for its share of the renderer's cache.
inline constexpr const char* kRendererChannel = "nuv/renderer";
inline constexpr const char* kRendererCacheMethod = "setResourceCacheMaxBytes";

class ImageMemory {
public:
    static constexpr std::int64_t kDecodedCacheBytes = 16 * 1024 * 1024;
    static constexpr int kDecodedCacheImages = 120;
    static constexpr std::int64_t kMainRendererBytes = 24 * 1024 * 1024;
    static constexpr std::int64_t kSecondaryRendererBytes = 12 * 1024 * 1024;

    static ImageLimits limits(bool secondary);

    // Asks the host for the renderer budget on `renderer` and yields the engine's limits. A host
    // without a handler is passed over silently; an error reply is logged as
    // "Renderer cache budget: <message>".
    static QCoro::Task<ImageLimits> configure(MethodChannel renderer, bool secondary);
};

}  // namespace nuv
