/*
 * Turns a host's channel reply into its plain value or a thrown ChannelError, so callers handle
 * failures as exceptions.
 */
#include "platform/file_dialogs.h"

#include "domain/errors.h"

namespace nuv {

ChannelValue hostReplyValue(const ChannelReply& reply) {
    if (reply.isError()) {
        throw ChannelError(reply.errorCode(), reply.errorMessage());
    }
    if (reply.isNotImplemented()) {
        throw ChannelError(QStringLiteral("not_implemented"), QStringLiteral("宿主不支持此操作"));
    }
    return reply.value();
}

}  // namespace nuv
