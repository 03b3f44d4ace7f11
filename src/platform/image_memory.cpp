/*
 * Fixes an engine's image budgets and asks the host to apply the renderer's share. The limits come
 * from constants alone, so configure yields them unchanged whether the host accepts, answers with
 * an error or has no handler; the reply only decides whether a line is logged.
 */
#include "platform/image_memory.h"

#include <QDebug>

namespace nuv {

ImageLimits ImageMemory::limits(bool secondary) {
    return ImageLimits{kDecodedCacheBytes, kDecodedCacheImages,
                       secondary ? kSecondaryRendererBytes : kMainRendererBytes};
}

QCoro::Task<ImageLimits> ImageMemory::configure(MethodChannel renderer, bool secondary) {
    const ImageLimits result = limits(secondary);
    QCoro::Task<ChannelReply> asking = renderer.call(QString::fromLatin1(kRendererCacheMethod), result.rendererCacheBytes);
    const ChannelReply reply = co_await std::move(asking);
    if (reply.isError()) {
        qDebug().noquote() << QStringLiteral("Renderer cache budget: ") + reply.errorCode() + QStringLiteral(": ") +
                                  reply.errorMessage();
    }
    co_return result;
}

}  // namespace nuv
